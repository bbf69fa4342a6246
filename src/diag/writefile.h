// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <string>

namespace zorvik {

struct Context;

// The atomic write that reports its own failure as "WriteFileString:<file>" and goes on.
// Returns whether the write worked, for callers that care.
bool WriteFileString(Context& ctx, const std::string& fileName, const std::string& text);

// Keeps only the last limit + 1 characters of a longer file.
void TrimFileToSize(Context& ctx, const std::string& fileName, std::size_t limit);
// TrimFileToSize, then drops everything up to the first line feed (unless it is the last
// character), so the file starts at a whole line; reports its failures.
void TrimFileToSizeCosmetic(Context& ctx, const std::string& fileName, std::size_t limit);

}  // namespace zorvik
