#pragma once
// The server's secrets, all from libsodium: participant and login tokens (32 random bytes as
// 64 hexadecimal digits, far above the 128 bits a guess would need), their hash as the store
// keeps it (BLAKE2b, crypto_generichash, so a copy of the database holds no usable token),
// teacher passwords hashed with Argon2id (crypto_pwhash_str), and short class codes drawn
// from an alphabet without the look-alikes 0/O, 1/I/L.
//
// A token or password is never logged: nothing here logs at all.
#include <optional>
#include <string>
#include <string_view>

namespace qor::server {

class Secrets {
 public:
  static constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
  static constexpr int kCodeLength = 4;

  // Initialises libsodium once; false when it cannot (then nothing here may be used).
  static bool Init();
  static std::string NewToken();
  static std::string HashToken(std::string_view token);
  // The Argon2id hash text, or none when the machine has not the memory it needs.
  static std::optional<std::string> HashPassword(std::string_view password);
  static bool VerifyPassword(const std::string& hash, std::string_view password);
  static std::string NewClassCode();
  // The code as stored: outer spaces gone, letters in upper case.
  static std::string NormaliseCode(std::string_view code);
  // Equal texts, compared in time that does not depend on where they differ.
  static bool SameSecret(std::string_view a, std::string_view b);
};

}  // namespace qor::server
