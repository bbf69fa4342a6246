// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// FirstWord: the text before the first blank; empty when there is no blank.
std::string FirstWord(const std::string& text);

// PathOfF: the directory part with its last separator ("\" or "/"); the whole path without one.
std::string PathOfF(const std::string& path);

// Removes blanks and control characters (bytes up to 32) from both ends.
std::string Trim(const std::string& text);

// Trimmed, then a signed decimal, or hexadecimal after "$"; 0 when it does not convert
// or does not fit in 32 bits.
int SafeStrToInt(const std::string& text);

// The arguments run together with nothing between them.
std::string JoinedCommandLine(const std::vector<std::string>& args);

// How many characters of text equal the one character of ch (0 when ch is not one character).
std::size_t InstancesOfCharacters(const std::string& ch, const std::string& text);

// The lines of a text parted by CR LF; a final CR LF adds no empty line.
std::vector<std::string> SplitCrLf(const std::string& text);

// ASCII case only: bytes above 127 are never folded, whatever the code page of the text.
std::string LowerCase(const std::string& text);
std::string UpperCase(const std::string& text);
char LowerAscii(char c);
bool SameTextNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Where what first occurs in text at or after from, ASCII case ignored; npos when it does
// not. An empty what is found at from (when from is within text).
std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0);

}  // namespace zorvik
