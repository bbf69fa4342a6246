// SPDX-License-Identifier: MIT
#pragma once
#include "qt/localelayout.h"

namespace zorvik::cli {

// The tray program's clock (the system's, with the layouts of the user's locale, LC_ALL,
// LC_TIME, LANG, from Qt Core's locale data), so that both programs write the same dates.
using PosixClock = qt::LocaleClock;

}  // namespace zorvik::cli
