#pragma once
// Protected storage for credentials: named secrets kept encrypted at rest, outside the
// stored settings. Names are plain identifiers (letters, digits, '_', '-', '.'; not starting
// with '.'); other names are refused.
#include <optional>
#include <string>

namespace qor::platform {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Stores (replaces) the secret; false when it could not be stored.
  virtual bool Put(const std::string& name, const std::string& secret) = 0;
  // The secret, or nullopt when there is none or it cannot be read back.
  virtual std::optional<std::string> Get(const std::string& name) const = 0;
  // Removes the secret; true when none is left.
  virtual bool Erase(const std::string& name) = 0;
  // Why the last operation failed (or Get found nothing), for the log: it never holds a
  // secret. Empty when the store does not say.
  virtual const std::string& lastError() const;

  static bool IsValidName(const std::string& name);
};

}  // namespace qor::platform
