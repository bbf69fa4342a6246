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

// A kernel decodes blocks of width alphabet characters, whole quanta, to width / 4 * 3 bytes,
// and may write up to kSlack bytes past them.
constexpr std::size_t kSlack = 32;

struct Stop {
  std::size_t blocks;  // decoded
  std::uint32_t bad;   // the characters outside the alphabet in the block after them, one bit
                       // each; 0 when the blocks ran out first
};

struct Kernel {
  std::size_t width;
  // Up to most blocks from in, as far as they hold only alphabet characters.
  Stop (*blocks)(const char* in, std::size_t most, char* out);
  // One block, written only when it holds only alphabet characters.
  bool (*one)(const char* in, char* out);
};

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

// Each group of four values as the 24 bits of a 32-bit lane, first byte highest. Words first:
// the first value of a pair six bits up; then pairs of words, the first twelve bits up.
__attribute__((target("sse2"))) inline __m128i Lanes16Sse2(__m128i v) {
  const __m128i pairs =
      _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0xFF)), 6), _mm_srli_epi16(v, 8));
  return _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
}

__attribute__((target("sse2"))) inline bool BlockSse2(const char* in, char* out) {
  std::uint32_t bad = 0;
  const __m128i v = Values16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), &bad);
  if (bad != 0) return false;
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), Lanes16Sse2(v));
  // No byte shuffle in SSE2: each lane turned round, its three bytes stored with one more.
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t bytes = __builtin_bswap32(lanes[i] << 8);
    std::memcpy(out + 3 * i, &bytes, 4);
  }
  return true;
}

__attribute__((target("sse2"))) Stop BlocksSse2(const char* in, std::size_t most, char* out) {
  for (std::size_t n = 0; n < most; ++n, in += 16, out += 12) {
    if (!BlockSse2(in, out)) {
      std::uint32_t bad = 0;
      Values16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), &bad);
      return {n, bad};
    }
  }
  return {most, 0};
}

__attribute__((target("sse2"))) bool OneSse2(const char* in, char* out) {
  return BlockSse2(in, out);
}

__attribute__((target("ssse3"))) inline std::uint32_t BlockSsse3(const char* in, char* out) {
  std::uint32_t bad = 0;
  const __m128i v = Values16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), &bad);
  if (bad != 0) return bad;
  const __m128i pairs = _mm_maddubs_epi16(v, _mm_set1_epi32(0x01400140));
  const __m128i lanes = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
  const __m128i bytes = _mm_shuffle_epi8(
      lanes, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  return 0;
}

__attribute__((target("ssse3"))) Stop BlocksSsse3(const char* in, std::size_t most, char* out) {
  for (std::size_t n = 0; n < most; ++n, in += 16, out += 12) {
    if (const std::uint32_t bad = BlockSsse3(in, out); bad != 0) return {n, bad};
  }
  return {most, 0};
}

__attribute__((target("ssse3"))) bool OneSsse3(const char* in, char* out) {
  return BlockSsse3(in, out) == 0;
}

__attribute__((target("avx2"))) inline __m256i In32(__m256i c, char lo, char hi) {
  return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(static_cast<char>(lo - 1))),
                          _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(hi + 1)), c));
}

