// SPDX-License-Identifier: MIT
// Base64 decoding by each kernel, over 64 MiB as MIME bodies come (lines of 76 characters and
// CR LF) and over one unbroken run, whole and in blocks of 64 KiB as a body read from disk;
// against the floor of a plain memcpy of the same size; and DecodeBase64 on the whole text.
// Bytes are counted on the text's side.
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "text/base64.h"

namespace {

using zorvik::Base64Decoder;
using zorvik::Base64Kernel;

// This is the size of the encoded text, line ends included. Each builder below works back from it
// to the number of raw bytes to encode.
constexpr std::size_t kTextBytes = std::size_t{64} << 20;

// The fixed seed gives the same bytes on every run, so timings from separate runs compare decoding
// of identical text. Each draw keeps only its low eight bits.
std::string Bytes(std::size_t n) {
  std::mt19937 rng(5);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

const std::string& MimeLines() {
  static const std::string text = [] {
    // A full line is 57 raw bytes, encoded as 76 characters, plus CR LF: 78 in all. 67108864 / 78
    // gives 860370 whole lines, so the text is 67108860 bytes, fits the reserve and needs no "="
    // padding.
    const std::string flat = zorvik::EncodeBase64(Bytes(kTextBytes / 78 * 57));
    std::string out;
    out.reserve(kTextBytes);
    for (std::size_t i = 0; i < flat.size(); i += 76) out.append(flat, i, 76).append("\r\n");
    return out;
  }();
  return text;
}

const std::string& OneRun() {
  // Four characters carry three bytes, so 50331648 raw bytes encode to exactly 67108864
  // characters, without padding.
  static const std::string text = zorvik::EncodeBase64(Bytes(kTextBytes / 4 * 3));
  return text;
}

// Call it after the timing loop, when iterations() is final. Both factors are widened first so
// that the product is computed in 64 bits.
void SetBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_Decode(benchmark::State& state, const std::string& (*textOf)(), Base64Kernel kernel,
               std::size_t block) {
  // Checked before textOf(), so a skipped kernel does not cause the text to be built.
  if (!zorvik::Base64KernelRuns(kernel)) {
    state.SkipWithError("this processor lacks the kernel's instructions");
    return;
  }
  const std::string& text = textOf();
  const std::string_view all(text);
  std::string out;
  // Decoded output is shorter than its text, so this capacity suffices, and clear() keeps it from
  // one iteration to the next.
  out.reserve(text.size());
  for (auto _ : state) {
    out.clear();
    Base64Decoder decoder(kernel);
    bool ok = true;
    // substr cuts the last block to what is left. Blocks of 65536 do not line up with 78-byte
    // lines: the fifth border falls 2 characters into a line, splitting a group of four, which the
    // decoder must carry into the next feed. The call stands before "&& ok" so that every block is
    // fed even after a refusal.
    for (std::size_t at = 0; at < all.size(); at += block)
      ok = decoder.feed(all.substr(at, block), out) && ok;
    ok = decoder.finish(out) && ok;
    if (!ok) state.SkipWithError("the text does not decode");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, text.size());
}

// DecodeBase64 as mail/mime calls it: a string of its own each time, so the first touch of
// its pages counts too.
void BM_DecodeBase64Whole(benchmark::State& state, const std::string& (*textOf)()) {
  const std::string& text = textOf();
  for (auto _ : state) {
    const std::optional<std::string> out = zorvik::DecodeBase64(text);
    if (!out) state.SkipWithError("the text does not decode");
    benchmark::DoNotOptimize(out->data());
  }
  SetBytes(state, text.size());
}

void BM_MemcpyFloor(benchmark::State& state, const std::string& (*textOf)()) {
  const std::string& text = textOf();
  // Filling the buffer here touches its pages before timing starts, so the loop measures the copy
  // alone.
  std::string out(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, text.size());
}

// Larger than either text, so the block loop runs once and feeds everything in one call.
constexpr std::size_t kWhole = kTextBytes * 2;
constexpr std::size_t kDiskBlock = std::size_t{64} << 10;

}  // namespace

BENCHMARK_CAPTURE(BM_MemcpyFloor, lines, MimeLines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, lines_scalar, MimeLines, Base64Kernel::kScalar, kWhole)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, lines_portable, MimeLines, Base64Kernel::kPortable, kWhole)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, lines_sse2, MimeLines, Base64Kernel::kSse2, kWhole)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, lines_ssse3, MimeLines, Base64Kernel::kSsse3, kWhole)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, lines_avx2, MimeLines, Base64Kernel::kAvx2, kWhole)
    ->Unit(benchmark::kMillisecond);
// The text makes 1024 feeds here, against one in lines_scalar; the difference is the cost of the
// block borders.
BENCHMARK_CAPTURE(BM_Decode, lines_scalar_64k_blocks, MimeLines, Base64Kernel::kScalar, kDiskBlock)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, lines_avx2_64k_blocks, MimeLines, Base64Kernel::kAvx2, kDiskBlock)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeBase64Whole, lines, MimeLines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemcpyFloor, run, OneRun)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, run_scalar, OneRun, Base64Kernel::kScalar, kWhole)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, run_portable, OneRun, Base64Kernel::kPortable, kWhole)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, run_sse2, OneRun, Base64Kernel::kSse2, kWhole)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, run_ssse3, OneRun, Base64Kernel::kSsse3, kWhole)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, run_avx2, OneRun, Base64Kernel::kAvx2, kWhole)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
