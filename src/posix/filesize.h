// SPDX-License-Identifier: MIT
#pragma once

namespace zorvik::posix {

// A write past the file-size limit (RLIMIT_FSIZE) then fails with EFBIG, which the writers
// report and clean up after as they do a full disk, instead of the signal ending the process
// with a temporary file left behind. The signal is caught by a handler that does nothing
// rather than ignored: exec resets a handler, so the programs started from here keep the
// default. For the start of each program.
void CatchFileSizeSignal();

}  // namespace zorvik::posix
