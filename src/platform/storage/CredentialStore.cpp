/*
 * Supplies the defaults that stores share: an empty error text and the rule for names.
 */
#include "platform/storage/CredentialStore.h"

namespace qor::platform {

const std::string& CredentialStore::lastError() const {
  // Static, so the returned reference stays valid after the call.
  static const std::string none;
  return none;
}

bool CredentialStore::IsValidName(const std::string& name) {
  // Refusing a leading dot also rules out "." and "..".
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace qor::platform
