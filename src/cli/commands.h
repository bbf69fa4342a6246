// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

#include "app/startup.h"

namespace zorvik {
struct Context;
}

namespace zorvik::cli {
class QtModule;
}

namespace zorvik::cli {

using Args = std::vector<std::string>;  // after the subcommand name

// Each returns the exit status: 0 done, 1 failed, 2 usage error (message on stderr).
int CmdUrl(const Args& args);
int CmdIni(const Args& args);
int CmdSettings(const Args& args);
// Those given the Qt module load it only when they need what only Qt gives.
int CmdCompose(QtModule& qt, const Args& args);
int CmdSend(QtModule& qt, const Args& args);
int CmdSendQueue(QtModule& qt, const Args& args);
int CmdDecode(const Args& args);
int CmdUpdate(QtModule& qt, const Args& args);
int CmdJoin(QtModule& qt, const Args& args);
int CmdFetch(QtModule& qt, const Args& args);

// The default program folder, with its trailing "/": the tool's own, or as installed the
// tray program's per-user folder (perUser set). Problems on the way go to standard error.
ProgramFolder ToolFolder();
// ToolFolder's folder alone.
std::string ToolDir();

// Where received files go when no --out is given (DownloadFolder of app/downloads.h): for
// ctx's program folder, as the tray program's settings file says (only DownloadFolder read,
// the file's folder not made).
std::string DefaultOutFolder(Context& ctx);

int Usage(const std::string& message);

// The TEXT argument of compose and send: as given, or for "-" all of standard input less one
// line end (LF or CR LF) at its end. False (the error on stderr) when the input cannot be read.
bool TextArgument(const std::string& arg, std::string& text);

}  // namespace zorvik::cli
