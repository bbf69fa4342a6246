// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

class UUBlockReader;

// The text with every lone LF and lone CR made CR LF, as the clipboard hands text over. A
// text that has only CR LF comes back as it was, not copied.
std::string CrLfLineEnds(std::string text);
// Whether text has CR LF line ends only.
bool HasCrLfEndsOnly(std::string_view text);

// A part's text as the joiner keeps it: bytes, and whatever keeps them alive (its own
// string, or a file mapped into memory), so that a large part is never copied.
struct PartText {
  std::string_view text;
  std::shared_ptr<const void> owner;
  // What ends its lines: CR LF, or LF in a text that holds no CR at all, which the joiner
  // reads as that text with each LF made CR LF, without the copy that would make it so.
  std::string_view eol = "\r\n";
  bool mapped = false;  // text is a file mapped into memory (MapPartFile)
  static PartText Own(std::string text);
};
// The part as the joiner reads it, as the clipboard hands text over: as it is when its line
// ends are all CR LF, or all LF with no CR anywhere (eol says which); else a copy with every
// lone LF and lone CR made CR LF.
PartText WithUniformLineEnds(PartText part);

// The file's bytes, mapped into memory rather than copied (read where it cannot be), its pages
// read as they are used and let go with the last copy of the part. nullopt, with the reason,
// when it is missing or cannot be read.
std::optional<PartText> MapPartFile(const std::string& path, std::string* why);

// Lets the pages of a mapped part that lie wholly in [begin, end) go: they are read from the
// file again when used. Nothing for a part that is not mapped.
void ReleasePartPages(const PartText& part, const char* begin, const char* end);

// Reads a part through fn(window, offset) a few MiB at a time, each window ending after an LF
// (or at the end), so that no line is cut; the pages of a mapped part are let go behind. Stops
// when fn returns true, and says so. A part not mapped is one window.
bool ForEachPartWindow(const PartText& part,
                       const std::function<bool(std::string_view window, std::size_t offset)>& fn);
// Whether found holds for a window of the part, windows of a few MiB overlapping by 16 bytes
// (so that what spans fewer bytes across a line end lies whole in one), pages let go behind.
bool FoundInPart(const PartText& part, const std::function<bool(std::string_view window)>& found);

// The lines the part joiner has collected, each ended by CR LF. The parts are kept as they
// came, not copied: adding a part adds its lines; cleaning marks the lines it drops, and the
// reader is handed the lines that are left straight from the parts.
class JoinedLines {
 public:
  bool empty() const { return pieces_.empty(); }
  void clear() { pieces_.clear(); }

  // Adds the lines of part from position from up to its last character that is no blank or
  // control character (bytes up to 32); nothing left adds one empty line. The part's line
  // ends are all its eol (see WithUniformLineEnds).
  void append(PartText part, std::size_t from);

  std::size_t lineCount() const;
  std::vector<std::string> lines() const;

  // Drops every line after the first that is no UUencoded data, as CleanJoinedLines tells
  // them apart; dropped(line) hears each dropped line, the last one first. One pass from the
  // end; nothing is copied. When dropped throws, the lines are left in no useful state:
  // clear them.
  void clean(const std::function<void(std::string_view line)>& dropped);

  // Hands the lines to reader in order, as Message::LoadFromString hands it the body of a
  // mail (line ends are no part of the lines), followed by Finish.
  void readInto(UUBlockReader& reader) const;

 private:
  struct Piece {
    PartText part;              // its text: the lines, parted by CR LF, the last without one
    std::vector<bool> dropped;  // by line, counted from the last; empty: none dropped
  };
  template <typename Fn>
  void forEachLine(Fn&& fn) const;
  std::vector<Piece> pieces_;
};

// What CleanJoinedLines keeps whatever follows it: a full data line of 45 bytes (61
// characters starting with "M"), an "end" or "begin " line, or a zero-length data line.
bool IsJoinedDataLine(std::string_view line);
// A grave accent or a blank alone: the zero-length line that closes the data; the line
// before it is the short last data line and is kept too.
bool IsZeroLengthLine(std::string_view line);

}  // namespace zorvik
