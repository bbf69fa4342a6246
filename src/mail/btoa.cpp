// SPDX-License-Identifier: MIT
#include "mail/btoa.h"

#include <charconv>
#include <optional>

namespace zorvik {

namespace {

// Decodes blocks of btoa text found among other lines, and picks a file name out of a subject
// line. Line takes the text one line at a time and ignores what lies outside a block; inside one,
// full lines go straight to Data, while a short line waits until the next full line or the end
// line shows what it was. End compares length and checksums, then appends either the bytes or a
// problem to blocks_. Finish must follow the last line, or a block left open goes unreported.
bool IsBtoaChar(char c) { return (c >= '!' && c <= 'u') || c == 'z'; }

// Drops the carriage return too, so that it doesn't count towards the line length Line tests.
// Leading blanks stay.
std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// "xbtoa Begin", and "xbtoa End" with or without the rest of its line.
bool IsBeginLine(std::string_view line) { return line == "xbtoa Begin"; }
// The blank ending the prefix keeps a line such as "xbtoa Ending" from closing a block.
bool IsEndLine(std::string_view line) {
  return line == "xbtoa End" || StartsWith(line, "xbtoa End ");
}

// The words of a line, split at blanks.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// The whole word must be digits of the base: "12x", a "0x" prefix or a value beyond 64 bits gives
// nothing.
std::optional<std::uint64_t> Number(std::string_view word, int base) {
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v, base);
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return v;
}

std::string Hex(std::uint64_t v) {
  char buf[20];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  (void)ec;
  return std::string(buf, end);
}

}  // namespace

void BtoaReader::Line(std::string_view raw) {
  const std::string_view line = TrimEnd(raw);
  if (!open_) {
    if (IsBeginLine(line)) {
      open_ = true;
      data_.clear();
      problem_.clear();
      sums_ = BtoaChecksums{};
      group_ = 0;
      inGroup_ = 0;
      pending_.clear();
      pendingBad_ = false;
    } else if (IsEndLine(line)) {
      blocks_.push_back({{}, "Btoa data without its xbtoa Begin line (its first part is missing)"});
    }
    return;
  }
  if (IsEndLine(line)) {
    End(line);
    return;
  }
  // A new block starts before the last one ended: report the old one, then hand the same line in
  // again with open_ false, which resets the state for the new block.
  if (IsBeginLine(line)) {
    Fail("no xbtoa End line (its later parts are missing)");
    blocks_.push_back({{}, std::move(problem_)});
    open_ = false;
    Line(line);
    return;
  }
  // Returns before pending_ is touched, so a short last data line survives blank lines between it
  // and the end line.
  if (line.empty()) return;
  bool good = true;
  for (const char c : line) good = good && IsBtoaChar(c);
  // A line of exactly the full length must be data, so a bad character fails the block; a longer
  // one with a bad character is skipped as text.
  if (line.size() >= kLineLength) {
    // A short line before a full one was text, not the last data line.
    pending_.clear();
    pendingBad_ = false;
    if (good) {
      Data(line);
    } else if (line.size() == kLineLength) {
      Fail("a character that is no Btoa data in a line of data");
    }
    return;
  }
  // Replaces any earlier short line, so just the last one before the end line can count as data.
  // Whether its bad characters matter is settled in End.
  pending_.assign(line);
  pendingBad_ = !good;
}

// Five characters are the base-85 digits of four bytes, highest first, with '!' as 0 and 'u' as
// 84. group_ and inGroup_ carry over between calls, so a group may span two lines.
void BtoaReader::Data(std::string_view chars) {
  for (const char c : chars) {
    if (c == 'z') {
      if (inGroup_ != 0) {
        Fail("a \"z\" inside a group of five");
        return;
      }
      for (int i = 0; i < 4; ++i) {
        data_.push_back('\0');
        sums_.Add(0);
      }
      continue;
    }
    group_ = group_ * 85 + static_cast<unsigned>(c - '!');
    if (++inGroup_ < 5) continue;
    // Five digits reach 85^5 - 1 = 4437053124, more than 32 bits hold: "s8W-!" is 0xFFFFFFFF and
    // still passes, the next value fails.
    if (group_ > 0xFFFFFFFFu) {
      Fail("a group of five that gives more than four bytes");
      return;
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
      const auto b = static_cast<unsigned char>(group_ >> shift);
      data_.push_back(static_cast<char>(b));
      sums_.Add(b);
    }
    group_ = 0;
    inGroup_ = 0;
  }
}

