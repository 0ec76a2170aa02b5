#pragma once
// Credentials kept in memory only: for tests about something else than storage.
#include <map>

#include "platform/storage/CredentialStore.h"

namespace qor::platform {

class MemoryCredentialStore : public CredentialStore {
 public:
  bool Put(const std::string& name, const std::string& secret) override {
    if (!IsValidName(name)) return false;
    secrets_[name] = secret;
    return true;
  }
  std::optional<std::string> Get(const std::string& name) const override {
    auto it = secrets_.find(name);
    if (it == secrets_.end()) return std::nullopt;
    return it->second;
  }
  bool Erase(const std::string& name) override {
    secrets_.erase(name);
    return true;
  }

 private:
  std::map<std::string, std::string> secrets_;
};

}  // namespace qor::platform
