// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <string_view>

namespace zorvik::test {

// The text as a UTF-16 file starts, with its byte-order mark (Notepad's "Unicode" and
// "Unicode big endian").
inline std::string Utf16(std::u16string_view text, bool bigEndian = false) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}

inline std::string Utf16Be(std::u16string_view text) { return Utf16(text, true); }

}  // namespace zorvik::test
