// SPDX-License-Identifier: MIT
#include "compose/update.h"

#include "compose/updateinstall.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "diag/error.h"
#include "diag/messager.h"
#include "diag/writefile.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "text/fileutil.h"
#include "text/readastr.h"

namespace zorvik {

namespace {

// Takes a copied text through planning, the user's consent, installation and restart.
// ProcessUpdateFile leaves the parsing to PlanUpdate and the file work to InstallUpdate, and calls
// RestartProgram only once the install has succeeded. ctx.UpdateInProgress guards the stretch from
// the plan to the restart, because the dialogs can let another update arrive. NameList supplies
// the two file lists shown to the user.
std::string NameList(const UpdatePlan& plan, bool refused) {
  std::string out;
  for (const auto& b : plan.blocks) {
    if (refused ? b.refusal.empty() : !b.taken()) continue;
    out += "    " + PrintableName(refused ? b.name : b.fileName) + "\r\n";
  }
  return out;
}

}  // namespace

bool RestartProgram(Context& ctx) {
  const std::string flag = ctx.ProgramDir + "AllowDuplicateInstance.Flg";
  // Must exist before the new copy starts, since this run is still alive at that moment.
  WriteFileString(ctx, flag, "\r");
  const std::string program = ctx.ProgramFile.empty() ? ctx.ProgramDir + "zorvik" : ctx.ProgramFile;
  if (ctx.BeforeRestart) ctx.BeforeRestart();
  // A missing process port counts as a failed start, so the clean-up below covers both cases.
  if (!ctx.ports.process || !ctx.ports.process->startDetached(program, ctx.Args)) {
    if (ctx.AfterFailedRestart) ctx.AfterFailedRestart();
    // Ending now would leave the user without the program; the new data is read at the
    // next start instead.
    RemoveFile(flag);
    ReportErrorNoThrow(ctx, "RestartProgram",
                       "Zorvik could not start again; the fresh data is read at the next start");
    return false;
  }
  WriteDebugLogQuietly(ctx, "Restarting");
  if (ctx.ports.app) {
    ctx.ports.app->terminate();
  } else {
    // The process port cannot be null here, as the start above went through it.
    ctx.ports.process->exitNow(0);
  }
  return true;
}

UpdateOutcome ProcessUpdateFile(Context& ctx, const std::string& text) {
  RemoveFile(ctx.ProgramDir + "uudecoder.tmp");
  UpdatePlan plan;
  try {
    // Planned before the in-progress check, so ordinary text still returns NoUpdate while an
    // update is open.
    plan = PlanUpdate(ctx, text);
  } catch (const FileError& e) {
    ReportErrorNoThrow(ctx, "ProcessUpdateFile",
                       std::string(e.what()) + "; the update file was not installed");
    return UpdateOutcome::Failed;
  }
  if (!plan.isUpdate) return UpdateOutcome::NoUpdate;
  // The question lets pending events run, a clipboard change among them: a second update
  // then must not install beside the first, nor start a second copy of the program.
  if (ctx.UpdateInProgress) {
    WriteDebugLogQuietly(ctx, "Update file: ignored, another one is being taken in");
    return UpdateOutcome::NothingInstalled;
  }
  ctx.UpdateInProgress = true;
  // Its destructor resets the flag on every return and on an exception. After a successful restart
  // the flag stays true, so a text copied while the program is ending starts no second install.
  struct Done {
    Context& ctx;
    bool restarting = false;
    ~Done() { ctx.UpdateInProgress = restarting; }
  } done{ctx};
  if (!plan.error.empty()) {
    ReportErrorNoThrow(ctx, "ProcessUpdateFile", plan.error + "; nothing was installed");
    return UpdateOutcome::Failed;
  }
  if (plan.blocks.empty()) return UpdateOutcome::NothingInstalled;
  LogRefusedBlocks(ctx, plan);
  const std::string refused = NameList(plan, true);
  // Reached with blocks present but none to install: the user is told which were refused and is
  // asked nothing.
  if (!plan.installsAny()) {
    MessageBoxByKind(ctx,
                     "This update file holds no file that Zorvik takes, so nothing was "
                     "installed. Refused:\r\n\r\n" +
                         refused,
                     IconKind::Exclamation, kButtonsOk);
    return UpdateOutcome::NothingInstalled;
  }
  std::string question =
      "This update file replaces these files of Zorvik:\r\n\r\n" + NameList(plan, false) + "\r\n";
  if (!refused.empty()) {
    question += "These files of it are refused and not installed:\r\n\r\n" + refused + "\r\n";
  }
  question += "Install the update? Zorvik then restarts.";
  // Nothing has been written to the program's files before this answer, so Cancel needs no
  // undoing.
  if (TopmostMessageDlg(ctx, question, DlgType::Confirmation, mbOK | mbCancel, false, 0) != mrOk) {
    WriteDebugLogQuietly(ctx, "Update file: cancelled");
    return UpdateOutcome::Cancelled;
  }
  std::string why;
  if (!InstallUpdate(ctx, plan, &why)) {
    ReportErrorNoThrow(ctx, "ProcessUpdateFile", why + "; nothing was installed");
    return UpdateOutcome::Failed;
  }
  MessageBoxByKind(ctx, "Zorvik will restart with fresh data", IconKind::Information, kButtonsOk);
  // Set before done is destroyed; when the restart fails it is false, and later updates are
  // accepted again.
  done.restarting = RestartProgram(ctx);
  return done.restarting ? UpdateOutcome::Restarting : UpdateOutcome::RestartFailed;
}

}  // namespace zorvik
