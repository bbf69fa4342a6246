// SPDX-License-Identifier: MIT
// Adding one request to the queue, made durable in Queue.Dat, with 0, 1e5 and 1e6 lines
// queued already: the empty queue is the floor the others are read against. The folder is
// on the disk of TMPDIR (a tmpfs would hide the cost of the sync).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/lists.h"
#include "core/context.h"

namespace {

namespace fs = std::filesystem;

std::string Line(std::size_t i) {
  return "http://www.example.com/files/part" + std::to_string(i) + ".zip";
}

void BM_AppendToQueue(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  std::string dir = (fs::temp_directory_path() / "zorvik-bench-queue-XXXXXX").string();
  if (!::mkdtemp(dir.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  {
    std::ofstream f(dir + "/Queue.Dat", std::ios::binary);
    for (std::size_t i = 0; i < lines; ++i) f << Line(i) << "\r\n";
  }
  zorvik::Context ctx;
  ctx.ProgramDir = dir + "/";
  {
    zorvik::RequestLists lists(ctx, true);
    lists.Load();
    std::size_t n = lines;
    for (auto _ : state) lists.AppendToQueue(Line(n++));
    state.counters["queued"] = static_cast<double>(lists.queue.size());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_AppendToQueue)->Arg(0)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
