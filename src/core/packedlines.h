// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvik {

// Lines kept as one block of text and where each lies in it: a long list read from a file
// costs the file's bytes and two numbers a line, with no object or allocation of its own for
// each line. Made whole, then only read.
class PackedLines {
 public:
  struct Span {
    std::size_t begin;
    std::size_t length;
  };

  PackedLines() = default;
  PackedLines(std::initializer_list<std::string> lines) { Pack(lines.begin(), lines.end()); }
  explicit PackedLines(const std::vector<std::string>& lines) { Pack(lines.begin(), lines.end()); }
  // The lines of text at the spans, which lie within it.
  PackedLines(std::string text, std::vector<Span> spans)
      : text_(std::move(text)), spans_(std::move(spans)) {}

  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(text_).substr(spans_[i].begin, spans_[i].length);
  }

  std::vector<std::string> ToVector() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i]);
    return out;
  }
  friend bool operator==(const PackedLines& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

 private:
  template <class It>
  void Pack(It first, It last) {
    for (It it = first; it != last; ++it) {
      spans_.push_back({text_.size(), it->size()});
      text_ += *it;
    }
  }

  std::string text_;
  std::vector<Span> spans_;
};

}  // namespace zorvik
