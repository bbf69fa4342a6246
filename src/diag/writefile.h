// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <string>

namespace zorvik {

struct Context;

// The atomic write that reports its own failure as "WriteFileString:<file>" and goes on.
// Returns whether the write worked, for callers that care.
bool WriteFileString(Context& ctx, const std::string& fileName, const std::string& text);

// Keeps only the last limit + 1 characters of a longer file. Where the folder takes no
// temporary file the file is rewritten in place. A failed write is reported with a message
// box once a run (Context::LogTrimFailureShown), later ones only in the debug log.
void TrimFileToSize(Context& ctx, const std::string& fileName, std::size_t limit);
// TrimFileToSize, then drops everything up to the first line feed (unless it is the last
// character), so the file starts at a whole line; written once, and its failures reported as
// TrimFileToSize reports them.
void TrimFileToSizeCosmetic(Context& ctx, const std::string& fileName, std::size_t limit);

}  // namespace zorvik
