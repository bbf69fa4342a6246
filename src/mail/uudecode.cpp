// SPDX-License-Identifier: MIT
#include "mail/uudecode.h"

#include <array>
#include <cstdint>
#include <new>
#include <utility>

namespace zorvik {

namespace {

constexpr std::uint8_t kBad = 0x80;

// Six-bit value of each byte: blank to grave accent (so both blank and grave are zero);
// kBad for everything else.
constexpr std::array<std::uint8_t, 256> MakeTable() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[static_cast<std::size_t>(c)] =
        (c >= 0x20 && c <= 0x60) ? static_cast<std::uint8_t>((c - 0x20) & 0x3F) : kBad;
  }
  return t;
}
constexpr std::array<std::uint8_t, 256> kValue = MakeTable();

constexpr std::size_t kStageSize = 64 * 1024;
constexpr std::size_t kLongestLine = 63;  // bytes one data line can give

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// "end", perhaps with blanks after it.
bool IsEndLine(std::string_view line) {
  if (line.size() < 3 || line.compare(0, 3, "end") != 0) return false;
  for (std::size_t i = 3; i < line.size(); ++i) {
    if (!IsBlankOrTab(line[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> UUBeginLineName(std::string_view line) {
  constexpr std::string_view kBegin = "begin ";
  if (line.size() <= kBegin.size() || line.compare(0, kBegin.size(), kBegin) != 0) {
    return std::nullopt;
  }
  std::size_t i = kBegin.size();
  const std::size_t digits = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '7') ++i;
  if (i == digits || i >= line.size() || line[i] != ' ') return std::nullopt;
  ++i;
  std::string_view name = line.substr(i);
  if (!name.empty() && name.front() == '"') {
    name.remove_prefix(1);
    const auto q = name.find('"');
    if (q != std::string_view::npos) {
      name = name.substr(0, q);
    } else {
      while (!name.empty() && IsBlankOrTab(name.back())) name.remove_suffix(1);
    }
  } else {
    const auto b = name.find(' ');
    if (b != std::string_view::npos) name = name.substr(0, b);
  }
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

UUBlockReader::UUBlockReader(std::vector<Attachment>& attachments,
                             std::vector<std::string>* textLines)
    : attachments_(attachments), textLines_(textLines) {}

void UUBlockReader::Line(std::string_view line, std::size_t bytesAfter) {
  if (state_ == State::kText) {
    Text(line, bytesAfter);
    return;
  }
  if (state_ == State::kAfterData) {
    // The "end" after a zero-length line belongs to the block.
    state_ = State::kText;
    if (!IsEndLine(line)) Text(line, bytesAfter);
    return;
  }
  if (line.empty()) {  // the zero-length line with its blank cut off
    Complete();
    state_ = State::kAfterData;
    return;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const std::uint8_t n = kValue[p[0]];
  if (n == kBad) {
    if (IsEndLine(line)) {
      Complete();
      state_ = State::kText;
    } else {
      Drop();
      Text(line, bytesAfter);
    }
    return;
  }
  if (n == 0) {
    Complete();
    state_ = State::kAfterData;
    return;
  }
  if (staged_ + kLongestLine > stage_.size()) Flush();

  const std::size_t groups = (n + 2u) / 3u;
  const std::size_t need = groups * 4;
  ++p;
  unsigned char padded[4 * 21];
  if (line.size() - 1 < need) {  // cut trailing blanks, or a short line: the rest is zero
    std::memset(padded, ' ', need);
    std::memcpy(padded, p, line.size() - 1);
    p = padded;
  }
  auto* out = reinterpret_cast<unsigned char*>(stage_.data() + staged_);
  unsigned bad = 0;
  for (std::size_t g = 0; g < groups; ++g, p += 4, out += 3) {
    const unsigned a = kValue[p[0]];
    const unsigned b = kValue[p[1]];
    const unsigned c = kValue[p[2]];
    const unsigned d = kValue[p[3]];
    bad |= a | b | c | d;
    out[0] = static_cast<unsigned char>(a << 2 | b >> 4);
    out[1] = static_cast<unsigned char>(b << 4 | c >> 2);
    out[2] = static_cast<unsigned char>(c << 6 | d);
  }
  if (bad & kBad) {
    Drop();
    Text(line, bytesAfter);
    return;
  }
  staged_ += n;
}

void UUBlockReader::Finish() {
  if (state_ == State::kData) Drop();
  state_ = State::kText;
}

void UUBlockReader::Text(std::string_view line, std::size_t bytesAfter) {
  if (line.size() > 6 && line[0] == 'b') {
    if (auto name = UUBeginLineName(line)) {
      Begin(std::move(*name), bytesAfter);
      return;
    }
  }
  if (textLines_) textLines_->emplace_back(line);
}

void UUBlockReader::Begin(std::string name, std::size_t bytesAfter) {
  current_ = Attachment{std::move(name), {}};
  // Four characters give three bytes, so the rest of the input bounds the block's size.
  hint_ = bytesAfter / 4 * 3 + kStageSize;
  staged_ = 0;
  if (stage_.size() < kStageSize) stage_.resize(kStageSize);
  state_ = State::kData;
}

void UUBlockReader::Flush() {
  if (staged_ == 0) return;
  std::string& data = current_.data;
  if (data.capacity() == 0 && hint_ > staged_) {
    // Only blocks larger than the stage get here; the room is taken once, and pages not
    // written stay unused.
    try {
      data.reserve(hint_);
    } catch (const std::bad_alloc&) {
      // Grow as needed instead.
    }
  }
  data.append(stage_.data(), staged_);
  staged_ = 0;
}

void UUBlockReader::Complete() {
  Flush();
  std::string& data = current_.data;
  if (data.capacity() > 2 * data.size() + kStageSize) data.shrink_to_fit();
  attachments_.push_back(std::move(current_));
  current_ = Attachment{};
}

void UUBlockReader::Drop() {
  current_ = Attachment{};
  staged_ = 0;
  state_ = State::kText;
}

std::vector<Attachment> UUDecodeText(std::string_view text) {
  std::vector<Attachment> out;
  UUBlockReader reader(out, nullptr);
  ForEachMailLine(text, true, 0,
                  [&](std::string_view line, std::size_t after) { reader.Line(line, after); });
  reader.Finish();
  return out;
}

}  // namespace zorvik
