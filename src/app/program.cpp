// SPDX-License-Identifier: MIT
#include "app/program.h"

#include <cstdio>
#include <exception>

#include "app/sending.h"
#include "app/settings.h"
#include "compose/serverdir.h"
#include "compose/servers.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "diag/error.h"
#include "diag/messager.h"
#include "platform/application.h"
#include "platform/windows.h"
#include "text/fileutil.h"
#include "text/readastr.h"
#include "text/strutil.h"
#include "tools/decode.h"

namespace zorvik {

namespace {

// Runs the program for one session: start-up, events, the timer tick and shutdown. Start runs
// FormCreate, which loads servers, lists and settings in that order and only then joins the
// clipboard watch. Later events pass through Event, which hands the handler to Guarded and then
// writes the SMTP transcript if it has grown. started_ and shutDown_ let Shutdown work once after
// a start, until a failed restart clears shutDown_. The numbers put in StepMarker along the way
// record the last step reached.
void Mark(Context& ctx, long long marker) { ctx.StepMarker = marker; }
void MarkLogged(Context& ctx, long long marker) {
  ctx.StepMarker = marker;
  LogStepMarker(ctx);
}

}  // namespace

InstanceDecision DecideInstance(Context& ctx, bool otherCopyRunning) {
  const std::string flag = ctx.ProgramDir + "AllowDuplicateInstance.Flg";
  // The flag is tested before otherCopyRunning, so it is used up even by a start that finds no
  // other copy.
  if (FileExists(flag)) {
    RemoveFile(flag);
    return InstanceDecision::Run;
  }
  return otherCopyRunning ? InstanceDecision::EndNow : InstanceDecision::Run;
}

void TakeSwitches(Context& ctx) {
  const std::string joined = JoinedCommandLine(ctx.Args);
  // The match may sit anywhere in the joined text, so "/print" sets ShowPropsAtStart just as "/p"
  // does.
  ctx.SilentStart = joined.find("/s") != std::string::npos;
  ctx.ShowPropsAtStart = joined.find("/p") != std::string::npos;
}

// Members are built in the order the class declares them, not the order written here. props_,
// files_, message_ and smtp_ must stay declared above sender_, sender_ above dispatcher_, and
// dispatcher_ above watch_, or a constructor is handed a member not yet built.
Program::Program(Context& ctx, Socket& socket, InstanceHooks instance)
    : ctx_(ctx),
      instance_(std::move(instance)),
      props_(ctx),
      smtp_(socket, *ctx.ports.clock),
      sender_(ctx, SenderWindowOf(props_, files_), message_, smtp_),
      dispatcher_(props_, sender_),
      pages_(props_, sender_, dispatcher_, files_),
      watch_(ctx, ProgramClipboardHooks(ctx, dispatcher_)),
      tips_(ctx, [this] { SaveTipState(props_); }) {
  // An update file restarts the program: this run's lists reach their files and the lock is
  // free before the new copy starts, so the new copy never reads older lists than ours.
  ctx_.BeforeRestart = [this] { BeforeRestart(); };
  ctx_.AfterFailedRestart = [this] { AfterFailedRestart(); };
}

Program::~Program() {
  // Shutdown uses the members, so it runs before they are destroyed. The hooks capture this and
  // are cleared because the context belongs to the caller and may be used after this object is
  // gone.
  Shutdown();
  ctx_.BeforeRestart = nullptr;
  ctx_.AfterFailedRestart = nullptr;
}

std::string Program::DownloadsDir() const { return ctx_.ProgramDir + "downloads"; }

void Program::Event(const char* sender, const std::function<void()>& handler) noexcept {
  Guarded(ctx_, sender, handler);
  KeepTranscript();
}

void Program::KeepTranscript() noexcept {
  // The component keeps the run's transcript; on disk after every event that talked to a
  // server, so a crash or a kill does not take it along.
  try {
    const std::size_t noted = smtp_.TranscriptLinesNoted();
    if (noted == transcriptWritten_) return;
    // The count moves on only after a successful write. With 12 lines noted and 8 written, a
    // failed write leaves 8, and the next event tries again.
    if (smtp_.WriteTranscript()) transcriptWritten_ = noted;
  } catch (...) {
  }
}

void Program::Start() {
  if (started_) return;
  // Set before FormCreate, so that Shutdown still does its work when the creation steps end
  // halfway.
  started_ = true;
  try {
    FormCreate();
  } catch (const std::exception& e) {
    AppException(ctx_, "TfrmProps", e.what());
  } catch (...) {
    AppException(ctx_, "TfrmProps", "unknown failure");
  }
  // Reached even when FormCreate failed, since both handlers above swallow the exception after
  // reporting it.
  Guarded(ctx_, "TApplication", [this] { PrepareHiddenWindows(); });
}

void Program::FormCreate() {
  Mark(ctx_, 90901);
  ctx_.SuperDebug = false;
  ctx_.DontSend = false;
  ctx_.AuxMailActive = false;
  ctx_.SendingQueue = false;
  ctx_.TimerTicks = 0;
  ctx_.LastHistoryTime = 0;
  WriteDebugLog(ctx_, "Cmd:" + JoinedCommandLine(ctx_.Args));
  TakeSwitches(ctx_);
  WriteDebugLog(ctx_, VersionText());
  MarkLogged(ctx_, 90902);
  ctx_.ports.app->processMessages();
  MarkLogged(ctx_, 90903);
  props_.activePage = Page::General;
  MarkLogged(ctx_, 90904);
  smtp_.LogFile = ctx_.ProgramDir + "SMTP.LOG";
  MarkLogged(ctx_, 90905);
  MarkLogged(ctx_, 90906);  // the window is created hidden already
  ctx_.ports.windows->hideTaskbarEntry();
  MarkLogged(ctx_, 90907);
  ctx_.ports.windows->setMainVisible(false);
  MarkLogged(ctx_, 90910);

  // A failure here is thrown on to Start and skips the rest: in such a run the lists and settings
  // are not loaded and the clipboard watch is not joined.
  ServerStep();

  Mark(ctx_, 91900);
  LoadRequestLists(ctx_, props_.lstHistory, props_.lstQueue, props_.lstHot, files_);
  Mark(ctx_, 91902);

  Mark(ctx_, 4400);
  LoadSettings(props_);
  Mark(ctx_, 4401);
  if (ctx_.TipEnabled) props_.chkShowTips.checked = true;
  Mark(ctx_, 4403);
  ctx_.DistributionTag += "-0";
  Mark(ctx_, 4407);
  // Joined only after the lists and settings are loaded; until then ClipboardChanged returns 0
  // without looking.
  watch_.JoinChain();
  Mark(ctx_, 4408);
  Mark(ctx_, 4410);
  // Must come before RefreshWindowState, which copies the same controls back into the context. The
  // other way round, the loaded Chunks, ChunkSize and prefBinaryFormat would be overwritten by
  // whatever the controls held.
  props_.ShowPreferenceValues();
  Mark(ctx_, 4411);
  // Hidden before the two checks below, because each of them shows the window when a value needs
  // mending.
  ctx_.ports.windows->setMainVisible(false);
  Mark(ctx_, 4412);
  props_.RefreshWindowState();
  Mark(ctx_, 4413);
  ctx_.DetailsComplete = props_.CheckRequiredFields();
  Mark(ctx_, 4414);
  if (ctx_.TipEnabled && !ctx_.SilentStart) tips_.ShowTip();
  Mark(ctx_, 4415);
  NewsLetterQuestion();
  Mark(ctx_, 4416);
  SaveNewsLetterState(ctx_);
  Mark(ctx_, 4417);
  TrimDebugLog(ctx_);
  ctx_.ports.windows->mainStateChanged();
}

void Program::ServerStep() {
  try {
    MarkLogged(ctx_, 90911);
    // A missing directory fails here, where the file is opened, with the system's reason.
    if (!FileExists(ServerDirectoryPath(ctx_)))
      LoadServerDirectory(ctx_, props_.cboHTTPServersPages, props_.cboHTTPServersBinary,
                          props_.cboFTPservers);
    MarkLogged(ctx_, 90912);
    sender_.ReadDistributionTag();
    MarkLogged(ctx_, 90913);
    LoadServerDirectory(ctx_, props_.cboHTTPServersPages, props_.cboHTTPServersBinary,
                        props_.cboFTPservers);
    MarkLogged(ctx_, 90914);
    SelectRoleServers(ctx_, props_.cboHTTPServersPages, props_.cboHTTPServersBinary,
                      props_.cboFTPservers);
    WriteDebugLog(ctx_, "Loaded Server File");
    MarkLogged(ctx_, 90999);
  } catch (...) {
    // Marker 90999 closes the step on both paths, and the same exception then goes on to Start.
    MarkLogged(ctx_, 90999);
    throw;
  }
}

void Program::NewsLetterQuestion() {
  // 0 stands for not yet answered. Yes stores 2, and any other result, a closed box included,
  // stores 1, so the question is not repeated while the value is kept.
  if (ctx_.NewsLetterRequest != 0) return;
  const int answer = MessageBoxByKind(ctx_,
                                      "We send out a short newsletter by e-mail no more than 12 "
                                      "times a year. Would you like to receive it?",
                                      IconKind::Question, kButtonsYesNo);
  if (answer == kIdYes) {
    ctx_.NewsLetterRequest = 2;
    MessageBoxByKind(ctx_, "Your request will be sent along with your first file retrieval",
                     IconKind::None, kButtonsOk);
  } else {
    ctx_.NewsLetterRequest = 1;
  }
}

void Program::PrepareHiddenWindows() {
  tips_.PrepareTip();
  // This joiner lives only until the end of the method; btnDecoderToolsClick builds its own.
  TfrmDecode decoder(ctx_, nullptr, DownloadsDir());
  decoder.FormCreate();
}

void Program::Shutdown() {
  if (!started_ || shutDown_) return;
  // Set before the work, so a restart's BeforeRestart followed by the destructor saves only once.
  shutDown_ = true;
  // A message box here could hold up the end of a desktop session: the log and standard
  // error hear of a failure. The lists were written at every change already.
  try {
    Mark(ctx_, 90000);
    CutHistory(props_.lstHistory);
    Mark(ctx_, 90010);
    SaveHistoryFile(ctx_, props_.lstHistory, files_);
    Mark(ctx_, 90020);
    SaveQueueFile(ctx_, props_.lstQueue, files_);
  } catch (const std::exception& e) {
    ReportQuietly("TfrmProps", e.what());
  }
  // A separate try, so that a failed save above does not keep the program in the clipboard chain.
  try {
    Mark(ctx_, 90021);
    watch_.LeaveChain();
    Mark(ctx_, 90030);
    Mark(ctx_, 90050);
    Mark(ctx_, 90060);
  } catch (const std::exception& e) {
    ReportQuietly("TfrmProps", e.what());
  }
  KeepTranscript();
}

void Program::ReportQuietly(const char* where, const std::string& what) noexcept {
  try {
    const std::string report = FormatErrorReport(ctx_, where, what);
    std::fprintf(stderr, "zorvik: %s\n", report.c_str());
  } catch (...) {
    // Building the full report may itself throw; this plain line needs nothing but the two texts.
    std::fprintf(stderr, "zorvik: error in %s: %s\n", where, what.c_str());
  }
}

void Program::BeforeRestart() {
  Shutdown();
  // The hook may be empty, as it is by default, and calling an empty std::function would throw.
  if (instance_.release) instance_.release();
}

void Program::AfterFailedRestart() {
  if (instance_.retake) instance_.retake();
  // Undoes what Shutdown did: with the flag cleared, a later Shutdown saves the lists again, and
  // the watch rejoins the chain it left.
  shutDown_ = false;
  watch_.JoinChain();
}

void Program::Timer1Timer() {
  const std::string installer = ctx_.ProgramDir + "Installer.Flg";
  if (FileExists(installer)) {
    // Removed before ending, so the next start is not ended by the same flag.
    RemoveFile(installer);
    WriteDebugLog(ctx_, "Installer flag found: ending");
    ctx_.ports.app->terminate();
  }
  ++ctx_.TimerTicks;
  // Ticks go on counting during a send, so daily work that falls due then is done at the first
  // tick after it.
  if (ctx_.SendInProgress) return;
  // At 6 seconds a tick, 14400 ticks are 86400 seconds, one day; the test is "greater than", so
  // tick 14401 does the work.
  if (ctx_.TimerTicks > 14400) {
    ctx_.TimerTicks = 0;
    TrimDebugLog(ctx_);
    if (ctx_.TipEnabled) tips_.ShowTip();
    return;
  }
  if (ctx_.ShowPropsAtStart && !ctx_.ports.windows->mainVisible()) {
    ctx_.ports.windows->setMainVisible(true);
    ctx_.ports.windows->bringMainToFront();
    ctx_.ShowPropsAtStart = false;
  }
}

NoticeResult Program::ClipboardChanged() {
  NoticeResult result = 0;
  // Changes before the watch joined (a start-up question is open) or after it left are
  // not ours to look at.
  if (!watch_.Joined()) return result;
  // If the handler throws, result keeps its 0.
  Guarded(ctx_, "TfrmProps", [&] { result = watch_.OnClipboardChange(); });
  KeepTranscript();
  return result;
}

void Program::ShowMainWindow() { props_.TaskIcon1RightClick(); }

void Program::btnDecoderToolsClick() {
  Windows& windows = *ctx_.ports.windows;
  windows.setMainVisible(false);
  // The destructor brings the main window back on every way out, exceptions included. Declared
  // before form and view, it runs last, after the joiner is gone.
  struct ShowMainAgain {
    Windows& windows;
    ~ShowMainAgain() {
      windows.setMainVisible(true);
      windows.bringMainToFront();
    }
  } again{windows};
  TfrmDecode form(ctx_, nullptr, DownloadsDir());
  std::unique_ptr<DecodeWindow> view = windows.createDecoder(form);
  // The form gets a plain pointer while view keeps ownership; view is declared later and so is
  // destroyed before the form it was made from.
  form.setWindow(view.get());
  form.FormCreate();
  if (view) view->showModal();
}

void Program::btnNowClick() { tips_.ShowTip(); }

void Program::chkShowTipsClick() {
  ctx_.TipEnabled = props_.chkShowTips.checked;
  SaveTipState(props_);
}

void Program::btnFSendClick() {
  sender_.btnFSendClick(props_.txtFName.text, props_.txtFemail.text, props_.txtMyName.text);
}

bool Program::FormCloseQuery() {
  bool mayClose = false;  // a failure refuses the close
  Guarded(ctx_, "TfrmProps", [&] { mayClose = props_.FormCloseQuery(); });
  if (mayClose) ctx_.ports.app->terminate();
  return mayClose;
}

std::string VersionText() { return std::string(kVersionPrefix) + " " + ZORVIK_VERSION; }

}  // namespace zorvik
