// SPDX-License-Identifier: MIT
// ReplaceAll over whole mails: runs of carriage returns collapsed to one, as update files and
// joined parts are cleaned. Time should grow with the text, not its square.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "text/replace.h"

namespace {

std::string MailWithCrRuns(std::size_t bytes) {
  std::mt19937 rng(7);
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) {
    text.append("M9V%T4&]M92!T97AT(&QI;F4@=VET:\"!S;VUE(&)Y=&5S");
    text.append(1 + rng() % 6, '\r');
    text.push_back('\n');
  }
  text.resize(bytes);
  return text;
}

void BM_ReplaceAllCrRuns(benchmark::State& state) {
  const std::string text = MailWithCrRuns(static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorvik::ReplaceAll("\r\r", text, "\r"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReplaceAllCrRuns)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ReplaceAllBeginHeaders(benchmark::State& state) {
  std::string text;
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  while (text.size() < bytes) text.append("begin 0600 part.zip\r\nM9V%T4&]M92!T97AT\r\nend\r\n");
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorvik::ReplaceAll("begin 0600 ", text, "begin 600 "));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReplaceAllBeginHeaders)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
