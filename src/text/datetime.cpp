// SPDX-License-Identifier: MIT
#include "text/datetime.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "text/ascii.h"

namespace zorvik {

namespace {

constexpr std::int64_t kMsPerDay = std::int64_t{kSecondsPerDay} * 1000;
constexpr double kLatestDays = 3e6;  // past the year 10000 either way

struct Fields {
  int year = 1899, month = 12, day = 30, weekday = 6;  // weekday 1 = Monday
  int hour = 0, minute = 0, second = 0, ms = 0;
};

bool InRange(double dateTime) {
  return std::isfinite(dateTime) && std::fabs(dateTime) <= kLatestDays;
}

// The millisecond FieldsOf takes dateTime to.
std::int64_t MsOf(double dateTime) {
  return static_cast<std::int64_t>(std::llround(dateTime * double(kMsPerDay)));
}

Fields FieldsOf(double dateTime) {
  Fields f;
  if (!InRange(dateTime)) return f;
  const auto ms = MsOf(dateTime);
  std::int64_t days = ms / kMsPerDay;
  std::int64_t inDay = ms % kMsPerDay;
  if (inDay < 0) {
    inDay += kMsPerDay;
    --days;
  }
  using namespace std::chrono;
  const sys_days date{std::chrono::days{days - kUnixEpochDays}};
  const year_month_day ymd{date};
  f.year = int(ymd.year());
  f.month = int(unsigned(ymd.month()));
  f.day = int(unsigned(ymd.day()));
  f.weekday = int(weekday{date}.iso_encoding());
  f.hour = int(inDay / 3600000);
  f.minute = int(inDay / 60000 % 60);
  f.second = int(inDay / 1000 % 60);
  f.ms = int(inDay % 1000);
  return f;
}

// value in decimal, zero-padded to width characters with the sign counted among them (as
// printf's %0*d): every log line stamps a date and a time, and printf costs more than the rest
// of the stamp.
void AppendNumber(std::string& out, int value, int width) {
  char buf[16];
  const char* const end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  const char* digits = buf;
  if (value < 0) {
    out += '-';
    ++digits;
    --width;
  }
  const auto count = static_cast<int>(end - digits);
  if (width > count) out.append(static_cast<std::size_t>(width - count), '0');
  out.append(digits, end);
}

// Needs i inside s, as it counts the character at i without looking.
std::size_t RunOf(const std::string& s, std::size_t i) {
  std::size_t n = 1;
  while (i + n < s.size() && s[i + n] == s[i]) ++n;
  return n;
}

// Whether the pattern, outside its quoted text, has one of letters.
bool HasLetter(const std::string& pattern, std::string_view letters) {
  bool quoted = false;
  for (const char c : pattern) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && letters.find(c) != std::string_view::npos) return true;
  }
  return false;
}

// Whether the pattern has AM/PM text (so 'h' counts to 12).
bool HasDayPeriod(const std::string& pattern) { return HasLetter(pattern, "AaB"); }

constexpr std::string_view kBrackets[][2] = {
    {"(", ")"},           {"[", "]"},           {"{", "}"},
    {"\uff08", "\uff09"}, {"\uff3b", "\uff3d"}, {"\u3010", "\u3011"},
};
// What parts a time zone from the rest: blanks (also the no-break ones) and a comma.
constexpr std::string_view kSeparators[] = {" ", ",", "\t", "\u00a0", "\u202f", "\u3000", "\uff0c"};

bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// i may equal the length of s, where only an empty head matches; beyond it, compare throws.
bool StartsAt(const std::string& s, std::size_t i, std::string_view head) {
  return s.compare(i, head.size(), head) == 0;
}

// Drops separators from the end of out; true when one was dropped.
bool DropTrailingSeparator(std::string& out) {
  for (const auto sep : kSeparators) {
    if (EndsWith(out, sep)) {
      out.resize(out.size() - sep.size());
      return true;
    }
  }
  return false;
}

std::size_t SeparatorAt(const std::string& s, std::size_t i) {
  for (const auto sep : kSeparators)
    if (StartsAt(s, i, sep)) return sep.size();
  return 0;
}

}  // namespace

// Removes each unquoted run of t with one pair of brackets around it and the separators before it.
// "H:mm (t)" gives "H:mm", and "H:mm t, d" gives "H:mm, d". For a leading zone the separators
// after it go instead: "t H:mm" gives "H:mm".
std::string WithoutTimeZone(const std::string& pattern) {
  std::string out;
  bool quoted = false;
  bool zoneLed = false;  // the zone came first: what parted it from the rest follows it
  bool zoneGone = false;
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\'') quoted = !quoted;
    if (quoted || c != 't') {
      if (zoneLed) {
        if (const std::size_t n = SeparatorAt(pattern, i)) {
          i += n;
          continue;
        }
        zoneLed = false;
      }
      out += c;
      ++i;
      continue;
    }
    i += RunOf(pattern, i);
    for (const auto& pair : kBrackets) {
      if (EndsWith(out, pair[0]) && StartsAt(pattern, i, pair[1])) {
        out.resize(out.size() - pair[0].size());
        i += pair[1].size();
        break;
      }
    }
    while (DropTrailingSeparator(out)) {
    }
    zoneLed = out.empty();
    zoneGone = true;
  }
  // Catches separators that followed the last zone, as in "H:mm t ". A pattern without a zone
  // keeps its trailing blanks.
  if (zoneGone) {
    while (DropTrailingSeparator(out)) {
    }
  }
  return out;
}

