// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The ASCII case family lived here first; its callers still find it through this header.
#include "text/ascii.h"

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

// A control's caption as a message names it: without its accelerator marks ("A&ddress" is
// "Address"), and "&&" as the one "&" it shows.
std::string WithoutAcceleratorMarks(const std::string& caption);

// The arguments run together with nothing between them.
std::string JoinedCommandLine(const std::vector<std::string>& args);

// How many characters of text equal the one character of ch (0 when ch is not one character).
std::size_t InstancesOfCharacters(const std::string& ch, const std::string& text);

// The lines of a text parted by CR LF; a final CR LF adds no empty line.
std::vector<std::string> SplitCrLf(const std::string& text);

}  // namespace zorvik
