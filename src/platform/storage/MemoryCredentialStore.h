/*
 * Keeps secrets in a map that ends with the object. Put checks the name and then overwrites, Get
 * copies the secret out and Erase drops it; all three first empty the shared error text, so
 * lastError() speaks of the latest call alone.
 */
#pragma once
// Credentials kept in memory only: for tests about something else than storage.
#include <map>

#include "platform/storage/CredentialStore.h"

namespace qor::platform {

class MemoryCredentialStore : public CredentialStore {
 public:
  bool Put(const std::string& name, const std::string& secret) override {
    lastError_.clear();
    if (!IsValidName(name)) {
      lastError_ = "refused credential name";
      return false;
    }
    secrets_[name] = secret;
    return true;
  }
  std::optional<std::string> Get(const std::string& name) const override {
    lastError_.clear();
    auto it = secrets_.find(name);
    if (it == secrets_.end()) {
      lastError_ = "no secret named '" + name + "'";
      return std::nullopt;
    }
    return it->second;
  }
  bool Erase(const std::string& name) override {
    lastError_.clear();
    // A name that holds nothing is no failure: the map then removes nothing.
    secrets_.erase(name);
    return true;
  }

  const std::string& lastError() const override { return lastError_; }

 private:
  std::map<std::string, std::string> secrets_;
  mutable std::string lastError_;
};

}  // namespace qor::platform
