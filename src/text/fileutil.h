// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik {

// Replaces the file with exactly text, atomically: a temporary file in the same folder,
// flushed, then renamed over the old one. On failure the old file is untouched, the
// temporary is gone, and *error (when given) holds the reason.
bool WriteFileAtomic(const std::string& fileName, const std::string& text,
                     std::string* error = nullptr, unsigned mode = 0644);

// Position (from 1) of the second non-overlapping occurrence of pattern, or 0.
std::size_t PosOfSecond(const std::string& pattern, const std::string& text);

// Deletes a file; true when it is gone afterwards.
bool RemoveFile(const std::string& fileName);

// The entry of dir whose name equals name without regard to ASCII case; the exact name wins
// over others. Returns dir + the entry's real name, or dir + name when none matches.
std::string FindFileNoCase(const std::string& dir, const std::string& name);

}  // namespace zorvik
