// SPDX-License-Identifier: MIT
#include "text/base64.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zorvik {

std::string EncodeBase64(std::string_view bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

namespace {

// The value of each alphabet character; kBlank for what is passed over, kPad for "=", kOther
// for the rest.
constexpr std::int8_t kOther = -1, kBlank = -2, kPad = -3;
constexpr auto kValues = [] {
  std::array<std::int8_t, 256> t{};
  t.fill(kOther);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i)
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  for (const char c : {' ', '\t', '\r', '\n'}) t[static_cast<unsigned char>(c)] = kBlank;
  t['='] = kPad;
  return t;
}();

int Value(char c) { return kValues[static_cast<unsigned char>(c)]; }

// A kernel's Block decodes kWidth characters from in to kWidth / 4 * 3 bytes at out, writing
// up to kSlack bytes past them, when they are all of the alphabet; else it writes nothing and
// gives the characters outside the alphabet, one bit each.
constexpr std::size_t kSlack = 32;

// Whole quanta of alphabet characters from p, by blocks: the blocks that fit, then, where the
// run ends short of a block (a line end), one block more that ends with the run's last whole
// quantum and so overlaps the one before it. Blanks after a run that ends with a whole quantum
// change nothing, so the blocks go on past them. MIME lines come alike: once a run has ended
// so, the next is taken to be as long, and its blocks, the overlapping one too, are placed
// without looking for its end first (a wrong guess costs only the blocks tried). Gives where
// it stopped; a run shorter than a block, and the rest, are left to the scalar decoder.
// Inlined into a function of the kernel's instruction set, so that its blocks are inlined too.
template <class K>
[[gnu::always_inline]] inline const char* RunOf(const char* p, const char* end, char*& o) {
  constexpr std::size_t w = K::kWidth;
  std::size_t line = 0;  // the last run's length, a multiple of 4 and at least w; 0: none
  for (;;) {
    std::size_t at = 0;
    if (line != 0 && static_cast<std::size_t>(end - p) >= line) {
      while (at + w <= line && K::Block(p + at, o + at / 4 * 3) == 0) at += w;
      if (at + w <= line || (at != line && K::Block(p + line - w, o + (line - w) / 4 * 3) != 0))
        at = 0;  // not a whole line: found the usual way
      else
        at = line;
    }
    if (at == 0) {
      std::uint32_t bad = 0;
      while (static_cast<std::size_t>(end - p) - at >= w) {
        bad = K::Block(p + at, o + at / 4 * 3);
        if (bad != 0) break;
        at += w;
      }
      if (at == 0) return p;
      // With no character outside the alphabet seen, the run may go on to the end.
      const std::size_t run = bad != 0 ? static_cast<std::size_t>(__builtin_ctz(bad))
                                       : static_cast<std::size_t>(end - p) - at;
      const std::size_t whole = run / 4 * 4;
      if (whole == 0 || K::Block(p + at + whole - w, o + (at + whole - w) / 4 * 3) != 0) {
        o += at / 4 * 3;
        return p + at;
      }
      at += whole;
      if (whole != run) {
        o += at / 4 * 3;
        return p + at;
      }
    }
    p += at;
    o += at / 4 * 3;
    const char* next = p;
    while (next != end && Value(*next) == kBlank) ++next;
    if (next == end || Value(*next) < 0) return next;
    // A run that goes on past the guess is no line to go by.
    line = next == p ? 0 : at;
    p = next;
  }
}

// Plain C++ for processors without a kernel of their own: for each place in a quantum, the
// characters' values already moved to their bits, so that four lookups or'ed make the three
// bytes; the top bit marks a character outside the alphabet.
constexpr std::uint32_t kOutside = 0x80000000u;
constexpr auto kPlaced = [] {
  std::array<std::array<std::uint32_t, 256>, 4> t{};
  for (std::size_t place = 0; place < 4; ++place) {
    for (std::size_t c = 0; c < 256; ++c) {
      const std::int8_t v = kValues[c];
      t[place][c] = v < 0 ? kOutside : static_cast<std::uint32_t>(v) << (18 - 6 * place);
    }
  }
  return t;
}();

struct Portable {
  static constexpr std::size_t kWidth = 8;
  static std::uint32_t Quantum(const char* in) {
    const auto at = [in](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    return kPlaced[0][at(0)] | kPlaced[1][at(1)] | kPlaced[2][at(2)] | kPlaced[3][at(3)];
  }
  static std::uint32_t Block(const char* in, char* out) {
    const std::uint32_t first = Quantum(in), second = Quantum(in + 4);
    if (((first | second) & kOutside) != 0) {
      std::uint32_t bad = 0;
      for (std::size_t i = 0; i < kWidth; ++i)
        bad |= static_cast<std::uint32_t>(Value(in[i]) < 0) << i;
      return bad;
    }
    for (const std::uint32_t bits : {first, second}) {
      out[0] = static_cast<char>(bits >> 16);
      out[1] = static_cast<char>(bits >> 8);
      out[2] = static_cast<char>(bits);
      out += 3;
    }
    return 0;
  }
};

const char* RunPortable(const char* p, const char* end, char*& o) {
  return RunOf<Portable>(p, end, o);
}

#if defined(__x86_64__) || defined(__i386__)

// The characters of c from lo to hi.
__attribute__((target("sse2"))) inline __m128i In16(__m128i c, char lo, char hi) {
  return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(lo - 1))),
                       _mm_cmplt_epi8(c, _mm_set1_epi8(static_cast<char>(hi + 1))));
}

