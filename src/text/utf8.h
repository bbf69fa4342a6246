// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zorvik {

// The program's text is bytes: UTF-8 where the whole text is well-formed UTF-8, else
// Windows-1252, as files that come from Windows may be either.

// The length of the well-formed UTF-8 sequence at s[i] (its code point in c), or 0 (also at
// the end of s). Shortest forms only, nothing past U+10FFFF; with surrogates, the three-byte
// forms of U+D800..U+DFFF count too (how an unpaired surrogate of a UTF-16 text is held).
std::size_t Utf8At(std::string_view s, std::size_t i, char32_t& c, bool surrogates = false);

// Every byte belongs to a well-formed UTF-8 sequence (no surrogates).
bool IsValidUtf8(std::string_view s);

// The character of a Windows-1252 byte; the five bytes it leaves undefined keep their
// Latin-1 code.
char32_t FromWindows1252(unsigned char b);

// Appends c as UTF-8 (surrogates too, so that they round-trip).
void AppendUtf8(std::string& out, char32_t c);

}  // namespace zorvik
