// SPDX-License-Identifier: MIT
#include "posix/filesize.h"

#include <signal.h>

namespace zorvik::posix {

namespace {

// Installs an empty handler for SIGXFSZ; SA_RESTART lets a system call that the signal interrupts
// resume where it can.
extern "C" void NoteNothing(int) {}

}  // namespace

void CatchFileSizeSignal() {
  struct sigaction action {};
  action.sa_handler = NoteNothing;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace zorvik::posix
