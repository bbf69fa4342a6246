// SPDX-License-Identifier: MIT
#include "text/ascii.h"

namespace zorvik {

namespace {

bool SameFromNoCase(std::string_view text, std::size_t at, std::string_view what) {
  for (std::size_t i = 0; i < what.size(); ++i)
    if (LowerAscii(text[at + i]) != LowerAscii(what[i])) return false;
  return true;
}

}  // namespace

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = LowerAscii(c);
  return out;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = UpperAscii(c);
  return out;
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameFromNoCase(a, 0, b);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameFromNoCase(text, 0, prefix);
}

std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from) {
  if (from > text.size() || what.size() > text.size() - from) return std::string_view::npos;
  for (std::size_t at = from; at + what.size() <= text.size(); ++at)
    if (SameFromNoCase(text, at, what)) return at;
  return std::string_view::npos;
}

}  // namespace zorvik
