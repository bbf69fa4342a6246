// SPDX-License-Identifier: MIT
#pragma once
#include <sys/resource.h>

#include <csignal>

namespace zorvik::test {

// Holds writes to a few bytes per file (works for root too) until its end, and takes the signal
// that brings unless told to leave it alone; a program started meanwhile inherits both.
// ok(): the limit holds.
class FileSizeLimit {
 public:
  enum class Signal { Ignored, LeftAlone };

  explicit FileSizeLimit(rlim_t bytes, Signal signal = Signal::Ignored) {
    if (getrlimit(RLIMIT_FSIZE, &old_) != 0) return;
    if (signal == Signal::Ignored) {
      oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
      ignored_ = true;
    }
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &lim) == 0;
  }
  ~FileSizeLimit() {
    if (ok_) setrlimit(RLIMIT_FSIZE, &old_);
    if (ignored_) std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
  bool ignored_ = false;
  bool ok_ = false;
};

}  // namespace zorvik::test
