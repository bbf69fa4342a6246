// SPDX-License-Identifier: MIT
#include "mail/uudecode.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZORVIK_UU_SSSE3 1
#endif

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

constexpr std::size_t kStageSize = std::size_t{64} * 1024;
// Room one data line may use in the stage: 63 bytes, and what the wide stores write past it.
constexpr std::size_t kLineRoom = 63 + 16;

// Decodes groups of four characters into three bytes each; false when a character is outside
// the alphabet. Reads groups * 4 bytes at p and may write four bytes past groups * 3 at out.
bool DecodeGroupsScalar(const unsigned char* p, std::size_t groups, unsigned char* out) {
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
  return (bad & kBad) == 0;
}

#ifdef ZORVIK_UU_SSSE3
// Four groups: sixteen characters to twelve bytes (sixteen written); bad collects the
// characters outside the alphabet as non-zero bytes.
__attribute__((target("ssse3"))) inline void DecodeFourSsse3(const unsigned char* p,
                                                             unsigned char* out, __m128i* bad) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i v = _mm_sub_epi8(c, _mm_set1_epi8(0x20));
  *bad = _mm_or_si128(*bad, _mm_subs_epu8(v, _mm_set1_epi8(0x40)));  // below blank, above grave
  v = _mm_and_si128(v, _mm_set1_epi8(0x3F));
  const __m128i pairs = _mm_maddubs_epi16(v, _mm_set1_epi32(0x01400140));   // a*64+b, c*64+d
  const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));  // 24 bits a lane
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(quads, order));
}

// DecodeGroupsScalar, sixteen characters at a time.
__attribute__((target("ssse3"))) bool DecodeGroupsSsse3(const unsigned char* p, std::size_t groups,
                                                        unsigned char* out) {
  if (groups < 4) return DecodeGroupsScalar(p, groups, out);
  __m128i bad = _mm_setzero_si128();
  std::size_t g = 0;
  for (; g + 4 <= groups; g += 4) DecodeFourSsse3(p + g * 4, out + g * 3, &bad);
  if (g < groups) DecodeFourSsse3(p + (groups - 4) * 4, out + (groups - 4) * 3, &bad);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) == 0xFFFF;
}
#endif

// A large buffer filled front to back: large pages save most of its page faults. Only a
// hint; where the system has none, nothing changes.
void AskForLargePages(char* p, std::size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
  // Whole large pages only: the first boundary at or after p, the last at or before its end.
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
  const std::size_t lead = (kLarge - start % kLarge) % kLarge;
  if (lead >= size) return;
  const std::size_t whole = (size - lead) / kLarge * kLarge;
  if (whole > 0) ::madvise(p + lead, whole, MADV_HUGEPAGE);
#else
  (void)p;
  (void)size;
#endif
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// "end", perhaps with blanks after it.
bool IsEndLine(std::string_view line) {
  if (line.size() < 3 || line.compare(0, 3, "end") != 0) return false;
  for (std::size_t i = 3; i < line.size(); ++i) {
    if (!IsBlankOrTab(line[i])) return false;
  }
  return true;
}

// The zero-length line alone: one grave accent or blank, perhaps with blanks after it.
bool IsZeroLine(std::string_view line) {
  if (line.empty() || (line[0] != '`' && line[0] != ' ')) return false;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] != ' ') return false;
  }
  return true;
}

