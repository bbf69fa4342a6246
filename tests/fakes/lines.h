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

// A mail of several megabytes, 200,000 numbered lines, with its lines ended by LF and by CR LF.
struct LinesEnded {
  std::string lf, crlf;
};
inline LinesEnded SeveralMegabytes() {
  LinesEnded out;
  for (int i = 0; i < 200000; ++i) {
    std::string line = "M";  // appended: GCC's Release build misreads "M" + string
    line += std::to_string(i);
    line += " 0123456789abcdefghij";
    out.lf += line + "\n";
    out.crlf += line + "\r\n";
  }
  return out;
}

}  // namespace zorvik::test
