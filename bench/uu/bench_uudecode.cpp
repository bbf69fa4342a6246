// SPDX-License-Identifier: MIT
// bench_uudecode MAIL OUTDIR: the mail reader file to file, as the update intake and the
// joiner use it. Prints its own phases and the peak resident memory of the process.
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "mail/message.h"

namespace {

// Peak resident set size (VmHWM) in KiB, or -1.
long PeakKiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_uudecode MAIL OUTDIR\n", stderr);
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  try {
    const auto t0 = Clock::now();
    zorvik::Message m;
    m.LoadFromFile(argv[1]);
    const auto t1 = Clock::now();
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < m.AttachmentCount(); ++i) {
      m.SaveAttachment(i, argv[2]);
      bytes += m.Attachments[i].data.size();
    }
    const auto t2 = Clock::now();
    auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("attachments %zu bytes %zu load_ms %.1f save_ms %.1f peak_kib %ld\n",
                m.AttachmentCount(), bytes, ms(t1 - t0), ms(t2 - t1), PeakKiB());
    return m.AttachmentCount() > 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_uudecode: %s\n", e.what());
    return 1;
  }
}
