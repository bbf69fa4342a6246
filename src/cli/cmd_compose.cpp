// SPDX-License-Identifier: MIT
#include "cli/commands.h"

namespace zorvik::cli {

int CmdCompose(const Args&) { return Usage("compose is not built yet"); }

}  // namespace zorvik::cli
