// SPDX-License-Identifier: MIT
#include "mail/imaptext.h"

#include <algorithm>

#include "text/utf8.h"

namespace zorvik {

namespace {

constexpr char kModifiedBase64[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

// "&", the UTF-16 of the characters in base64 with "," for "/" and no padding, "-".
void AppendShifted(std::string& out, const std::u16string& units) {
  out += '&';
  std::uint32_t bits = 0;
  int count = 0;
  for (const char16_t u : units) {
    bits = (bits << 16) | u;
    count += 16;
    while (count >= 6) {
      count -= 6;
      out += kModifiedBase64[(bits >> count) & 63];
    }
    bits &= (1u << count) - 1;
  }
  if (count > 0) out += kModifiedBase64[(bits << (6 - count)) & 63];
  out += '-';
}

}  // namespace

std::string ImapFolderName(const std::string& name) {
  const bool utf8 = IsValidUtf8(name);
  std::string out;
  std::u16string pending;  // characters that go shifted
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = 0;
    std::size_t length = 1;
    if (utf8) {
      length = Utf8At(name, i, c);
    } else {
      c = FromWindows1252(static_cast<unsigned char>(name[i]));
    }
    i += length;
    if (c >= 0x20 && c <= 0x7E) {
      if (!pending.empty()) {
        AppendShifted(out, pending);
        pending.clear();
      }
      out += c == '&' ? std::string("&-") : std::string(1, static_cast<char>(c));
      continue;
    }
    if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      pending += static_cast<char16_t>(0xD800 + (v >> 10));
      pending += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      pending += static_cast<char16_t>(c);
    }
  }
  if (!pending.empty()) AppendShifted(out, pending);
  return out;
}

std::optional<std::string> ImapQuoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u > 127 || c == '\r' || c == '\n' || c == '\0') return std::nullopt;
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::vector<std::string> ImapUidSets(std::vector<std::uint32_t> uids, std::size_t maxLength) {
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  if (!uids.empty() && uids.front() == 0) uids.erase(uids.begin());  // no UID is 0
  std::vector<std::string> sets;
  std::string set;
  for (std::size_t i = 0; i < uids.size();) {
    std::size_t j = i;
    while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) ++j;
    std::string range = std::to_string(uids[i]);
    if (j > i) {
      range += ':';
      range += std::to_string(uids[j]);
    }
    if (!set.empty() && set.size() + 1 + range.size() > maxLength) {
      sets.push_back(set);
      set.clear();
    }
    set += (set.empty() ? "" : ",") + range;
    i = j + 1;
  }
  if (!set.empty()) sets.push_back(set);
  return sets;
}

}  // namespace zorvik
