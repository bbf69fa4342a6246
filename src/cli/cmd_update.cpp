// SPDX-License-Identifier: MIT
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/toolports.h"
#include "compose/updateinstall.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "text/readastr.h"

namespace zorvik::cli {

// update FILE [--program-dir DIR] [--yes]: the update file FILE installed into the program
// folder by the tray program's rules; without --yes only what it would install is listed.
int CmdUpdate(QtModule& qt, const Args& args) {
  std::string file, programDir;
  // options turns false at a "--" argument, and from then on each argument is taken as FILE, so a
  // file whose name starts with a dash can be given.
  bool haveFile = false, yes = false, options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--program-dir") {
      // An empty directory is refused here because an empty programDir means further down that the
      // option was not given.
      if (++i == args.size() || args[i].empty()) return Usage("--program-dir needs a directory");
      programDir = args[i];
    } else if (options && a == "--yes") {
      yes = true;
    } else if (options && a == "--") {
      options = false;
    } else if (options && a.size() > 1 && a[0] == '-') {
      // A lone "-" is too short to get here and is taken as FILE.
      return Usage("update: unknown option " + a);
    } else if (!haveFile) {
      file = a;
      // Kept apart from file so that an empty argument also counts as the one FILE, and a second
      // is still refused.
      haveFile = true;
    } else {
      return Usage("update takes one FILE");
    }
  }
  if (!haveFile) return Usage("update FILE [--program-dir DIR] [--yes]");
  if (programDir.empty()) programDir = ToolDir();
  // back() needs a string that is not empty, which the line above and the option check see to. The
  // slash is needed because file names are appended directly, as for ProgramFile.
  if (programDir.back() != '/') programDir += '/';
  if (!FileExists(file)) {
    std::fprintf(stderr, "zorvik-tool: cannot read %s: no such file\n", file.c_str());
    return 1;
  }
  const std::string text = ReadFileString(file);

  ToolClock clock(qt);
  Context ctx;
  ctx.ports.clock = &clock;
  ctx.ProgramDir = programDir;
  ctx.ProgramFile = programDir + "zorvik";
  bool logWarned = false;
  // The flag lives in this function and is captured by reference, so however many log writes fail,
  // one message is printed.
  ctx.DebugLogFailed = [&logWarned](const std::string& error) {
    if (!logWarned) std::fprintf(stderr, "zorvik-tool: debug log not written: %s\n", error.c_str());
    logWarned = true;
  };
  TrimDebugLogQuietly(ctx);

  // The plan is made the same way with and without --yes, so the listing shows the very plan that
  // an installation would carry out.
  const UpdatePlan plan = PlanUpdate(ctx, text);
  if (!plan.isUpdate) {
    std::fprintf(stderr,
                 "zorvik-tool: %s is no update file (it needs the line %s and, after it, %s)\n",
                 file.c_str(), std::string(kUpdateBeginMarker).c_str(),
                 std::string(kUpdateEndMarker).c_str());
    return 1;
  }
  if (!plan.error.empty()) {
    std::fprintf(stderr, "zorvik-tool: %s; nothing was installed\n", plan.error.c_str());
    return 1;
  }
  if (yes) {
    LogRefusedBlocks(ctx, plan);
    std::string why;
    // Installing comes before the listing, and a failure returns here, so no "Installed" line is
    // printed for an update that did not go in.
    if (!InstallUpdate(ctx, plan, &why)) {
      std::fprintf(stderr, "zorvik-tool: %s; nothing was installed\n", why.c_str());
      return 1;
    }
  }
  for (const auto& block : plan.blocks) {
    if (block.superseded) continue;
    if (block.taken()) {
      std::printf("%s %s\n", yes ? "Installed" : "Would install", block.fileName.c_str());
    } else {
      const std::string name = PrintableName(block.name);
      std::printf("Refused %s\n", name.c_str());
      std::fprintf(stderr, "zorvik-tool: %s refused: %s\n", name.c_str(), block.refusal.c_str());
    }
  }
  if (plan.blocks.empty()) std::fputs("zorvik-tool: the update file holds no file\n", stderr);
  if (!yes && plan.installsAny())
    std::fputs("zorvik-tool: nothing was changed; --yes installs these\n", stderr);
  // One refused block does not make the run fail: with one file to install and one refused, the
  // status is 0 and the refusal stands on standard error.
  return plan.installsAny() ? 0 : 1;
}

}  // namespace zorvik::cli
