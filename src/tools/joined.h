// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// The text with every lone LF and lone CR made CR LF, as the clipboard hands text over. A
// text that has only CR LF comes back as it was, not copied.
std::string CrLfLineEnds(std::string text);

// The lines the part joiner has collected, each ended by CR LF. The parts are kept as they
// came, not copied: adding a part adds its lines, and the lines are gathered into one text
// only when they are cleaned or decoded.
class JoinedLines {
 public:
  // What the message reader is given before the lines.
  static constexpr std::string_view kPseudoHeader = "PseudoHeader: x\r\n\r\n";

  bool empty() const { return pieces_.empty(); }
  void clear() { pieces_.clear(); }

  // Adds the lines of text from position from up to its last character that is no blank or
  // control character (bytes up to 32), the last of them ended by a CR LF of its own; nothing
  // left after from adds one empty line. text has CR LF line ends only (see CrLfLineEnds).
  void append(std::string text, std::size_t from);

  std::size_t lineCount() const;
  std::vector<std::string> lines() const;

  // Drops every line after the first that is no UUencoded data, as CleanJoinedLines tells
  // them apart; dropped(line) hears each dropped line, the last one first. In one pass from
  // the end, the kept lines copied once into one text. When dropped throws, the lines are
  // left in no useful state: clear them.
  void clean(const std::function<void(std::string_view line)>& dropped);

  // kPseudoHeader, then the lines, each followed by CR LF; valid until the lines change.
  std::string_view pseudoMessage();

 private:
  struct Piece {
    std::string text;  // a part as it came; from `from` on, its lines, each ended by CR LF
    std::size_t from = 0;
  };
  std::vector<Piece> pieces_;
};

// What CleanJoinedLines keeps whatever follows it: a full data line of 45 bytes (61
// characters starting with "M"), an "end" or "begin " line, or a zero-length data line.
bool IsJoinedDataLine(std::string_view line);
// A grave accent or a blank alone: the zero-length line that closes the data; the line
// before it is the short last data line and is kept too.
bool IsZeroLengthLine(std::string_view line);

}  // namespace zorvik
