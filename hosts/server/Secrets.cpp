/*
 * Makes and checks secrets with libsodium, keeping no state of its own. A token is recognised by
 * hashing what arrives and comparing digests, since HashToken gives equal output for equal input.
 * Password hashes carry a random salt, so two hashes of one password differ and only
 * VerifyPassword can match them.
 */
#include "Secrets.h"

#include <sodium.h>

#include <array>

namespace qor::server {

namespace {

std::string Hex(const unsigned char* bytes, std::size_t n) {
  // sodium_bin2hex also writes a closing zero: 32 bytes need 65 characters, and pop_back leaves
  // 64.
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, n);
  out.pop_back();
  return out;
}

}  // namespace

// sodium_init returns 1 when it has already run, so calling this again is still true.
bool Secrets::Init() { return sodium_init() >= 0; }

std::string Secrets::NewToken() {
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return Hex(bytes.data(), bytes.size());
}

std::string Secrets::HashToken(std::string_view token) {
  std::array<unsigned char, crypto_generichash_BYTES> out{};
  // Hashed without a key. Any change to the key or output size makes every stored token hash
  // unmatchable.
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                     nullptr, 0);
  return Hex(out.data(), out.size());
}

std::optional<std::string> Secrets::HashPassword(std::string_view password) {
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str(out.data(), password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return std::nullopt;
  return std::string(out.data());
}

bool Secrets::VerifyPassword(const std::string& hash, std::string_view password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string Secrets::NewClassCode() {
  std::string code;
  // Four of 31 characters give 923,521 codes, so repeats can occur. randombytes_uniform avoids the
  // bias a plain remainder would have.
  for (int i = 0; i < kCodeLength; ++i)
    code += kCodeAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kCodeAlphabet.size()))];
  return code;
}

std::string Secrets::NormaliseCode(std::string_view code) {
  std::size_t b = 0, e = code.size();
  while (b < e && (code[b] == ' ' || code[b] == '\t' || code[b] == '\n' || code[b] == '\r')) ++b;
  while (e > b && (code[e - 1] == ' ' || code[e - 1] == '\t' || code[e - 1] == '\n' || code[e - 1] == '\r')) --e;
  std::string out(code.substr(b, e - b));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool Secrets::SameSecret(std::string_view a, std::string_view b) {
  // Sizes come first because sodium_memcmp reads a.size() bytes from both.
  return a.size() == b.size() &&
         sodium_memcmp(reinterpret_cast<const unsigned char*>(a.data()),
                       reinterpret_cast<const unsigned char*>(b.data()), a.size()) == 0;
}

}  // namespace qor::server
