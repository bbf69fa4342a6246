// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zorvik {

// ASCII case only: bytes above 127 are never folded, whatever the code page of the text, and
// the C library's locale plays no part (a Turkish one would make 'i' and 'I' no pair).
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
bool SameTextNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Where what first occurs in text at or after from, ASCII case ignored; npos when it does
// not. An empty what is found at from (when from is within text).
std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0);

}  // namespace zorvik
