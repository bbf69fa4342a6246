// SPDX-License-Identifier: MIT
// Splitting a list file into lines and joining a list into its file, against the floor of a
// plain scan: memchr for each line feed, and appends into a string reserved once. The program
// reads a hot list of up to ~100 MB at start-up and writes its queue whole after each change.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "text/lines.h"

namespace {

// A hot list: URLs of 30 to 120 bytes, each line ended as given.
std::string HotList(std::size_t bytes, std::string_view end) {
  std::mt19937 rng(11);
  std::string text;
  text.reserve(bytes + 200);
  while (text.size() < bytes) {
    text += "http://www.example.com/";
    text.append(7 + rng() % 90, static_cast<char>('a' + rng() % 26));
    text += end;
  }
  return text;
}

std::vector<std::string> Queue(std::size_t lines) {
  std::vector<std::string> out;
  out.reserve(lines);
  for (std::size_t i = 0; i < lines; ++i)
    out.push_back("http://www.example.com/files/part" + std::to_string(i) + ".zip via mail");
  return out;
}

void SetBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The floor: one memchr per line, a CR before the LF dropped.
void BM_SplitMemchrFloor(benchmark::State& state) {
  const std::string text = HotList(static_cast<std::size_t>(state.range(0)) << 20, "\r\n");
  for (auto _ : state) {
    std::size_t lines = 0, chars = 0;
    for (const char* p = text.data(); p < text.data() + text.size();) {
      const char* lf =
          static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p));
      const char* end = lf ? lf : text.data() + text.size();
      chars += static_cast<std::size_t>(end - p) - (end > p && end[-1] == '\r');
      ++lines;
      p = lf ? lf + 1 : end;
    }
    benchmark::DoNotOptimize(lines + chars);
  }
  SetBytes(state, text.size());
}
BENCHMARK(BM_SplitMemchrFloor)->Arg(99)->Unit(benchmark::kMillisecond);

// LineCursor over every kind of line end (arg 1: 0 CR LF, 1 LF, 2 lone CR).
void BM_LineCursorAny(benchmark::State& state) {
  const char* ends[] = {"\r\n", "\n", "\r"};
  const std::string text =
      HotList(static_cast<std::size_t>(state.range(0)) << 20, ends[state.range(1)]);
  for (auto _ : state) {
    std::size_t lines = 0, chars = 0;
    zorvik::ForEachLine(text, zorvik::LineEnds::Any, [&](std::string_view line) {
      ++lines;
      chars += line.size();
    });
    benchmark::DoNotOptimize(lines + chars);
  }
  SetBytes(state, text.size());
}
BENCHMARK(BM_LineCursorAny)
    ->Args({99, 0})
    ->Args({99, 1})
    ->Args({99, 2})
    ->Unit(benchmark::kMillisecond);

void BM_LineCursorCrLfOnly(benchmark::State& state) {
  const std::string text = HotList(static_cast<std::size_t>(state.range(0)) << 20, "\r\n");
  for (auto _ : state) {
    std::size_t lines = 0;
    zorvik::ForEachLine(text, zorvik::LineEnds::CrLfOnly, [&](std::string_view) { ++lines; });
    benchmark::DoNotOptimize(lines);
  }
  SetBytes(state, text.size());
}
BENCHMARK(BM_LineCursorCrLfOnly)->Arg(99)->Unit(benchmark::kMillisecond);

// The floor of a load: the memchr split, each line copied into a string of a vector reserved
// once.
void BM_SplitIntoStringsFloor(benchmark::State& state) {
  const std::string text = HotList(static_cast<std::size_t>(state.range(0)) << 20, "\r\n");
  for (auto _ : state) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    for (const char* p = text.data(); p < text.data() + text.size();) {
      const char* lf =
          static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p));
      const char* end = lf ? lf : text.data() + text.size();
      lines.emplace_back(p, static_cast<std::size_t>(end - p) - (end > p && end[-1] == '\r'));
      p = lf ? lf + 1 : end;
    }
    benchmark::DoNotOptimize(lines);
  }
  SetBytes(state, text.size());
}
BENCHMARK(BM_SplitIntoStringsFloor)->Arg(99)->Unit(benchmark::kMillisecond);

// The hot list as the program loads it: lines copied into strings.
void BM_SplitListLines(benchmark::State& state) {
  const std::string text = HotList(static_cast<std::size_t>(state.range(0)) << 20, "\r\n");
  for (auto _ : state) benchmark::DoNotOptimize(zorvik::SplitListLines(text));
  SetBytes(state, text.size());
}
BENCHMARK(BM_SplitListLines)->Arg(99)->Unit(benchmark::kMillisecond);

// The floor: the size summed, one reserve, plain appends.
void BM_JoinAppendFloor(benchmark::State& state) {
  const auto lines = Queue(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::size_t size = 0;
    for (const auto& l : lines) size += l.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& l : lines) {
      out += l;
      out += "\r\n";
    }
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  SetBytes(state, bytes);
}
BENCHMARK(BM_JoinAppendFloor)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_JoinListLines(benchmark::State& state) {
  const auto lines = Queue(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = zorvik::JoinListLines(lines);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  SetBytes(state, bytes);
}
BENCHMARK(BM_JoinListLines)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
