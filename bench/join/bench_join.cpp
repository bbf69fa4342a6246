// SPDX-License-Identifier: MIT
// The joiner's work that grows with the number of parts or blocks, at 1,000 and 10,000 of
// them: its time per part should stay the same (Complexity reports the fit).
// - a message/partial series taken part by part, as the joiner window and zorvik-tool join
//   take it, then decoded: no part is read again when the next one comes;
// - one mail of many small UUencoded blocks that all give one name, saved as the joiner saves
//   them: the file is written (synced and renamed) once, not once a block.
// Meaningful in a Release build (see CONTRIBUTING.md).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/context.h"
#include "text/base64.h"
#include "tools/joinengine.h"

namespace {

namespace fs = std::filesystem;

std::string RandomBytes(std::size_t n) {
  std::mt19937 rng(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// The mails of a series of parts parts, each of about 100 bytes of base64, each giving the
// total.
std::vector<std::string> PartialSeries(int parts) {
  std::string inner =
      "Content-Type: application/octet-stream; name=series.bin\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n";
  const std::string data = zorvik::EncodeBase64(RandomBytes(static_cast<std::size_t>(parts) * 75));
  for (std::size_t at = 0; at < data.size(); at += 76) inner += data.substr(at, 76) + "\r\n";
  std::vector<std::string> mails;
  for (int k = 1; k <= parts; ++k) {
    const std::size_t from = inner.size() * (k - 1) / parts, to = inner.size() * k / parts;
    mails.push_back(
        "Subject: series.bin\r\nMIME-Version: 1.0\r\nContent-Type: message/partial; "
        "id=\"bench@gw\"; number=" +
        std::to_string(k) + "; total=" + std::to_string(parts) + "\r\n\r\n" +
        inner.substr(from, to - from));
  }
  return mails;
}

void JoinPartialSeries(benchmark::State& state) {
  const int parts = static_cast<int>(state.range(0));
  const std::vector<std::string> mails = PartialSeries(parts);
  zorvik::Context ctx;
  for (auto _ : state) {
    zorvik::JoinEngine join(ctx);
    zorvik::PartOutcome last{};
    for (const std::string& mail : mails) last = join.take(zorvik::PartText{mail, nullptr});
    if (last != zorvik::PartOutcome::Complete || join.files().size() != 1)
      state.SkipWithError("the series gave no file");
    benchmark::DoNotOptimize(join.files().data());
  }
  state.SetComplexityN(parts);
  state.SetItemsProcessed(state.iterations() * parts);
}
BENCHMARK(JoinPartialSeries)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// "begin 644 same.txt", one line of data, the zero-length line and "end": blocks blocks.
std::string SmallBlocks(int blocks) {
  std::string mail = "Subject: many\r\n\r\n";
  for (int i = 0; i < blocks; ++i) mail += "begin 644 same.txt\r\n#86)C\r\n`\r\nend\r\n";
  return mail;
}

void SaveManySmallBlocks(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  const std::string mail = SmallBlocks(blocks);
  const char* tmp = std::getenv("TMPDIR");
  const fs::path folder = fs::path(tmp ? tmp : "/tmp") / "zorvik-bench-join";
  fs::create_directories(folder);
  zorvik::Context ctx;
  for (auto _ : state) {
    zorvik::JoinEngine join(ctx);
    join.take(zorvik::PartText{mail, nullptr});
    int saved = 0;
    join.saveFiles(folder.string(), "",
                   [&](const zorvik::SavedFile& f) { saved += !f.path.empty(); });
    if (saved != 1) state.SkipWithError("not one file saved");
  }
  fs::remove_all(folder);
  state.SetComplexityN(blocks);
  state.SetItemsProcessed(state.iterations() * blocks);
}
BENCHMARK(SaveManySmallBlocks)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
