// SPDX-License-Identifier: MIT
#include "qt/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace zorvik::qt {

namespace {

// Carries a signal out of its handler, where few calls are allowed, into the event loop: OnSignal
// writes one byte to g_pipe and the notifier's lambda picks it up there. g_onSignal is set before
// the handlers are installed.
int g_pipe[2] = {-1, -1};
std::function<void()> g_onSignal;

extern "C" void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
  errno = saved;
}

}  // namespace

bool InstallQuitOnSignals(std::function<void()> onSignal) {
  if (g_pipe[0] >= 0) return true;
  g_onSignal = std::move(onSignal);
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  auto* notifier =
      new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    unsigned char buf[16];
    // Empties the pipe, so signals that pile up cause one reaction; O_NONBLOCK lets the last read
    // return.
    while (::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
    if (g_onSignal)
      g_onSignal();
    else
      QCoreApplication::quit();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  bool ok = true;
  // sigaction stands before ok, so one failure does not skip the remaining signals.
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) ok = ::sigaction(s, &sa, nullptr) == 0 && ok;
  return ok;
}

}  // namespace zorvik::qt
