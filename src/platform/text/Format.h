#pragma once
// Number formatting for log and status lines, in the invariant form ("." as decimal point),
// with the .NET-style composite formats the app's texts are written in:
//   Format("[Baseline] Første skøn: {0:F1} km/t ({1} samples)", kmh, n)
// Supported item formats: none (shortest round-trip for floats, "True"/"False" for bools),
// F<n> and N<n> (fixed, N with "," thousands), D<n> (zero-padded integer), P<n> (percent),
// and custom patterns of 0, # and . such as "0.#", "0.00", "00".
// Fixed formats round half away from zero on the exact decimal value.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qor::platform {

using FormatArg = std::variant<std::int64_t, std::uint64_t, double, float, bool, std::string>;

std::string FormatArgs(std::string_view pattern, const std::vector<FormatArg>& args);

template <class T>
FormatArg ToFormatArg(const T& v) {
  if constexpr (std::is_same_v<T, bool>) return FormatArg(v);
  else if constexpr (std::is_same_v<T, float>) return FormatArg(v);
  else if constexpr (std::is_floating_point_v<T>) return FormatArg(static_cast<double>(v));
  else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) return FormatArg(static_cast<std::int64_t>(v));
  else if constexpr (std::is_integral_v<T>) return FormatArg(static_cast<std::uint64_t>(v));
  else if constexpr (std::is_enum_v<T>) return FormatArg(static_cast<std::int64_t>(v));
  else return FormatArg(std::string(v));
}

template <class... A>
std::string Format(std::string_view pattern, const A&... args) {
  return FormatArgs(pattern, std::vector<FormatArg>{ToFormatArg(args)...});
}

// Fixed notation with `decimals` digits, half away from zero on the exact value.
std::string FixedPoint(double value, int decimals);
// Shortest text that reads back as the same float / double.
std::string ShortestFloat(float value);
std::string ShortestDouble(double value);
// Rounds to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double value);
// Rounds to `decimals` places, halves to even (on the exact decimal value).
double RoundHalfEven(double value, int decimals);
// A finite number in the invariant form ("." as decimal point, no thousands separator),
// the whole text but for surrounding spaces; false for anything else ("3,5", "", "nan").
bool ParseInvariant(std::string_view text, double& out);

}  // namespace qor::platform
