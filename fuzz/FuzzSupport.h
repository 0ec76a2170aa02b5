#pragma once
// Shared by the fuzz targets: a scratch folder of this process (under $QOR_FUZZ_SCRATCH when
// set, else in memory where /dev/shm exists, so file-based readers stay fast), whole-file
// writes into it, and a hard stop with a message when a property of a reader does not hold
// (libFuzzer then keeps the input like a crash).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace qor::fuzz {

inline const std::filesystem::path& ScratchFolder() {
  // Never destroyed, so the clean-up at exit can still name it.
  static const std::filesystem::path* folder = [] {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (const char* s = std::getenv("QOR_FUZZ_SCRATCH"); s && *s) base = s;
    else if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
    auto* p = new std::filesystem::path(base / ("qor-fuzz-" + std::to_string(::getpid())));
    std::filesystem::remove_all(*p, ec);
    std::filesystem::create_directories(*p);
    std::atexit([] {
      std::error_code e;
      std::filesystem::remove_all(ScratchFolder(), e);
    });
    return p;
  }();
  return *folder;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Stops the run when `holds` is false: a broken property is a finding like a crash.
inline void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace qor::fuzz
