// SPDX-License-Identifier: MIT
// The base64 decoder's kernels against the scalar one. Input: a byte that seeds the sizes of
// the pieces (0: the text in one piece), a byte whose low bit maps the text onto mostly
// alphabet characters, line ends, blanks and "=" (so that long runs come often), then the
// text (large ones through the "\xFF\xFE" form of Expand). Each kernel fed the pieces
// - refuses at the same piece as the scalar decoder fed them,
// - gives the verdict and the bytes of the scalar decoder on the whole text, as does
//   DecodeBase64.
#include "text/base64.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"

namespace zorvik::fuzz {
namespace {

constexpr std::size_t kMostBytes = std::size_t{1} << 20;

std::string Mapped(std::string text) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static const char kOthers[] = "\r\r\r\r\n\n\n\n  \t====*-_.\v\0\x80\xff";
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    c = b < 232 ? kAlphabet[b % 64] : kOthers[b - 232];
  }
  return text;
}

// Piece sizes from seed, most of them small, some past a block or the decoder's own piece.
std::vector<std::size_t> Borders(unsigned seed, std::size_t size) {
  std::vector<std::size_t> out;
  if (seed == 0) return out;
  std::uint32_t x = seed * 2654435761u | 1u;
  for (std::size_t at = 0;;) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    at += x % (std::size_t{1} << (x >> 27) % 18);
    if (at >= size) return out;
    out.push_back(at);
  }
}

struct Result {
  std::vector<bool> fed;  // what each feed gave
  std::optional<std::string> bytes;
};

Result Fed(Base64Kernel kernel, std::string_view text, const std::vector<std::size_t>& borders) {
  Base64Decoder decoder(kernel);
  Result r;
  std::string out;
  std::size_t from = 0;
  for (const std::size_t to : borders) {
    r.fed.push_back(decoder.feed(text.substr(from, to - from), out));
    from = to;
  }
  r.fed.push_back(decoder.feed(text.substr(from), out));
  bool ok = decoder.finish(out);
  for (const bool f : r.fed) ok = ok && f;
  if (ok) r.bytes = std::move(out);
  return r;
}

std::string Describe(const std::optional<std::string>& bytes) {
  return bytes ? std::to_string(bytes->size()) + " bytes " + Shown(*bytes, 200) : "no decoding";
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  if (size < 2) return 0;
  std::string text = Expand(data + 2, size - 2, kMostBytes);
  if ((data[1] & 1) != 0) text = Mapped(std::move(text));
  const std::vector<std::size_t> borders = Borders(data[0], text.size());
  const std::string shown =
      "text " + Shown(text, 1000) + " in " + std::to_string(borders.size() + 1) + " pieces\n";

  const Result whole = Fed(Base64Kernel::kScalar, text, {});
  const std::optional<std::string> decoded = DecodeBase64(text);
  FUZZ_CHECK(decoded == whole.bytes,
             shown + "DecodeBase64: " + Describe(decoded) + "\nscalar: " + Describe(whole.bytes));
  const Result scalar = Fed(Base64Kernel::kScalar, text, borders);
  FUZZ_CHECK(scalar.bytes == whole.bytes, shown + "scalar in pieces: " + Describe(scalar.bytes) +
                                              "\nwhole: " + Describe(whole.bytes));
  for (const Base64Kernel k :
       {Base64Kernel::kPortable, Base64Kernel::kSse2, Base64Kernel::kSsse3, Base64Kernel::kAvx2}) {
    if (!Base64KernelRuns(k)) continue;
    const std::string name = "kernel " + std::to_string(static_cast<int>(k));
    const Result got = Fed(k, text, borders);
    FUZZ_CHECK(got.fed == scalar.fed, shown + name + " refuses at another piece");
    FUZZ_CHECK(got.bytes == whole.bytes,
               shown + name + ": " + Describe(got.bytes) + "\nscalar: " + Describe(whole.bytes));
  }
  return 0;
}