// A data line with about as many characters as its length asks for (a few blanks cut at its
// end, or a checksum character after it): text between the parts rarely looks like one.
bool IsWholeDataLine(std::string_view line) {
  if (line.empty()) return false;
  const std::uint8_t n = kValue[static_cast<unsigned char>(line[0])];
  if (n == kBad || n == 0) return false;
  const std::size_t need = (std::size_t{n} + 2) / 3 * 4;
  const std::size_t have = line.size() - 1;
  if (have + 3 < need || have > need + 2) return false;
  for (std::size_t i = 1; i <= std::min(have, need); ++i) {
    if (kValue[static_cast<unsigned char>(line[i])] == kBad) return false;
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
  // Blanks a mailer left at the end of the line are no part of the name; those inside are.
  while (!name.empty() && IsBlankOrTab(name.back())) name.remove_suffix(1);
  if (!name.empty() && name.front() == '"') {
    name.remove_prefix(1);
    const auto q = name.find('"');
    if (q != std::string_view::npos) name = name.substr(0, q);
  }
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

bool UUWideDecoding() {
#ifdef ZORVIK_UU_SSSE3
  return __builtin_cpu_supports("ssse3");
#else
  return false;
#endif
}

bool UUDecodeGroups(const unsigned char* p, std::size_t groups, unsigned char* out, bool wide) {
#ifdef ZORVIK_UU_SSSE3
  if (wide && __builtin_cpu_supports("ssse3")) return DecodeGroupsSsse3(p, groups, out);
#else
  (void)wide;
#endif
  return DecodeGroupsScalar(p, groups, out);
}

namespace {

// Each complete block becomes an attachment in memory.
class AttachmentSink final : public UUSink {
 public:
  explicit AttachmentSink(std::vector<Attachment>& attachments) : attachments_(attachments) {}

  void begin(const std::string& name, std::size_t sizeHint) override {
    current_ = Attachment{name, {}};
    hint_ = sizeHint;
  }
  void write(const char* data, std::size_t size) override {
    std::string& d = current_.data;
    if (d.empty() && size < kStageSize - kLineRoom) {
      d.assign(data, size);  // a block smaller than the stage: exactly its size
      return;
    }
    if (d.empty() && d.capacity() < hint_) {
      // The room is taken once, and pages not written stay unused.
      try {
        d.reserve(hint_);
        AskForLargePages(d.data(), d.capacity());
      } catch (const std::bad_alloc&) {
        // Grow as needed instead.
      }
    }
    d.append(data, size);
  }
  void complete() override {
    std::string& d = current_.data;
    if (d.capacity() > 2 * d.size() + kStageSize) d.shrink_to_fit();
    attachments_.push_back(std::move(current_));
    current_ = Attachment{};
  }
  void abandon() override { current_ = Attachment{}; }

 private:
  std::vector<Attachment>& attachments_;
  Attachment current_;
  std::size_t hint_ = 0;
};

}  // namespace

UUBlockReader::UUBlockReader(std::vector<Attachment>& attachments, std::string* text,
                             std::vector<std::string>* incomplete)
    : own_(std::make_unique<AttachmentSink>(attachments)),
      sink_(*own_),
      text_(text),
      incomplete_(incomplete),
      wide_(UUWideDecoding()) {}

UUBlockReader::UUBlockReader(UUSink& sink, std::string* text, std::vector<std::string>* incomplete)
    : sink_(sink), text_(text), incomplete_(incomplete), wide_(UUWideDecoding()) {}

UUBlockReader::~UUBlockReader() = default;

void UUBlockReader::Line(std::string_view line, std::size_t bytesAfter) {
  switch (state_) {
    case State::kText:
      Text(line, bytesAfter);
      return;
    case State::kHeld:
      Held(line, bytesAfter);
      return;
    case State::kAfterZero:
      if (IsEndLine(line)) {
        Complete();
      } else if (resume_) {
        // Carried on at what looked like the zero-length line, but no "end" follows: it was
        // text of the next part, and the block waits on.
        state_ = State::kHeld;
        Held(line, bytesAfter);
      } else {
        Hold(line, bytesAfter);
      }
      return;
    case State::kAfterEmpty:
      if (IsEndLine(line)) {
        Complete();
        return;
      }
      if (!IsWholeDataLine(line) && !IsZeroLine(line)) {
        Hold(line, bytesAfter);
        return;
      }
      state_ = State::kData;  // the empty line was a blank put in
      break;
    case State::kData:
      break;
  }
  if (line.empty()) {  // the zero-length line with its blank cut off, or a blank put in
    state_ = State::kAfterEmpty;
    return;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const std::uint8_t n = kValue[p[0]];
  if (n == kBad) {
    if (IsEndLine(line)) {
      Complete();
    } else {
      Hold(line, bytesAfter);
    }
    return;
  }
  if (n == 0) {
    state_ = State::kAfterZero;
    return;
  }
  if (staged_ + kLineRoom > stage_.size()) Flush();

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
  if (!UUDecodeGroups(p, groups, out, wide_)) {
    Hold(line, bytesAfter);
    return;
  }
  staged_ += n;
  lastLine_ = n;
  if (firstLine_ == 0) firstLine_ = n;
}

std::size_t UUBlockReader::StandardLines(const char* p, const char* end) {
  if (state_ != State::kData) return 0;
  const char* q = p;
  while (end - q >= 62 && q[0] == 'M') {
    std::size_t length;
    if (q[61] == '\n') {
      length = 62;
    } else if (q[61] == '\r' && end - q >= 63 && q[62] == '\n') {
      length = 63;
    } else {
      break;
    }
    if (staged_ + kLineRoom > stage_.size()) Flush();
    auto* out = reinterpret_cast<unsigned char*>(stage_.data() + staged_);
    if (!UUDecodeGroups(reinterpret_cast<const unsigned char*>(q + 1), 15, out, wide_)) break;
    staged_ += 45;
    lastLine_ = 45;
    if (firstLine_ == 0) firstLine_ = 45;
    q += length;
  }
  return static_cast<std::size_t>(q - p);
}

void UUBlockReader::NextPart() {
  if (state_ == State::kText) return;
  // After the zero-length line only "end" is still missing; otherwise more data.
  heldAfterZero_ = state_ == State::kAfterZero || (state_ == State::kHeld && heldAfterZero_);
  state_ = State::kHeld;
  resume_ = true;
}

void UUBlockReader::Finish() {
  if (state_ != State::kText) Abandon();
}

void UUBlockReader::Hold(std::string_view line, std::size_t bytesAfter) {
  heldAfterZero_ = state_ == State::kAfterZero;
  state_ = State::kHeld;
  resume_ = false;
  Text(line, bytesAfter);
}

void UUBlockReader::Held(std::string_view line, std::size_t bytesAfter) {
  if (resume_ && IsEndLine(line)) {
    Complete();
    return;
  }
  if (IsWholeDataLine(line)) {
    if (resume_ && !heldAfterZero_) {
      // A short line before the text that held the block was that text's first line ("-- "
      // reads as data); every line is written to the stage after a flush, so it is there.
      if (lastLine_ < firstLine_ && staged_ >= lastLine_) staged_ -= lastLine_;
      lastLine_ = firstLine_;
      state_ = State::kData;
      resume_ = false;
      Line(line, bytesAfter);
      return;
    }
    // Data after the line that broke the block in the same part (a line is missing from the
    // middle), or after the zero-length line: no later part may finish it.
    Abandon();
  } else if (resume_ && !heldAfterZero_ && IsZeroLine(line)) {
    state_ = State::kAfterZero;  // still held, should no "end" follow
    return;
  }
  Text(line, bytesAfter);
}

void UUBlockReader::Text(std::string_view line, std::size_t bytesAfter) {
  if (line.size() > 6 && line[0] == 'b') {
    if (auto name = UUBeginLineName(line)) {
      if (state_ != State::kText) Abandon();
      Begin(std::move(*name), bytesAfter);
      return;
    }
  }
  if (text_) {
    std::string& text = *text_;
    const std::size_t need = text.size() + line.size() + 2;
    if (need > text.capacity()) {
      // Twice the room, but no more than the rest of the input can fill (a byte of it gives
      // two at most, as a line end turns into CR LF): the text ends with little room to
      // spare, and no copy is made to trim it.
      std::string bigger;
      bigger.reserve(std::max(need, std::min(2 * text.capacity(), need + 2 * bytesAfter)));
      bigger.append(text);
      text.swap(bigger);
    }
    text.append(line);
    text.append("\r\n");
  }
}

void UUBlockReader::Begin(std::string name, std::size_t bytesAfter) {
  name_ = std::move(name);
  staged_ = 0;
  firstLine_ = lastLine_ = 0;
  if (stage_.size() < kStageSize) stage_.resize(kStageSize);
  state_ = State::kData;
  // Four characters give three bytes, so the rest of the input bounds the block's size.
  sink_.begin(name_, bytesAfter / 4 * 3 + kStageSize);
}

void UUBlockReader::Flush() {
  if (staged_ == 0) return;
  const std::size_t n = staged_;
  staged_ = 0;
  sink_.write(stage_.data(), n);
}

void UUBlockReader::Complete() {
  state_ = State::kText;
  resume_ = false;
  Flush();
  name_.clear();
  sink_.complete();
}

void UUBlockReader::Abandon() {
  if (incomplete_) incomplete_->push_back(std::move(name_));
  name_.clear();
  staged_ = 0;
  state_ = State::kText;
  resume_ = false;
  sink_.abandon();
}

const char* FindMailLineBreak(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    if (m != 0) return p + __builtin_ctz(static_cast<unsigned>(m));
    p += 16;
  }
#endif
  while (p < end && *p != '\n' && *p != '\r') ++p;
  return p;
}

std::vector<Attachment> UUDecodeText(std::string_view text, std::vector<std::string>* incomplete) {
  std::vector<Attachment> out;
  UUBlockReader reader(out, nullptr, incomplete);
  ForEachMailLine(text, true, 0,
                  [&](std::string_view line, std::size_t after) { reader.Line(line, after); });
  reader.Finish();
  return out;
}

}  // namespace zorvik
