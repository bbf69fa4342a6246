// SPDX-License-Identifier: MIT
#include "tools/parsefield.h"

#include <algorithm>
#include <climits>

#include "text/strutil.h"

namespace zorvik {

std::string ParseField(std::string_view name, std::string_view text) {
  return ParseField(name, text, "\r\n");
}

std::string ParseField(std::string_view name, std::string_view text, std::string_view eol) {
  constexpr std::size_t kMaxValue = 1024;
  std::size_t at = 0;  // where the name may start: the text's start or after a line end
  while (!StartsWithNoCase(text.substr(at), name)) {
    const std::size_t e = text.find(eol, at);
    if (e == std::string_view::npos) return {};
    at = e + eol.size();
  }
  std::string_view value = text.substr(at + name.size());
  const std::size_t end = value.find(eol);
  std::string out(value.substr(0, std::min(end, kMaxValue)));
  // The characters after the name are cut at the limit before the line end is looked for:
  // a line one character shorter keeps the CR of its CR LF (as it would in a text with LF
  // line ends made CR LF).
  if (end == kMaxValue - 1) out.push_back('\r');
  return out;
}

int PartNumberBetween(std::string_view subject, std::string_view opener, std::string_view closer) {
  const std::size_t open = subject.find(opener);
  if (open == std::string_view::npos) return 0;
  const std::size_t from = open + opener.size();
  const std::size_t close = subject.find(closer, from);
  if (close == std::string_view::npos) return 0;
  std::string_view number = subject.substr(from, close - from);
  auto junk = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!number.empty() && junk(number.front())) number.remove_prefix(1);
  while (!number.empty() && junk(number.back())) number.remove_suffix(1);
  bool negative = false;
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  if (number.empty()) return 0;
  long long value = 0;
  for (const char c : number) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return 0;
  }
  return static_cast<int>(negative ? -value : value);
}

int SubjectPartNumber(std::string_view subject) {
  int n = 0;
  // Later styles win: each overrides what an earlier one found.
  if (const int v = PartNumberBetween(subject, "(", "/"); v > 0) n = v;
  if (const int v = PartNumberBetween(subject, "(part ", " of "); v > 0) n = v;
  if (const int v = PartNumberBetween(subject, "[", " of "); v > 0) n = v;
  return n;
}

}  // namespace zorvik
