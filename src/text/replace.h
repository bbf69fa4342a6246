// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik {

// The text with its first occurrence of pattern replaced (unchanged when there is none).
std::string ReplaceFirst(const std::string& pattern, const std::string& text,
                         const std::string& replacement);

// Replaces the first occurrence, searches again from the start, until none is left; the
// result holds no occurrence of pattern. Runs in time linear in the text (plus the length of
// what the replacements add), so whole mails of many megabytes are fine.
// Outside the callers' limits it returns at once:
//   - an empty pattern: the text unchanged;
//   - a replacement that holds the pattern (the rule would never end): one left-to-right pass
//     that replaces each non-overlapping occurrence once.
// A replacement longer than the pattern can make the rule grow the text without bound; the
// result is then cut off at 16 times the text's length plus 1 MiB.
std::string ReplaceAll(const std::string& pattern, const std::string& text,
                       const std::string& replacement);

}  // namespace zorvik
