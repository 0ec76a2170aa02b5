/*
 * Turns numbers, bools and strings into text for composite patterns, and parses invariant text
 * back into a double. FormatArgs walks the pattern once and hands each item with its format to
 * FormatOne, which picks shortest text, a letter format or a custom pattern. Fixed decimals go
 * through RoundDecimalString, which rounds on printed digits instead of scaling the binary value;
 * shortest text and parsing rest on ToChars and FromChars. No state is shared, but printed digits
 * are split at '.', so the C numeric locale must use that decimal point.
 */
#include "platform/text/Format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/text/NumberText.h"

namespace qor::platform {

namespace {

// Exact decimal expansion of a double (glibc prints it exactly), rounded half away from
// zero at `decimals` places.
std::string RoundDecimalString(double value, int decimals, bool halfEven) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-∞" : "∞";
  if (decimals < 0) decimals = 0;
  char buf[512];
  // Prints 40 places more than asked, so the digits behind the cut are there to decide the
  // rounding. The sign is left out and put back at the end.
  std::snprintf(buf, sizeof buf, "%.*f", decimals + 40, std::fabs(value));
  std::string s(buf);
  const auto dot = s.find('.');
  std::string intPart = s.substr(0, dot);
  std::string frac = s.substr(dot + 1);
  std::string keep = frac.substr(0, decimals);
  std::string rest = frac.substr(decimals);
  bool roundUp = false;
  if (!rest.empty() && rest[0] > '5') {
    roundUp = true;
  } else if (!rest.empty() && rest[0] == '5') {
    // A 5 is a tie only if nothing but zeros follows. 0.125 to 2 places is a tie, giving 0.13 or,
    // with halfEven, 0.12, since the kept 2 is even.
    const bool exactHalf = rest.find_first_not_of('0', 1) == std::string::npos;
    if (!exactHalf || !halfEven) {
      roundUp = true;
    } else {
      // With no decimals kept, the digit that must end up even is the last one of the integer
      // part: 2.5 stays 2 and 3.5 becomes 4.
      const char last = decimals > 0 ? keep.back() : intPart.back();
      roundUp = ((last - '0') % 2) == 1;
    }
  }
  // Integer and decimal digits are joined so one carry loop can run across the point. 9.96 to 1
  // place gives 99, which carries to 00 and gains a leading 1; the last digit is then split off
  // again, giving 10.0.
  std::string digits = intPart + keep;
  if (roundUp) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0) {
      if (digits[i] == '9') {
        digits[i] = '0';
        --i;
      } else {
        digits[i] += 1;
        break;
      }
    }
    if (i < 0) digits = "1" + digits;
  }
  std::string out = digits.substr(0, digits.size() - decimals);
  if (decimals > 0) {
    out += '.';
    out.append(digits, digits.size() - decimals, std::string::npos);
  }
  // -0.04 to 1 place is written 0.0, with no minus sign in front of a zero.
  const bool allZero = digits.find_first_not_of('0') == std::string::npos;
  if (value < 0 && !allZero) out = "-" + out;
  return out;
}

std::string GroupThousands(const std::string& fixed) {
  std::string sign, intPart, rest;
  std::size_t start = 0;
  if (!fixed.empty() && fixed[0] == '-') {
    sign = "-";
    start = 1;
  }
  auto dot = fixed.find('.', start);
  intPart = fixed.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
  if (dot != std::string::npos) rest = fixed.substr(dot);
  std::string grouped;
  int count = 0;
  for (int i = static_cast<int>(intPart.size()) - 1; i >= 0; --i) {
    grouped.insert(grouped.begin(), intPart[i]);
    if (++count % 3 == 0 && i > 0) grouped.insert(grouped.begin(), ',');
  }
  return sign + grouped + rest;
}

// Custom patterns like "0.#", "0.00", "00": digits before the point are minimum integer
// digits ('0'), after it '0' is a required and '#' an optional decimal.
std::string CustomPattern(double value, std::string_view pattern) {
  const auto dot = pattern.find('.');
  std::string_view intPat = pattern.substr(0, dot);
  std::string_view fracPat = dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
  int minInt = 0;
  for (char c : intPat)
    if (c == '0') ++minInt;
  int required = 0, optional = 0;
  for (char c : fracPat) {
    if (c == '0') ++required;
    else if (c == '#') ++optional;
  }
  // Rounds to the most decimals the pattern allows; the loop below then drops trailing zeros down
  // to the required count. With 0.0#, 1.5 goes from 1.50 to 1.5, and 2 from 2.00 to 2.0.
  std::string fixed = RoundDecimalString(value, required + optional, false);
  bool negative = !fixed.empty() && fixed[0] == '-';
  if (negative) fixed.erase(0, 1);
  auto fdot = fixed.find('.');
  std::string ip = fixed.substr(0, fdot);
  std::string fp = fdot == std::string::npos ? "" : fixed.substr(fdot + 1);
  while (static_cast<int>(fp.size()) > required && !fp.empty() && fp.back() == '0') fp.pop_back();
  // Without a 0 before the point the lone integer zero goes, so #.## writes 0.5 as .5; a value
  // left with no digits at all still comes out as 0.
  if (ip == "0" && minInt == 0) ip = "";
  if (static_cast<int>(ip.size()) < minInt) ip = std::string(minInt - ip.size(), '0') + ip;
  std::string out = ip;
  if (!fp.empty()) {
    out += '.';
    out += fp;
  }
  if (out.empty()) out.push_back('0');
  if (negative && out.find_first_not_of("0.") != std::string::npos) out = "-" + out;
  return out;
}