// The six-bit values of sixteen characters, and a mask of those outside the alphabet. Signed
// compares leave bytes from 0x80 outside every range.
__attribute__((target("sse2"))) inline __m128i Values16(__m128i c, std::uint32_t* bad) {
  const __m128i upper = In16(c, 'A', 'Z'), lower = In16(c, 'a', 'z'), digit = In16(c, '0', '9');
  const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+'));
  const __m128i slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
  const __m128i valid =
      _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(_mm_or_si128(digit, plus), slash));
  *bad = ~static_cast<std::uint32_t>(_mm_movemask_epi8(valid)) & 0xFFFFu;
  __m128i shift = _mm_and_si128(upper, _mm_set1_epi8(-'A'));
  shift = _mm_or_si128(shift, _mm_and_si128(lower, _mm_set1_epi8(26 - 'a')));
  shift = _mm_or_si128(shift, _mm_and_si128(digit, _mm_set1_epi8(52 - '0')));
  shift = _mm_or_si128(shift, _mm_and_si128(plus, _mm_set1_epi8(62 - '+')));
  shift = _mm_or_si128(shift, _mm_and_si128(slash, _mm_set1_epi8(63 - '/')));
  return _mm_add_epi8(c, shift);
}

struct Sse2 {
  static constexpr std::size_t kWidth = 16;
  __attribute__((target("sse2"))) static std::uint32_t Block(const char* in, char* out) {
    std::uint32_t bad = 0;
    const __m128i v = Values16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), &bad);
    if (bad != 0) return bad;
    // Each group of four values as the 24 bits of a 32-bit lane, first byte highest: the
    // first value of a pair six bits up, then the first pair of a lane twelve bits up.
    const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0xFF)), 6),
                                       _mm_srli_epi16(v, 8));
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes),
                    _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000)));
    // No byte shuffle in SSE2: each lane turned round, its three bytes stored with one more.
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint32_t bytes = __builtin_bswap32(lanes[i] << 8);
      std::memcpy(out + 3 * i, &bytes, 4);
    }
    return 0;
  }
};

