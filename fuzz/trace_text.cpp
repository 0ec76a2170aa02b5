// The teacher's view of a diagnostics trace batch (TraceText): any bytes, as a phone, or
// anyone with the trace address, may post them. The text comes without a crash, within a
// bounded multiple of the batch's length, with no NUL byte unless the batch had one, and as
// valid UTF-8 whenever the batch was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "TraceText.h"

namespace {

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c >> 5) == 0x6) n = 1, cp = c & 0x1F;
    else if ((c >> 4) == 0xE) n = 2, cp = c & 0x0F;
    else if ((c >> 3) == 0x1E) n = 3, cp = c & 0x07;
    else return false;
    if (i + n >= s.size()) return false;  // the sequence runs past the end
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 0x2) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qor::fuzz::Check;
  const std::string_view batch = qor::fuzz::Bytes(data, size);
  const std::string text = qor::server::TraceText(batch);
  Check(text.size() <= 16 * batch.size() + 512, "the text is at most a bounded multiple of the batch");
  if (batch.find('\0') == std::string_view::npos) Check(text.find('\0') == std::string::npos, "no NUL made up");
  if (ValidUtf8(batch)) Check(ValidUtf8(text), "valid UTF-8 stays valid");
  return 0;
}
