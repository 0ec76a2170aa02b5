#pragma once
// Floating-point numbers to and from text, the same on every standard library: the saved
// record, the result package and the trace are compared and parsed as text, so a value must
// be written with the same characters whichever library the app was built with (some lack
// floating-point std::to_chars/from_chars altogether). The calls take the same arguments and
// give the same text and results as std::to_chars/std::from_chars of the C++17 library:
//   ToChars(first, last, value)                    shortest text that reads back as value,
//                                                  fixed or scientific, whichever is shorter
//                                                  (fixed on a tie): "0.1", "1e+20", "-0"
//   ToChars(first, last, value, fixed|scientific)  shortest digits in that notation
//   ToChars(first, last, value, fixed, decimals)   exactly rounded, ties to even
//   FromChars(first, last, value)                  "-"? digits ["." digits] [e[+-]digits],
//                                                  "inf", "infinity", "nan" (any case); no
//                                                  leading "+" or space; out of range leaves
//                                                  `value` as it was
// Only the C locale's form is read and written ("." as the decimal point).
#include <charconv>
#include <type_traits>

namespace qor::platform {

std::to_chars_result ToChars(char* first, char* last, double value);
std::to_chars_result ToChars(char* first, char* last, float value);
std::to_chars_result ToChars(char* first, char* last, double value, std::chars_format format);
std::to_chars_result ToChars(char* first, char* last, float value, std::chars_format format);
std::to_chars_result ToChars(char* first, char* last, double value, std::chars_format format, int precision);

std::from_chars_result FromChars(const char* first, const char* last, double& value);
std::from_chars_result FromChars(const char* first, const char* last, float& value);
// Whole numbers, so a template reads any number kind through one name.
template <class T>
  requires std::is_integral_v<T>
std::from_chars_result FromChars(const char* first, const char* last, T& value, int base = 10) {
  return std::from_chars(first, last, value, base);
}

}  // namespace qor::platform
