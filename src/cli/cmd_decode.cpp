// SPDX-License-Identifier: MIT
#include "cli/commands.h"

namespace zorvik::cli {

int CmdDecode(const Args&) { return Usage("decode is not built yet"); }

}  // namespace zorvik::cli
