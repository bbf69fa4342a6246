// SPDX-License-Identifier: MIT
// The file transaction of an update: its data files written and put in place, all or nothing.
#pragma once
#include <string>

#include "compose/updateplan.h"

namespace zorvik {

struct Context;

// Installs the taken blocks of plan, all or nothing: each is written to a temporary file in
// ProgramDir first, and only when all are written are they renamed into place, mode 0644
// (the files they replace are kept aside until the last rename, and put back when one
// fails). Logs each file installed. False, with *error saying why and
// ProgramDir as it was, when something cannot be written.
bool InstallUpdate(Context& ctx, const UpdatePlan& plan, std::string* error);

}  // namespace zorvik
