/*
 * Writes floating-point numbers with the fewest digits that read back as the same value, or with a
 * given precision, and reads them from a bounded character range. Shortest has printf propose
 * digits and strtod or strtof test them, and its Decimal goes to Fixed or Scientific; Write
 * settles sign, NaN, infinity and zero beforehand and picks the notation. Reading scans the
 * grammar by hand and gives strtod or strtof just the characters it has accepted. No state is
 * shared, but the C library must use '.' as the decimal point.
 */
#include "platform/text/NumberText.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace qor::platform {

namespace {

// A positive decimal number d0.d1d2... × 10^exponent, without trailing zeros.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

void Normalise(Decimal& d) {
  while (d.digits.size() > 1 && d.digits.front() == '0') {
    // Dropping a leading zero moves the point one place, so the exponent falls with it: 099 with
    // exponent 3 becomes 99 with exponent 2. Trailing zeros can go without any such change.
    d.digits.erase(0, 1);
    --d.exponent;
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
}

// "d.ddde±x" of printf's %e.
Decimal FromPrintf(const char* text) {
  Decimal d;
  const char* p = text;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits += *p;
  d.exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  return d;
}

// The next decimal of the same length up (+1) or down (-1) in the last digit.
Decimal Step(Decimal d, int direction) {
  int i = static_cast<int>(d.digits.size()) - 1;
  if (direction > 0) {
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') d.digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      // A carry out of the top digit needs one more digit and a higher exponent: 999 with exponent
      // 0 (9.99) becomes 1000 with exponent 1 (10.00).
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    } else {
      ++d.digits[static_cast<std::size_t>(i)];
    }
  } else {
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '0') d.digits[static_cast<std::size_t>(i--)] = '9';
    if (i >= 0) --d.digits[static_cast<std::size_t>(i)];
  }
  return d;
}

std::string Scientific(const Decimal& d) {
  std::string out(1, d.digits[0]);
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1, std::string::npos);
  }
  out += d.exponent < 0 ? "e-" : "e+";
  const std::string e = std::to_string(std::abs(d.exponent));
  if (e.size() < 2) out += '0';
  return out + e;
}

std::string Fixed(const Decimal& d) {
  const int n = static_cast<int>(d.digits.size());
  // With exponent -3, two zeros follow the point, so 125 becomes 0.00125. Below, 12 with exponent
  // 3 is padded to 1200, and 1234 with exponent 1 is split as 12.34.
  if (d.exponent < 0) return "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
  if (n <= d.exponent + 1) return d.digits + std::string(static_cast<std::size_t>(d.exponent + 1 - n), '0');
  const auto point = static_cast<std::size_t>(d.exponent + 1);
  return d.digits.substr(0, point) + "." + d.digits.substr(point);
}

// In fixed form an integer too large for every integer to have its own value (from 2^53 for
// a double, 2^24 for a float) is written with all its digits, not the shortest digits
// padded with zeros: 123456792 for the float nearest to 123456790.
template <class T>
std::string Fixed(const Decimal& d, T value) {
  if (std::fabs(value) < std::ldexp(T(1), std::numeric_limits<T>::digits)) return Fixed(d);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", std::fabs(static_cast<double>(value)));
  return buf;
}

bool ReadsBack(const Decimal& d, double v) { return std::strtod(Scientific(d).c_str(), nullptr) == v; }
// strtof tests against the float itself: 0.1f is accepted with the single digit 1, though 0.1 read
// as a double is not the same number.
bool ReadsBack(const Decimal& d, float v) { return std::strtof(Scientific(d).c_str(), nullptr) == v; }

// The fewest digits that read back as `v` (> 0, finite); of several such, the one closest to
// the exact value, which is printf's correctly rounded one unless that lies just outside the
// interval that reads back (next to a power of two), where its neighbour is taken.
template <class T>
Decimal Shortest(T v) {
  char buf[64];
  Decimal d;
  // Starting from one digit makes the first match the shortest. Seventeen significant digits
  // identify every double, so a match is found there at the latest.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, static_cast<double>(v));
    d = FromPrintf(buf);
    if (ReadsBack(d, v)) break;
    const Decimal up = Step(d, +1), down = Step(d, -1);
    if (ReadsBack(up, v)) {
      d = up;
      break;
    }
    // Stepping 100 down gives 099; a leading zero would break the form Decimal keeps, with a
    // non-zero digit before the point, so that neighbour is not tried.
    if (down.digits[0] != '0' && ReadsBack(down, v)) {
      d = down;
      break;
    }
  }
  Normalise(d);
  return d;
}

std::to_chars_result Put(char* first, char* last, std::string_view text) {
  // Copies all or nothing and adds no terminating zero; the caller has to take the returned
  // pointer as the end.
  if (static_cast<std::size_t>(last - first) < text.size()) return {last, std::errc::value_too_large};
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc()};
}

enum class Notation { Shortest, Fixed, Scientific };

