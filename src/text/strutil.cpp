// SPDX-License-Identifier: MIT
#include "text/strutil.h"

#include <algorithm>
#include <cstdint>

#include "text/lines.h"

namespace zorvik {

// Small helpers that read byte strings and return new values, leaving their input alone. They
// compare single bytes and know nothing of UTF-8. SafeStrToInt cleans its input with Trim first,
// and SplitCrLf copies each view the line walker hands it.
std::string FirstWord(const std::string& text) {
  const auto p = text.find(' ');
  return p == std::string::npos ? std::string() : text.substr(0, p);
}

std::string PathOfF(const std::string& path) {
  const auto p = path.find_last_of("\\/");
  return p == std::string::npos ? path : path.substr(0, p + 1);
}

std::string Trim(const std::string& text) {
  // Without the cast, where char is signed, bytes from 0x80 up would be negative and trimmed as
  // blanks.
  auto junk = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t b = 0, e = text.size();
  while (b < e && junk(text[b])) ++b;
  while (e > b && junk(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::string WithoutAcceleratorMarks(const std::string& caption) {
  std::string out;
  out.reserve(caption.size());
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // A single mark is dropped, also at the very end: "A&&B&C" gives "A&BC".
    if (caption[i] != '&') {
      out += caption[i];
    } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
      out += '&';
      ++i;
    }
  }
  return out;
}

int SafeStrToInt(const std::string& raw) {
  const std::string t = Trim(raw);
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= t.size()) return 0;
  std::int64_t v = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return 0;
    v = v * base + d;
    // Checked at each digit, so v * base + d stays far below the 64-bit limit however long the
    // input.
    if (v > (std::int64_t{1} << 32)) return 0;
  }
  if (negative) v = -v;
  // Unsigned hexadecimal wraps as a 32-bit pattern: "$FFFFFFFF" is -1. With a minus sign nothing
  // wraps, so "-$FFFFFFFF" fails the range check and gives 0.
  if (base == 16 && !negative && v <= 0xFFFFFFFFLL)
    v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  if (v < INT32_MIN || v > INT32_MAX) return 0;
  return static_cast<int>(v);
}

std::string JoinedCommandLine(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += a;
  return out;
}

std::size_t InstancesOfCharacters(const std::string& ch, const std::string& text) {
  if (ch.size() != 1) return 0;
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), ch[0]));
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  ForEachLine(text, LineEnds::CrLfOnly, [&](std::string_view l) { lines.emplace_back(l); });
  return lines;
}

}  // namespace zorvik
