// SPDX-License-Identifier: MIT
// A copied update file taken in: the user asked, the files installed, the program restarted.
#pragma once
#include <string>

namespace zorvik {

struct Context;

// Lets one more copy of the program start (the flag file AllowDuplicateInstance.Flg), starts
// the program file again with the same arguments and ends this run through the application
// port. When the new copy cannot be started the flag file goes again, the failure is
// reported, and this run goes on: false.
bool RestartProgram(Context& ctx);

enum class UpdateOutcome {
  NoUpdate,          // the text is no update file
  NothingInstalled,  // no block, or none that may be installed
  Cancelled,         // the user said Cancel
  Failed,            // a damaged block or a failed write; reported, nothing changed
  Restarting,        // installed; the program is ending
  RestartFailed,     // installed, but the program could not start again (reported)
};

// Every clipboard text comes here before it is judged as a URL. A leftover
// ProgramDir + "uudecoder.tmp" is deleted whatever the text. An update file is planned; the
// user is told which names are refused and asked (OK, Cancel) before the files it replaces
// are installed; after an install the program says so and restarts. An update file that
// comes while another is being taken in, or after one has restarted the program, is ignored.
UpdateOutcome ProcessUpdateFile(Context& ctx, const std::string& text);

}  // namespace zorvik