template <class T>
std::to_chars_result Write(char* first, char* last, T value, Notation notation) {
  if (std::isnan(value)) return Put(first, last, std::signbit(value) ? "-nan" : "nan");
  // signbit is used rather than a comparison with 0, so that negative zero comes out as -0.
  const std::string sign = std::signbit(value) ? "-" : "";
  if (std::isinf(value)) return Put(first, last, sign + "inf");
  if (value == 0) return Put(first, last, sign + (notation == Notation::Scientific ? "0e+00" : "0"));
  const Decimal d = Shortest(std::fabs(value));
  std::string text;
  switch (notation) {
    case Notation::Fixed: text = Fixed(d, value); break;
    case Notation::Scientific: text = Scientific(d); break;
    case Notation::Shortest: {
      std::string fixed = Fixed(d, value), scientific = Scientific(d);
      // On equal length fixed wins: 10000 is as long as 1e+04 and stays 10000, while 100000 loses
      // to 1e+05.
      text = fixed.size() <= scientific.size() ? std::move(fixed) : std::move(scientific);
      break;
    }
  }
  return Put(first, last, sign + text);
}

Notation Of(std::chars_format format) {
  if (format == std::chars_format::fixed) return Notation::Fixed;
  if (format == std::chars_format::scientific) return Notation::Scientific;
  return Notation::Shortest;
}

bool Lower(char c, char lower) { return c == lower || c == lower - 'a' + 'A'; }

// The length of `word` (any case) at the start of [p, last), or 0.
std::size_t Word(const char* p, const char* last, std::string_view word) {
  if (static_cast<std::size_t>(last - p) < word.size()) return 0;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (!Lower(p[i], word[i])) return 0;
  return word.size();
}

template <class T>
T Parse(const std::string& text);
template <>
double Parse<double>(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
template <>
float Parse<float>(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

template <class T>
std::from_chars_result Read(const char* first, const char* last, T& value) {
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  if (const std::size_t n = Word(p, last, "inf")) {
    p += n;
    p += Word(p, last, "inity");
    value = negative ? -HUGE_VAL : HUGE_VAL;
    return {p, std::errc()};
  }
  if (const std::size_t n = Word(p, last, "nan")) {
    p += n;
    if (p < last && *p == '(') {
      const char* q = p + 1;
      while (q < last && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
      // The bracketed part counts only when it is closed; otherwise reading ends right after nan.
      if (q < last && *q == ')') p = q + 1;
    }
    value = negative ? -std::numeric_limits<T>::quiet_NaN() : std::numeric_limits<T>::quiet_NaN();
    return {p, std::errc()};
  }
  // The accepted characters are copied because strtod needs a terminating zero, which the input
  // range may lack, and would by itself also take hex or leading spaces.
  std::string text(negative ? "-" : "");
  bool anyDigit = false, nonZero = false;
  for (; p < last && *p >= '0' && *p <= '9'; ++p) {
    text += *p;
    anyDigit = true;
    nonZero |= *p != '0';
  }
  if (p < last && *p == '.') {
    text += *p++;
    for (; p < last && *p >= '0' && *p <= '9'; ++p) {
      text += *p;
      anyDigit = true;
      nonZero |= *p != '0';
    }
  }
  if (!anyDigit) return {first, std::errc::invalid_argument};
  if (p < last && (*p == 'e' || *p == 'E')) {
    // An e belongs to the number only if a digit follows, after an optional sign: 1e+ reads as 1
    // and the returned pointer stays at the e.
    const char* q = p + 1;
    if (q < last && (*q == '+' || *q == '-')) ++q;
    if (q < last && *q >= '0' && *q <= '9') {
      text.append(p, q);
      for (; q < last && *q >= '0' && *q <= '9'; ++q) text += *q;
      p = q;
    }
  }
  const T parsed = Parse<T>(text);
  // Zero from text with a non-zero digit means underflow, so 1e-999 is out of range while 0.000 is
  // a valid zero.
  if (std::isinf(parsed) || (parsed == 0 && nonZero)) return {p, std::errc::result_out_of_range};
  value = parsed;
  return {p, std::errc()};
}

}  // namespace

std::to_chars_result ToChars(char* first, char* last, double value) {
  return Write(first, last, value, Notation::Shortest);
}

std::to_chars_result ToChars(char* first, char* last, float value) {
  return Write(first, last, value, Notation::Shortest);
}

std::to_chars_result ToChars(char* first, char* last, double value, std::chars_format format) {
  return Write(first, last, value, Of(format));
}

std::to_chars_result ToChars(char* first, char* last, float value, std::chars_format format) {
  return Write(first, last, value, Of(format));
}

// Ties go to even here, unlike in FixedPoint: 2.5 in fixed form with no decimals gives 2, not 3. A
// negative precision falls back to the shortest digits.
std::to_chars_result ToChars(char* first, char* last, double value, std::chars_format format, int precision) {
  if (precision < 0) return ToChars(first, last, value, format);
  if (std::isnan(value)) return Put(first, last, std::signbit(value) ? "-nan" : "nan");
  if (std::isinf(value)) return Put(first, last, value < 0 ? "-inf" : "inf");
  // printf's conversions are exact on the binary value (rounded to even on a tie) in both C
  // libraries the app builds with.
  const char* conversion = format == std::chars_format::scientific ? "%.*e"
                           : format == std::chars_format::fixed    ? "%.*f"
                                                                   : "%.*g";
  // The first call only measures; the extra byte holds the zero that printf writes and is dropped
  // again before the copy.
  const int n = std::snprintf(nullptr, 0, conversion, precision, value);
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), conversion, precision, value);
  text.pop_back();
  return Put(first, last, text);
}

std::from_chars_result FromChars(const char* first, const char* last, double& value) {
  return Read(first, last, value);
}

std::from_chars_result FromChars(const char* first, const char* last, float& value) {
  return Read(first, last, value);
}

}  // namespace qor::platform
