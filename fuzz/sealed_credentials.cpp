// A sealed credential file of any bytes beside a fixed installation key, as a damaged or
// swapped "<name>.sealed" would be. Reading it gives nothing, or the secret it was sealed
// with; the store stays usable: a secret put afterwards reads back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/storage/SodiumCredentialStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qor::platform::SodiumCredentialStore;
  using qor::fuzz::Check;
  static const auto folder = [] {
    auto f = qor::fuzz::ScratchFolder() / "credentials";
    std::filesystem::create_directories(f);
    // The key of the seed corpus: 32 bytes 0x01..0x20.
    std::string key;
    for (int i = 1; i <= 32; ++i) key.push_back(static_cast<char>(i));
    qor::fuzz::WriteFile(f / "installation.key", key);
    return f;
  }();
  SodiumCredentialStore store(folder);
  qor::fuzz::WriteFile(store.SecretPath("participantToken"), qor::fuzz::Bytes(data, size));
  const auto secret = store.Get("participantToken");
  Check(secret.has_value() || !store.lastError().empty(), "an unreadable secret says why");
  Check(store.Put("participantToken", "tok-123"), "the store takes a secret after a bad one");
  const auto back = store.Get("participantToken");
  Check(back.has_value() && *back == "tok-123", "a secret put reads back");
  return 0;
}