std::string FormatDateTime(const std::string& pattern, const DateTimeLayout& layout,
                           double dateTime) {
  const Fields f = FieldsOf(dateTime);
  const std::string p = WithoutTimeZone(pattern);
  const bool twelveHours = HasDayPeriod(p);
  const std::string& dayPeriod = f.hour < 12 ? layout.am : layout.pm;
  std::string out;
  for (std::size_t i = 0; i < p.size();) {
    const char c = p[i];
    if (c == '\'') {
      // Quoted text as it stands; '' is a quote, inside quotes or out.
      if (i + 1 < p.size() && p[i + 1] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      for (++i; i < p.size(); ++i) {
        if (p[i] != '\'') {
          out += p[i];
        } else if (i + 1 < p.size() && p[i + 1] == '\'') {
          out += '\'';
          ++i;
        } else {
          ++i;
          break;
        }
      }
      continue;
    }
    const std::size_t run = RunOf(p, i);
    std::size_t used = run;
    switch (c) {
      case 'd':
        if (run <= 2)
          AppendNumber(out, f.day, int(run));
        else
          out += run == 3 ? layout.shortDayNames[f.weekday - 1] : layout.dayNames[f.weekday - 1];
        used = std::min<std::size_t>(run, 4);
        break;
      case 'M':
        if (run <= 2)
          AppendNumber(out, f.month, int(run));
        else
          out += run == 3 ? layout.shortMonthNames[f.month - 1] : layout.monthNames[f.month - 1];
        used = std::min<std::size_t>(run, 4);
        break;
      case 'y':
        if (run == 2)
          AppendNumber(out, f.year % 100, 2);
        else
          AppendNumber(out, f.year, 4);
        used = std::min<std::size_t>(run, 4);
        break;
      case 'H':
      case 'h': {
        used = std::min<std::size_t>(run, 2);
        int hour = f.hour;
        if (c == 'h' && twelveHours) hour = hour % 12 == 0 ? 12 : hour % 12;
        AppendNumber(out, hour, int(used));
        break;
      }
      case 'm':
        used = std::min<std::size_t>(run, 2);
        AppendNumber(out, f.minute, int(used));
        break;
      case 's':
        used = std::min<std::size_t>(run, 2);
        AppendNumber(out, f.second, int(used));
        break;
      case 'z':
        if (run >= 3) {
          used = 3;
          AppendNumber(out, f.ms, 3);
        } else {
          // The fraction of the second without trailing zeros.
          used = 1;
          std::string frac;
          AppendNumber(frac, f.ms, 3);
          while (frac.size() > 1 && frac.back() == '0') frac.pop_back();
          out += frac;
        }
        break;
      case 'A':
      case 'a': {
        // AP or A: capitals; ap or a: small letters; Ap or aP: as the locale writes it.
        const bool pair = i + 1 < p.size() && (p[i + 1] == 'P' || p[i + 1] == 'p');
        used = pair ? 2 : 1;
        if (pair && (c == 'A') != (p[i + 1] == 'P'))
          out += dayPeriod;
        else
          out += c == 'A' ? UpperCase(dayPeriod) : LowerCase(dayPeriod);
        break;
      }
      case 'B':  // a period of the day: the AM/PM text is the nearest the locale gives
        out += dayPeriod;
        break;
      default:
        out.append(p, i, run);
        break;
    }
    i += used;
  }
  return out;
}

// Both halves are formatted from the same value, so date and time cannot fall on different sides
// of midnight.
std::string ShortDateLongTime(const Clock& clock, double dateTime) {
  const DateTimeLayout& layout = clock.dateTimeLayout();
  return FormatDateTime(layout.shortDate, layout, dateTime) + " " +
         FormatDateTime(layout.longTime, layout, dateTime);
}

bool StampCache::SameText(const DateTimeLayout& layout) const {
  const DateTimeLayout& kept = layout_;
  return layout.shortDate == kept.shortDate && layout.longTime == kept.longTime &&
         (!byPeriod_ || (layout.am == kept.am && layout.pm == kept.pm)) &&
         (!byNames_[0] || layout.shortMonthNames == kept.shortMonthNames) &&
         (!byNames_[1] || layout.monthNames == kept.monthNames) &&
         (!byNames_[2] || layout.shortDayNames == kept.shortDayNames) &&
         (!byNames_[3] || layout.dayNames == kept.dayNames);
}

const std::string& StampCache::Stamp(const Clock& clock, double dateTime) {
  const DateTimeLayout& layout = clock.dateTimeLayout();
  if (!valid_ || !SameText(layout)) {
    layout_ = layout;
    const auto uses = [&layout](std::string_view letters) {
      return HasLetter(layout.shortDate, letters) || HasLetter(layout.longTime, letters);
    };
    byMs_ = uses("z");
    byPeriod_ = uses("AaB");
    // Names are runs of three letters or more; quoted text may only add a list not shown.
    const auto has = [&layout](const char* run) {
      return layout.shortDate.find(run) != std::string::npos ||
             layout.longTime.find(run) != std::string::npos;
    };
    byNames_ = {has("MMM"), has("MMMM"), has("ddd"), has("dddd")};
    valid_ = false;
  }
  // Out of range every date-time is the same one, but such a clock is not worth keeping.
  if (!InRange(dateTime)) {
    valid_ = false;
    text_ = ShortDateLongTime(clock, dateTime);
    return text_;
  }
  const std::int64_t ms = MsOf(dateTime);
  const long long key = byMs_ ? ms : ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
  if (!valid_ || key != key_) {
    text_ = ShortDateLongTime(clock, dateTime);
    key_ = key;
    valid_ = true;
  }
  return text_;
}

}  // namespace zorvik
