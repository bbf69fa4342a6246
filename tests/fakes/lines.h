// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

namespace zorvik::test {

// The text of a list file: each line ended by CR LF, as the program writes them.
inline std::string CrLfText(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// count lines that differ: prefix0, prefix1, ...
inline std::vector<std::string> Numbered(const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

}  // namespace zorvik::test