// With a byte shuffle, tables by the nibbles: a character is of the alphabet when the rows
// of its low nibble and of its high one share a bit (1: "+" and "/", 2: digits, 4: A-O and
// a-o, 8: P-Z and p-z), and its high nibble (moved to 1 for "/") picks what turns it into
// its value. Bytes from 0x80 have high nibbles with no row.
constexpr char kLowRows[16] = {10, 14, 14, 14, 14, 14, 14, 14, 14, 14, 12, 5, 4, 4, 4, 5};
constexpr char kHighRows[16] = {0, 0, 1, 2, 4, 8, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr char kShifts[16] = {0, 63 - '/', 62 - '+', 52 - '0', -'A', -'A', 26 - 'a', 26 - 'a',
                              0, 0,        0,        0,        0,    0,    0,        0};

__attribute__((target("ssse3"))) inline __m128i Values16ByNibbles(__m128i c, std::uint32_t* bad) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(c, 4), nibble);
  const __m128i rows = _mm_and_si128(
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kLowRows)),
                       _mm_and_si128(c, nibble)),
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kHighRows)), high));
  *bad = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(rows, _mm_setzero_si128())));
  const __m128i pick = _mm_add_epi8(high, _mm_cmpeq_epi8(c, _mm_set1_epi8('/')));
  return _mm_add_epi8(
      c, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kShifts)), pick));
}

struct Ssse3 {
  static constexpr std::size_t kWidth = 16;
  __attribute__((target("ssse3"))) static std::uint32_t Block(const char* in, char* out) {
    std::uint32_t bad = 0;
    const __m128i v =
        Values16ByNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), &bad);
    if (bad != 0) return bad;
    const __m128i pairs = _mm_maddubs_epi16(v, _mm_set1_epi32(0x01400140));
    const __m128i lanes = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes = _mm_shuffle_epi8(
        lanes, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    return 0;
  }
};

// The sixteen bytes of t in each half.
__attribute__((target("avx2"))) inline __m256i Halves(const char (&t)[16]) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

struct Avx2 {
  static constexpr std::size_t kWidth = 32;
  __attribute__((target("avx2"))) static std::uint32_t Block(const char* in, char* out) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), nibble);
    const __m256i rows =
        _mm256_and_si256(_mm256_shuffle_epi8(Halves(kLowRows), _mm256_and_si256(c, nibble)),
                         _mm256_shuffle_epi8(Halves(kHighRows), high));
    const auto bad = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(rows, _mm256_setzero_si256())));
    if (bad != 0) return bad;
    const __m256i pick = _mm256_add_epi8(high, _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/')));
    const __m256i v = _mm256_add_epi8(c, _mm256_shuffle_epi8(Halves(kShifts), pick));
    const __m256i pairs = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x01400140));
    const __m256i lanes = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    // Twelve bytes at the foot of each half, then the halves' together.
    const __m256i halves = _mm256_shuffle_epi8(
        lanes, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6,
                                5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    const __m256i bytes =
        _mm256_permutevar8x32_epi32(halves, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    return 0;
  }
};

__attribute__((target("sse2"))) const char* RunSse2(const char* p, const char* end, char*& o) {
  return RunOf<Sse2>(p, end, o);
}
__attribute__((target("ssse3"))) const char* RunSsse3(const char* p, const char* end, char*& o) {
  return RunOf<Ssse3>(p, end, o);
}
__attribute__((target("avx2"))) const char* RunAvx2(const char* p, const char* end, char*& o) {
  return RunOf<Avx2>(p, end, o);
}

#endif

using RunFn = const char* (*)(const char* p, const char* end, char*& o);

RunFn RunOfKernel(Base64Kernel kernel) {
  if (kernel == Base64Kernel::kPortable) return RunPortable;
#if defined(__x86_64__) || defined(__i386__)
  switch (kernel) {
    case Base64Kernel::kSse2:
      return RunSse2;
    case Base64Kernel::kSsse3:
      return RunSsse3;
    case Base64Kernel::kAvx2:
      return RunAvx2;
    case Base64Kernel::kScalar:
    case Base64Kernel::kPortable:
      break;
  }
#else
  (void)kernel;
#endif
  return nullptr;
}

}  // namespace

