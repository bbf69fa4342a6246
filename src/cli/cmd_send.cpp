// SPDX-License-Identifier: MIT
#include "cli/commands.h"

namespace zorvik::cli {

int CmdSend(const Args&) { return Usage("send is not built yet"); }

}  // namespace zorvik::cli