void BtoaReader::End(std::string_view line) {
  open_ = false;
  // "xbtoa End N <decimal> <hex> E <hex> S <hex> R <hex>"
  const std::vector<std::string_view> w = Words(line);
  std::optional<std::uint64_t> n, nHex, e, s, r;
  if (w.size() == 11 && w[2] == "N" && w[5] == "E" && w[7] == "S" && w[9] == "R") {
    n = Number(w[3], 10);
    nHex = Number(w[4], 16);
    e = Number(w[6], 16);
    s = Number(w[8], 16);
    r = Number(w[10], 16);
  }
  if (!pending_.empty()) {
    // The short line before the end line is the last line of data, unless the data are
    // whole without it (they ended on a full line): then it was text, a signature or a
    // greeting of the last mail.
    const bool wholeWithout = problem_.empty() && inGroup_ == 0 && n && data_.size() >= *n &&
                              data_.size() - *n < 4 && data_.size() % 4 == 0;
    if (!wholeWithout) {
      if (pendingBad_)
        Fail("a character that is no Btoa data in the last line of data");
      else
        Data(pending_);
    }
    pending_.clear();
  }
  if (problem_.empty() && inGroup_ != 0) Fail("the data end inside a group of five");
  // The checks below dereference these values and read w[4] to w[10], so this one must come before
  // them.
  if (problem_.empty() && !(n && nHex && e && s && r)) {
    Fail("its xbtoa End line does not give the length and the checksums");
  }
  if (problem_.empty() && *n != *nHex) {
    Fail("its xbtoa End line gives two lengths (" + std::to_string(*n) + " and 0x" +
         std::string(w[4]) + ")");
  }
  // The encoder pads the last group with zero bytes.
  if (problem_.empty() && (data_.size() < *n || data_.size() - *n >= 4 || data_.size() % 4 != 0)) {
    Fail("its length is " + std::to_string(*n) + " bytes but its data decode to " +
         std::to_string(data_.size()));
  }
  // Checksums travel as the encoder's unsigned long: 32 bits on the machines that made them.
  const auto mismatch = [](std::uint64_t given, std::uint32_t got) {
    return (given & 0xFFFFFFFFu) != got;
  };
  if (problem_.empty()) {
    std::string wrong;
    if (mismatch(*e, sums_.eor))
      wrong += " E " + std::string(w[6]) + " (the data give " + Hex(sums_.eor) + ")";
    if (mismatch(*s, sums_.sum))
      wrong += " S " + std::string(w[8]) + " (the data give " + Hex(sums_.sum) + ")";
    if (mismatch(*r, sums_.rot))
      wrong += " R " + std::string(w[10]) + " (the data give " + Hex(sums_.rot) + ")";
    if (!wrong.empty()) Fail("its checksums do not match:" + wrong);
  }
  if (problem_.empty()) {
    // Padding is cut after the checksums are compared, because sums_ counted those bytes too.
    data_.resize(*n);
    blocks_.push_back({std::move(data_), {}});
  } else {
    blocks_.push_back({{}, std::move(problem_)});
  }
  data_ = std::string();
  problem_.clear();
}

// The first reason wins; later failures in the same block are mostly its consequences.
void BtoaReader::Fail(std::string why) {
  if (problem_.empty()) problem_ = std::move(why);
  data_ = std::string();  // no bytes of a failed block are kept
}

// Does nothing when no block is open, so a second call adds no second report.
void BtoaReader::Finish() {
  if (!open_) return;
  open_ = false;
  Fail("no xbtoa End line (its later parts are missing)");
  blocks_.push_back({{}, std::move(problem_)});
  problem_.clear();
}

std::vector<BtoaBlock> BtoaDecodeText(std::string_view text) {
  std::vector<BtoaBlock> out;
  BtoaReader reader(out);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    // A last line without a newline is still handed over; start then passes the end and the loop
    // stops.
    if (lf == std::string_view::npos) lf = text.size();
    reader.Line(text.substr(start, lf - start));
    start = lf + 1;
  }
  reader.Finish();
  return out;
}

// The last word that looks like a file name wins, and the result is empty when none does. The path
// goes first, then the punctuation around the name: "(C:\pics\cat.gif)," gives cat.gif, while
// "(1/3)" shrinks to 3 and drops out for want of a dot.
std::string FileNameFromSubject(std::string_view subject) {
  std::string best;
  for (std::string_view word : Words(subject)) {
    const std::size_t sep = word.find_last_of("/\\:");
    if (sep != std::string_view::npos) word.remove_prefix(sep + 1);
    const auto trim = [](char c) {
      return c == '"' || c == '\'' || c == '(' || c == ')' || c == '[' || c == ']' || c == '<' ||
             c == '>' || c == ',' || c == ';' || c == '!' || c == '?' || c == '.' || c == '`';
    };
    while (!word.empty() && trim(word.front())) word.remove_prefix(1);
    while (!word.empty() && trim(word.back())) word.remove_suffix(1);
    const std::size_t dot = word.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= word.size()) continue;
    bool letter = false, fit = true;
    for (const char c : word) {
      const auto u = static_cast<unsigned char>(c);
      letter = letter || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      fit = fit && u >= 33 && u != 127;
    }
    // Requiring a letter rules out numbers such as 1.5. Bytes above 127 pass as fit, but don't
    // count as letters.
    if (letter && fit) best.assign(word);
  }
  return best;
}

}  // namespace zorvik