__attribute__((target("avx2"))) inline std::uint32_t BlockAvx2(const char* in, char* out) {
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i upper = In32(c, 'A', 'Z'), lower = In32(c, 'a', 'z'), digit = In32(c, '0', '9');
  const __m256i plus = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('+'));
  const __m256i slash = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/'));
  const __m256i valid = _mm256_or_si256(_mm256_or_si256(upper, lower),
                                        _mm256_or_si256(_mm256_or_si256(digit, plus), slash));
  const std::uint32_t bad = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(valid));
  if (bad != 0) return bad;
  __m256i shift = _mm256_and_si256(upper, _mm256_set1_epi8(-'A'));
  shift = _mm256_or_si256(shift, _mm256_and_si256(lower, _mm256_set1_epi8(26 - 'a')));
  shift = _mm256_or_si256(shift, _mm256_and_si256(digit, _mm256_set1_epi8(52 - '0')));
  shift = _mm256_or_si256(shift, _mm256_and_si256(plus, _mm256_set1_epi8(62 - '+')));
  shift = _mm256_or_si256(shift, _mm256_and_si256(slash, _mm256_set1_epi8(63 - '/')));
  const __m256i v = _mm256_add_epi8(c, shift);
  const __m256i pairs = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x01400140));
  const __m256i lanes = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  // Twelve bytes at the foot of each half, then the halves' together.
  const __m256i halves = _mm256_shuffle_epi8(
      lanes, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5,
                              4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  const __m256i bytes =
      _mm256_permutevar8x32_epi32(halves, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
  return 0;
}

__attribute__((target("avx2"))) Stop BlocksAvx2(const char* in, std::size_t most, char* out) {
  for (std::size_t n = 0; n < most; ++n, in += 32, out += 24) {
    if (const std::uint32_t bad = BlockAvx2(in, out); bad != 0) return {n, bad};
  }
  return {most, 0};
}

__attribute__((target("avx2"))) bool OneAvx2(const char* in, char* out) {
  return BlockAvx2(in, out) == 0;
}

constexpr Kernel kSse2{16, BlocksSse2, OneSse2};
constexpr Kernel kSsse3{16, BlocksSsse3, OneSsse3};
constexpr Kernel kAvx2{32, BlocksAvx2, OneAvx2};

#endif

const Kernel* KernelOf(Base64Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  switch (kernel) {
    case Base64Kernel::kSse2:
      return &kSse2;
    case Base64Kernel::kSsse3:
      return &kSsse3;
    case Base64Kernel::kAvx2:
      return &kAvx2;
    case Base64Kernel::kScalar:
      break;
  }
#else
  (void)kernel;
#endif
  return nullptr;
}

// Whole quanta of alphabet characters from p, by blocks: the blocks that fit, then, where the
// run ends short of a block (a line end), one block more that ends with the run's last whole
// quantum and so overlaps the block before it. Gives where it stopped; a run shorter than a
// block is left to the scalar decoder.
const char* Run(const Kernel& k, const char* p, const char* end, char*& o) {
  const std::size_t w = k.width;
  const Stop stop = k.blocks(p, static_cast<std::size_t>(end - p) / w, o);
  if (stop.blocks == 0) return p;
  p += stop.blocks * w;
  o += stop.blocks * w / 4 * 3;
  // With no character outside the alphabet seen, the run may go on to the end.
  const std::size_t run = stop.bad != 0 ? static_cast<std::size_t>(__builtin_ctz(stop.bad))
                                        : static_cast<std::size_t>(end - p);
  const std::size_t whole = run / 4 * 4;
  if (whole > 0 && k.one(p + whole - w, o - (w - whole) / 4 * 3)) {
    p += whole;
    o += whole / 4 * 3;
  }
  return p;
}

}  // namespace

bool Base64KernelRuns(Base64Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  switch (kernel) {
    case Base64Kernel::kScalar:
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
  return kernel == Base64Kernel::kScalar;
#endif
}

Base64Kernel FastestBase64Kernel() {
  for (const Base64Kernel k : {Base64Kernel::kAvx2, Base64Kernel::kSsse3, Base64Kernel::kSse2})
    if (Base64KernelRuns(k)) return k;
  return Base64Kernel::kScalar;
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
  const Kernel* kernel = KernelOf(kernel_);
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
      if (kernel != nullptr && have_ == 0 && pads_ == 0) p = Run(*kernel, p, end, o);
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
  std::string out;
  out.reserve(text.size() / 4 * 3);
  Base64Decoder decoder;
  if (!decoder.feed(text, out) || !decoder.finish(out)) return std::nullopt;
  return out;
}

}  // namespace zorvik
