/*
 * Seals each secret into its own file with authenticated encryption, under one key shared by the
 * whole folder. Put and Get bring that key into memory through LoadKey, which makes a new one for
 * Put alone. New keys and sealed secrets both reach the disk through WritePrivate. A sealed file
 * is the magic, the nonce, then the ciphertext with its tag. Failures come back as false or
 * nullopt with the reason in lastError_.
 */
#include "platform/storage/SodiumCredentialStore.h"

#include <sodium.h>
#include <sys/stat.h>

#include <system_error>

#include "platform/services/Files.h"
#include "platform/storage/OwnerOnly.h"

namespace qor::platform {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[4] = {'Q', 'C', 'S', '1'};
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// The header gives the key length as a plain 32 without including sodium.h; the build stops here
// should the library's length differ.
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == 32);

}  // namespace

SodiumCredentialStore::SodiumCredentialStore(fs::path folder) : folder_(std::move(folder)) {}

// A plain memset just before the object ends could be optimized away; sodium_memzero is not.
SodiumCredentialStore::~SodiumCredentialStore() { sodium_memzero(key_.data(), key_.size()); }

bool SodiumCredentialStore::WritePrivate(const fs::path& path, const std::string& bytes) const {
  // The folder is owner-only before anything is written into it, so the file is never
  // reachable by others, even before its own mode is narrowed.
  std::string error;
  if (!Files::CreateFolder(folder_, &error) || !NarrowToOwner(folder_)) {
    lastError_ = error.empty() ? "cannot protect " + folder_.string() : error;
    return false;
  }
  if (!Files::WriteAtomic(path, bytes, &error)) {
    lastError_ = error;
    return false;
  }
  if (!NarrowToOwner(path)) {
    lastError_ = "cannot protect " + path.string();
    return false;
  }
  return true;
}

// Reads the key once and keeps it in key_, so a key file changed later goes unnoticed by this
// object. With `create` false a missing file is an error, as a fresh key could open nothing sealed
// before.
bool SodiumCredentialStore::LoadKey(bool create) const {
  if (haveKey_) return true;
  if (sodium_init() < 0) {
    lastError_ = "libsodium could not start";
    return false;
  }
  const fs::path path = KeyPath();
  std::error_code ec;
  if (fs::exists(path, ec)) {
    std::string error;
    auto bytes = Files::Read(path, &error);
    // A file of another length, say 31 bytes, is refused and not replaced: a new key would leave
    // the existing sealed files unreadable.
    if (!bytes || bytes->size() != kKeyBytes) {
      lastError_ = bytes ? "the key file " + path.string() + " has the wrong size" : error;
      if (bytes) sodium_memzero(bytes->data(), bytes->size());
      return false;
    }
    std::copy(bytes->begin(), bytes->end(), key_.begin());
    sodium_memzero(bytes->data(), bytes->size());
    NarrowToOwner(path);  // a key file whose mode was widened
    haveKey_ = true;
    return true;
  }
  if (!create) {
    lastError_ = "no key file " + path.string();
    return false;
  }
  crypto_aead_xchacha20poly1305_ietf_keygen(key_.data());
  std::string bytes(reinterpret_cast<const char*>(key_.data()), key_.size());
  const bool ok = WritePrivate(path, bytes);
  sodium_memzero(bytes.data(), bytes.size());
  // The key counts as loaded only once it is on disk; otherwise secrets could be sealed with a key
  // that is lost on exit.
  if (!ok) {
    sodium_memzero(key_.data(), key_.size());
    return false;
  }
  haveKey_ = true;
  return true;
}

bool SodiumCredentialStore::Put(const std::string& name, const std::string& secret) {
  lastError_.clear();
  if (!IsValidName(name)) {
    lastError_ = "refused credential name";
    return false;
  }
  if (!LoadKey(true)) return false;
  // 4 bytes of magic, 24 of nonce and 16 of tag: a 10-byte secret takes 54 bytes.
  std::string out(sizeof kMagic + kNonceBytes + secret.size() + kTagBytes, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
  unsigned char* nonce = p + sizeof kMagic;
  // Every Put draws a new nonce, also for the same name, because repeating one under the same key
  // would break the encryption.
  randombytes_buf(nonce, kNonceBytes);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceBytes, &written,
                                             reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                                             reinterpret_cast<const unsigned char*>(name.data()), name.size(),
                                             nullptr, nonce, key_.data());
  out.resize(sizeof kMagic + kNonceBytes + written);
  return WritePrivate(SecretPath(name), out);
}

std::optional<std::string> SodiumCredentialStore::Get(const std::string& name) const {
  lastError_.clear();
  if (!IsValidName(name)) {
    lastError_ = "refused credential name";
    return std::nullopt;
  }
  const fs::path path = SecretPath(name);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    lastError_ = "no sealed credential " + path.string();
    return std::nullopt;
  }
  if (!LoadKey(false)) return std::nullopt;
  std::string error;
  auto sealed = Files::Read(path, &error);
  if (!sealed) {
    lastError_ = error;
    return std::nullopt;
  }
  // The size is tested first, since the subtractions below are unsigned and would wrap. The least
  // is 44 bytes, which is a sealed empty secret.
  if (sealed->size() < sizeof kMagic + kNonceBytes + kTagBytes ||
      !std::equal(std::begin(kMagic), std::end(kMagic), sealed->begin())) {
    lastError_ = "not a sealed credential: " + path.string();
    return std::nullopt;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(sealed->data());
  const unsigned char* nonce = p + sizeof kMagic;
  const unsigned char* cipher = nonce + kNonceBytes;
  const std::size_t cipherLen = sealed->size() - sizeof kMagic - kNonceBytes;
  std::string secret(cipherLen - kTagBytes, '\0');
  unsigned long long len = 0;
  // The name is authenticated with the ciphertext, so this fails for another key, a changed byte
  // or a file renamed from another credential.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(secret.data()), &len, nullptr,
                                                 cipher, cipherLen,
                                                 reinterpret_cast<const unsigned char*>(name.data()), name.size(),
                                                 nonce, key_.data()) != 0) {
    lastError_ = "credential does not open with this installation's key: " + path.string();
    return std::nullopt;
  }
  secret.resize(len);
  return secret;
}

bool SodiumCredentialStore::Erase(const std::string& name) {
  lastError_.clear();
  if (!IsValidName(name)) {
    lastError_ = "refused credential name";
    return false;
  }
  // No key is loaded, so a credential can be erased even when the key file is gone.
  std::string error;
  if (!Files::Delete(SecretPath(name), &error)) {
    lastError_ = error;
    return false;
  }
  return true;
}

}  // namespace qor::platform
