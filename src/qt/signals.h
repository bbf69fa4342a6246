// SPDX-License-Identifier: MIT
#pragma once
#include <functional>

namespace zorvik::qt {

// SIGTERM, SIGINT and SIGHUP end the event loop normally, so the shutdown steps run.
// The handler only writes to a pipe; a socket notifier on the read end calls quit().
// Call after the QCoreApplication exists; false when a handler could not be put in place.
// A second call does nothing. onSignal, when given, runs instead of quit().
bool InstallQuitOnSignals(std::function<void()> onSignal = {});

}  // namespace zorvik::qt