bool Base64KernelRuns(Base64Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  switch (kernel) {
    case Base64Kernel::kScalar:
    case Base64Kernel::kPortable:
      return true;
    case Base64Kernel::kSse2:
      return __builtin_cpu_supports("sse2");
    case Base64Kernel::kSsse3:
      return __builtin_cpu_supports("ssse3");
    case Base64Kernel::kAvx2:
      return __builtin_cpu_supports("avx2");
  }
  return false;
#else
  return kernel == Base64Kernel::kScalar || kernel == Base64Kernel::kPortable;
#endif
}

Base64Kernel FastestBase64Kernel() {
  for (const Base64Kernel k : {Base64Kernel::kAvx2, Base64Kernel::kSsse3, Base64Kernel::kSse2})
    if (Base64KernelRuns(k)) return k;
  return Base64Kernel::kPortable;
}

Base64Decoder::Base64Decoder(Base64Kernel kernel)
    : kernel_(Base64KernelRuns(kernel) ? kernel : Base64Kernel::kScalar) {}

// Characters one by one from p until the blocks can take over again: past a character outside
// the alphabet with one of the alphabet next, or at the end of a quantum begun before p.
const char* Base64Decoder::Scalar(const char* p, const char* end, char*& o) {
  const bool begun = have_ != 0;
  while (p != end) {
    const int v = Value(*p++);
    if (v >= 0) {
      if (pads_ > 0) {
        Fail();  // data after "="
        return end;
      }
      bits_ = bits_ << 6 | static_cast<std::uint32_t>(v);
      if (++have_ == 4) {
        o[0] = static_cast<char>(bits_ >> 16);
        o[1] = static_cast<char>(bits_ >> 8);
        o[2] = static_cast<char>(bits_);
        o += 3;
        bits_ = 0;
        have_ = 0;
        if (begun) break;
      }
      continue;
    }
    if (v == kPad) {
      // A quantum ends after two or three characters, and "=" fills it to four, no further.
      if (have_ < 2 || have_ + pads_ == 4) {
        Fail();
        return end;
      }
      ++pads_;
    } else if (v == kOther) {
      Fail();
      return end;
    }
    if (p != end && Value(*p) >= 0) break;
  }
  return p;
}

bool Base64Decoder::feed(std::string_view text, std::string& out) {
  if (failed_) return false;
  // In pieces, so that the room made for the bytes is still in the cache when they come.
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  const std::size_t start = out.size();
  out.reserve(start + (text.size() + 3) / 4 * 3 + kSlack);
  const RunFn run = RunOfKernel(kernel_);
  std::size_t at = 0;
  while (at < text.size() && !failed_) {
    const std::string_view piece = text.substr(at, kPiece);
    at += piece.size();
    const std::size_t size = out.size();
    out.resize(size + (piece.size() + 3) / 4 * 3 + kSlack);
    char* o = out.data() + size;
    const char* p = piece.data();
    const char* end = p + piece.size();
    while (p != end) {
      if (run != nullptr && have_ == 0 && pads_ == 0) p = run(p, end, o);
      if (p != end) p = Scalar(p, end, o);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
  }
  return !failed_;
}

bool Base64Decoder::finish(std::string& out) {
  const bool ok = !failed_ && have_ != 1 && (pads_ == 0 || have_ + pads_ == 4);
  if (ok && have_ == 2) out.push_back(static_cast<char>(bits_ >> 4));
  if (ok && have_ == 3) {
    out.push_back(static_cast<char>(bits_ >> 10));
    out.push_back(static_cast<char>(bits_ >> 2));
  }
  *this = Base64Decoder(kernel_);
  return ok;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;  // feed makes the room (a reserve here would only make it grow twice)
  Base64Decoder decoder;
  if (!decoder.feed(text, out) || !decoder.finish(out)) return std::nullopt;
  return out;
}

}  // namespace zorvik
