#pragma once
// Credentials encrypted with a per-installation key (XChaCha20-Poly1305 from libsodium).
// The folder holds the key file "installation.key" and one "<name>.sealed" file per secret;
// the folder and its files are readable by the owner only (group and other rights are taken
// away; a mode the owner narrowed further stays). The key is made on the first
// Put. Each sealed file is bound to its name, so files swapped between names do not open.
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/storage/CredentialStore.h"

namespace qor::platform {

class SodiumCredentialStore : public CredentialStore {
 public:
  explicit SodiumCredentialStore(std::filesystem::path folder);
  ~SodiumCredentialStore() override;
  SodiumCredentialStore(const SodiumCredentialStore&) = delete;
  SodiumCredentialStore& operator=(const SodiumCredentialStore&) = delete;

  bool Put(const std::string& name, const std::string& secret) override;
  std::optional<std::string> Get(const std::string& name) const override;
  bool Erase(const std::string& name) override;

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path KeyPath() const { return folder_ / "installation.key"; }
  std::filesystem::path SecretPath(const std::string& name) const { return folder_ / (name + ".sealed"); }
  const std::string& lastError() const override { return lastError_; }

 private:
  static constexpr std::size_t kKeyBytes = 32;
  bool LoadKey(bool create) const;
  bool WritePrivate(const std::filesystem::path& path, const std::string& bytes) const;

  std::filesystem::path folder_;
  mutable std::array<unsigned char, kKeyBytes> key_{};
  mutable bool haveKey_ = false;
  mutable std::string lastError_;
};

}  // namespace qor::platform