std::string FormatOne(const FormatArg& arg, std::string_view itemFormat) {
  if (auto* s = std::get_if<std::string>(&arg)) return *s;
  if (auto* b = std::get_if<bool>(&arg)) return *b ? "True" : "False";
  const bool isFloat = std::holds_alternative<float>(arg);
  const bool isInteger = std::holds_alternative<std::int64_t>(arg) || std::holds_alternative<std::uint64_t>(arg);
  double v = 0;
  if (auto* i = std::get_if<std::int64_t>(&arg)) v = static_cast<double>(*i);
  if (auto* u = std::get_if<std::uint64_t>(&arg)) v = static_cast<double>(*u);
  if (auto* d = std::get_if<double>(&arg)) v = *d;
  if (auto* f = std::get_if<float>(&arg)) v = *f;
  if (itemFormat.empty()) {
    // Integers are printed from the stored 64-bit value, not from v, since a double can't hold
    // every integer above 2^53.
    if (auto* i = std::get_if<std::int64_t>(&arg)) return std::to_string(*i);
    if (auto* u = std::get_if<std::uint64_t>(&arg)) return std::to_string(*u);
    return isFloat ? ShortestFloat(std::get<float>(arg)) : ShortestDouble(v);
  }
  const char kind = itemFormat[0];
  const bool standard = (kind == 'F' || kind == 'f' || kind == 'N' || kind == 'n' || kind == 'D' || kind == 'd' ||
                         kind == 'P' || kind == 'p') &&
                        itemFormat.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
  if (standard) {
    const int n = itemFormat.size() > 1 ? std::atoi(std::string(itemFormat.substr(1)).c_str()) : -1;
    switch (kind) {
      case 'F':
      case 'f': return RoundDecimalString(v, n < 0 ? 2 : n, false);
      case 'N':
      case 'n': return GroupThousands(RoundDecimalString(v, n < 0 ? 2 : n, false));
      case 'P':
      case 'p': return RoundDecimalString(v * 100.0, n < 0 ? 2 : n, false) + " %";
      case 'D':
      case 'd': {
        std::string s = RoundDecimalString(isInteger ? v : std::trunc(v), 0, false);
        bool neg = !s.empty() && s[0] == '-';
        if (neg) s.erase(0, 1);
        // Zeros are counted without the sign: -7 with D3 gives -007.
        if (static_cast<int>(s.size()) < n) s = std::string(n - s.size(), '0') + s;
        return neg ? "-" + s : s;
      }
    }
  }
  return CustomPattern(v, itemFormat);
}

}  // namespace

std::string FixedPoint(double value, int decimals) { return RoundDecimalString(value, decimals, false); }

// Relies on the floating-point rounding mode being the default, to nearest with ties to even.
double RoundHalfEven(double value) { return std::nearbyint(value); }

double RoundHalfEven(double value, int decimals) {
  return std::strtod(RoundDecimalString(value, decimals, true).c_str(), nullptr);
}

std::string ShortestFloat(float value) {
  if (std::isnan(value)) return "NaN";
  char buf[64];
  auto r = ToChars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string ShortestDouble(double value) {
  if (std::isnan(value)) return "NaN";
  // At most 24 characters are needed (sign, 17 digits, point, e-308), so the text fits and r.ec
  // needs no check.
  char buf[64];
  auto r = ToChars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}


std::string FormatArgs(std::string_view pattern, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '{') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
        out += '{';
        ++i;
        continue;
      }
      const auto close = pattern.find('}', i);
      if (close == std::string_view::npos) {
        out.append(pattern.substr(i));
        break;
      }
      std::string_view item = pattern.substr(i + 1, close - i - 1);
      std::string_view itemFormat;
      if (auto colon = item.find(':'); colon != std::string_view::npos) {
        itemFormat = item.substr(colon + 1);
        item = item.substr(0, colon);
      }
      // A width after a comma is cut off and ignored: {0,5:F1} formats like {0:F1}.
      if (auto comma = item.find(','); comma != std::string_view::npos) item = item.substr(0, comma);
      // atoi gives 0 for text without a number, so {} picks the first argument; an index past the
      // end adds nothing.
      const int index = std::atoi(std::string(item).c_str());
      if (index >= 0 && index < static_cast<int>(args.size())) out += FormatOne(args[index], itemFormat);
      i = close;
    } else if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      out += '}';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace qor::platform

namespace qor::platform {

bool ParseInvariant(std::string_view text, double& out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  if (text.empty()) return false;
  // FromChars takes no leading '+', so one is removed here, and a second sign after it is refused.
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return false;
  }
  double v = 0;
  const auto [end, ec] = FromChars(text.data(), text.data() + text.size(), v);
  // Leftover text, as in 3,5, and the nan and inf that FromChars accepts all fail here, before out
  // is touched.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace qor::platform
