// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <string_view>

namespace zorvik {

// Which bytes end a line.
enum class LineEnds {
  Any,      // CR LF, LF, or a lone CR (files written by hand, on any system)
  CrLfOnly  // only CR LF (mail text, where a lone CR or LF is part of the line)
};

// Where the first CR or LF at or after from is; the text's size when there is none.
std::size_t FindLineEnd(std::string_view text, std::size_t from);

// Walks the lines of a text without copying them: each line is a view into the text, which
// must outlive it. A final line end adds no empty line; an empty text has no lines.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text, LineEnds ends = LineEnds::Any, std::size_t from = 0)
      : text_(text), ends_(ends), pos_(from) {}

  // The next line, without its line end; false when none is left.
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const std::size_t begin = pos_;
    std::size_t end;
    if (ends_ == LineEnds::CrLfOnly) {
      end = text_.find("\r\n", begin);
      pos_ = end == std::string_view::npos ? text_.size() : end + 2;
    } else {
      end = FindLineEnd(text_, begin);
      pos_ = end + 1;
      if (end == text_.size()) {
        pos_ = end;
      } else if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') {
        ++pos_;
      }
    }
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(begin, end - begin);
    return true;
  }

  // Where the next line starts.
  std::size_t position() const { return pos_; }

 private:
  std::string_view text_;
  LineEnds ends_;
  std::size_t pos_;
};

// Calls fn(line) for each line, as LineCursor finds them.
template <class Fn>
void ForEachLine(std::string_view text, LineEnds ends, Fn&& fn) {
  LineCursor cursor(text, ends);
  std::string_view line;
  while (cursor.next(line)) fn(line);
}

}  // namespace zorvik
