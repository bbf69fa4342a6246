// SPDX-License-Identifier: MIT
// The file transaction of an update: its data files written and put in place, all or nothing.
#pragma once
#include <functional>
#include <string>

#include "compose/updateplan.h"

namespace zorvik {

struct Context;

// Makes what was written to a file (or a folder's names) durable: fsync(2). A test hands its
// own, to see each file made durable before its rename.
using FileSync = std::function<int(int fd)>;

// Installs the taken blocks of plan, all or nothing: each is written to a temporary file in
// ProgramDir first and synced, and only when all are written are they renamed into place,
// mode 0644 (the files they replace are kept aside until the last rename, and put back when
// one fails); then the folder is synced. Logs each file installed. False, with *error saying
// why and ProgramDir as it was, when something cannot be written. sync: fsync when empty.
bool InstallUpdate(Context& ctx, const UpdatePlan& plan, std::string* error,
                   const FileSync& sync = {});

}  // namespace zorvik
