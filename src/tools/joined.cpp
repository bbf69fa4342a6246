// SPDX-License-Identifier: MIT
#include "tools/joined.h"

#include <cstring>

#include "mail/uudecode.h"

namespace zorvik {

namespace {

// Where the first line end that is no CR LF starts, or text.size().
std::size_t FirstLoneLineEnd(std::string_view text) {
  const char* const d = text.data();
  const char* const end = d + text.size();
  const char* p = d;
  for (;;) {
    p = FindMailLineBreak(p, end);
    if (p == end) return text.size();
    if (*p == '\n' || p + 1 == end || p[1] != '\n') return static_cast<std::size_t>(p - d);
    p += 2;
  }
}

}  // namespace

std::string CrLfLineEnds(std::string text) {
  std::size_t at = FirstLoneLineEnd(text);
  if (at == text.size()) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 16);
  std::size_t done = 0;
  while (at < text.size()) {
    out.append(text, done, at - done);
    out.append("\r\n");
    // A lone CR or LF is one character; a CR LF that comes later is copied with the text.
    done = at + 1;
    const std::size_t next = FirstLoneLineEnd(std::string_view(text).substr(done));
    at = done + next;
  }
  out.append(text, done, std::string::npos);
  return out;
}

bool IsZeroLengthLine(std::string_view line) { return line == "`" || line == " "; }

bool IsJoinedDataLine(std::string_view line) {
  return (line.size() == 61 && line[0] == 'M') || line.substr(0, 3) == "end" ||
         line.substr(0, 6) == "begin " || IsZeroLengthLine(line);
}

void JoinedLines::append(std::string text, std::size_t from) {
  std::size_t to = text.size();
  while (to > from && static_cast<unsigned char>(text[to - 1]) <= ' ') --to;
  text.resize(to);
  text.append("\r\n");
  pieces_.push_back(Piece{std::move(text), from});
}

std::size_t JoinedLines::lineCount() const {
  std::size_t n = 0;
  for (const Piece& piece : pieces_) {
    for (std::size_t at = piece.from; (at = piece.text.find("\r\n", at)) != std::string::npos;
         at += 2) {
      ++n;
    }
  }
  return n;
}

std::vector<std::string> JoinedLines::lines() const {
  std::vector<std::string> out;
  for (const Piece& piece : pieces_) {
    std::size_t at = piece.from;
    for (std::size_t e; (e = piece.text.find("\r\n", at)) != std::string::npos; at = e + 2) {
      out.push_back(piece.text.substr(at, e - at));
    }
  }
  return out;
}

void JoinedLines::clean(const std::function<void(std::string_view line)>& dropped) {
  if (pieces_.empty()) return;
  std::size_t total = kPseudoHeader.size();
  for (const Piece& piece : pieces_) total += piece.text.size() - piece.from;
  // The kept lines are copied to the end of out, from the last one back, so that every line
  // is looked at and copied once; runs of kept lines go in one copy.
  std::string out(total, '\0');
  std::size_t w = total;
  bool haveNext = false;    // a kept line follows the line looked at
  bool nextIsZero = false;  // and it is a zero-length line
  for (std::size_t p = pieces_.size(); p-- > 0;) {
    Piece& piece = pieces_[p];
    const char* const d = piece.text.data();
    const std::size_t start = piece.from;
    std::size_t e = piece.text.size();  // the end of the line looked at, after its CR LF
    std::size_t runEnd = e;             // the end of the run of kept lines that ends there
    auto copyRun = [&](std::size_t runStart) {
      w -= runEnd - runStart;
      std::memcpy(out.data() + w, d + runStart, runEnd - runStart);
    };
    while (e > start) {
      const std::size_t lineEnd = e - 2;
      std::size_t s = start;
      if (lineEnd > start) {
        if (const void* lf = ::memrchr(d + start, '\n', lineEnd - start))
          s = static_cast<std::size_t>(static_cast<const char*>(lf) - d) + 1;
      }
      const std::string_view line(d + s, lineEnd - s);
      const bool first = p == 0 && s == start;  // the begin line
      if (first || IsJoinedDataLine(line) || (haveNext && nextIsZero)) {
        haveNext = true;
        nextIsZero = IsZeroLengthLine(line);
      } else {
        copyRun(e);
        runEnd = s;
        dropped(line);
      }
      e = s;
    }
    copyRun(start);
    piece = Piece{};  // its memory goes back now, not after the last part
  }
  pieces_.clear();
  pieces_.push_back(Piece{std::move(out), w});
}

std::string_view JoinedLines::pseudoMessage() {
  const std::size_t h = kPseudoHeader.size();
  if (pieces_.size() != 1 || pieces_.front().from < h) {
    std::size_t total = h;
    for (const Piece& piece : pieces_) total += piece.text.size() - piece.from;
    std::string out;
    out.reserve(total);
    out.append(kPseudoHeader);
    for (const Piece& piece : pieces_) out.append(piece.text, piece.from, std::string::npos);
    pieces_.clear();
    pieces_.push_back(Piece{std::move(out), h});
  }
  // What stands before the lines is no part of them: the header goes there.
  Piece& piece = pieces_.front();
  std::memcpy(piece.text.data() + piece.from - h, kPseudoHeader.data(), h);
  return std::string_view(piece.text).substr(piece.from - h);
}

}  // namespace zorvik
