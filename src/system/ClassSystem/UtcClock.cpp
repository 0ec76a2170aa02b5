/*
 * Keeps one UTC instant per world, the moment its real-time clock stood at 0, and derives the
 * current time by adding the real time elapsed since. The system clock is read once, on the first
 * Now() without a pinned start, so later changes to it do not move the result. Text is parsed
 * strictly from left to right by small helpers that share one position, and any mismatch ends the
 * parse with no value.
 */
#include "system/ClassSystem/UtcClock.h"

#include <cstdio>

#include "platform/core/World.h"

namespace qor {

using namespace std::chrono;

UtcClock::State& UtcClock::state() { return platform::World::Current().Static<State>(); }

namespace {

double RealSeconds() { return platform::World::Current().clock().realtimeSinceStartup; }

UtcClock::Time AfterStartup(UtcClock::Time startup) {
  return startup + duration_cast<system_clock::duration>(duration<double>(RealSeconds()));
}

// Reads exactly `count` decimal digits at `pos`.
std::optional<int> Digits(std::string_view text, std::size_t& pos, int count) {
  // The length is checked first, so the loop cannot run past the end. Signs and blanks are refused
  // like any other non-digit.
  if (pos + static_cast<std::size_t>(count) > text.size()) return std::nullopt;
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text[pos++];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The position moves only on a match, which lets Parse try 'T' and then 't' at the same place.
bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// Seconds east of UTC of the zone at `pos` (nothing, "Z", "+hh:mm", "-hh:mm").
std::optional<int> ZoneOffsetSeconds(std::string_view text, std::size_t& pos) {
  if (pos == text.size()) return 0;
  // The zone must end the text, so "Z" followed by anything is refused.
  if (text[pos] == 'Z' || text[pos] == 'z') return ++pos == text.size() ? std::optional<int>(0) : std::nullopt;
  if (text[pos] != '+' && text[pos] != '-') return std::nullopt;
  const int sign = text[pos++] == '-' ? -1 : 1;
  const auto hh = Digits(text, pos, 2);
  if (!hh || !Expect(text, pos, ':')) return std::nullopt;
  const auto mm = Digits(text, pos, 2);
  if (!mm || pos != text.size() || *hh > 23 || *mm > 59) return std::nullopt;
  // "+02:00" gives 7200 and "-05:30" gives -19800.
  return sign * (*hh * 3600 + *mm * 60);
}

}  // namespace

UtcClock::Time UtcClock::Now() {
  auto& s = state();
  // If the first call comes at 12:00:10 with real time at 10 s, startup becomes 12:00:00; at real
  // time 25 s the result is 12:00:25.
  if (!s.startup)
    s.startup = system_clock::now() - duration_cast<system_clock::duration>(duration<double>(RealSeconds()));
  return AfterStartup(*s.startup);
}

void UtcClock::SetStartup(Time utcAtStartup) { state().startup = utcAtStartup; }

std::string UtcClock::Iso8601(Time utc) {
  // Rounding down instead of towards zero keeps the time of day non-negative before 1970: half a
  // second before the epoch prints as 23:59:59 of the previous day.
  const auto secs = floor<seconds>(utc);
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss hms{secs - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

std::optional<UtcClock::Time> UtcClock::Parse(std::string_view text) {
  std::size_t pos = 0;
  const auto y = Digits(text, pos, 4);
  if (!y || !Expect(text, pos, '-')) return std::nullopt;
  const auto mo = Digits(text, pos, 2);
  if (!mo || !Expect(text, pos, '-')) return std::nullopt;
  const auto d = Digits(text, pos, 2);
  if (!d || !(Expect(text, pos, 'T') || Expect(text, pos, 't'))) return std::nullopt;
  const auto h = Digits(text, pos, 2);
  if (!h || !Expect(text, pos, ':')) return std::nullopt;
  const auto mi = Digits(text, pos, 2);
  if (!mi || !Expect(text, pos, ':')) return std::nullopt;
  const auto s = Digits(text, pos, 2);
  if (!s) return std::nullopt;
  double fraction = 0;
  if (Expect(text, pos, '.')) {
    double scale = 0.1;
    const std::size_t first = pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, scale /= 10) fraction += (text[pos] - '0') * scale;
    // A point needs at least one digit after it.
    if (pos == first) return std::nullopt;
  }
  const auto zone = ZoneOffsetSeconds(text, pos);
  if (!zone) return std::nullopt;

  const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // Second 60 is let through for leap seconds and carries over: 23:59:60 becomes 00:00:00 of the
  // next day. Dates such as 30 February fail ok().
  if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
  // Local time runs ahead of UTC east of it, so the offset is subtracted: 10:15:02+02:00 becomes
  // 08:15:02Z.
  const auto local = sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*s} - seconds{*zone};
  return time_point_cast<system_clock::duration>(local) +
         duration_cast<system_clock::duration>(duration<double>(fraction));
}

}  // namespace qor
