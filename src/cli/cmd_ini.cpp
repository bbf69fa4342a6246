// SPDX-License-Identifier: MIT
#include "cli/commands.h"

namespace zorvik::cli {

int CmdIni(const Args&) { return Usage("ini is not built yet"); }

}  // namespace zorvik::cli
