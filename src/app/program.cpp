// SPDX-License-Identifier: MIT
#include "app/program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/autosend.h"
#include "app/downloads.h"
#include "app/settings.h"
#include "compose/serverdir.h"
#include "compose/servers.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "diag/error.h"
#include "diag/markers.h"
#include "diag/messager.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/netwatch.h"
#include "platform/windows.h"
#include "text/fileutil.h"
#include "text/readastr.h"
#include "text/strutil.h"
#include "tools/decode.h"

namespace zorvik {

namespace {

// ZORVIK_RETRY_SCALE (a test knob, read once): the queue's own waits times this factor, so
// that a whole-program test need not wait half a minute; unset or not above 0 is 1.
double RetryScale() {
  const char* text = std::getenv("ZORVIK_RETRY_SCALE");
  if (!text) return 1;
  char* end = nullptr;
  const double scale = std::strtod(text, &end);
  // strtod leaves end at text when it finds no number. So "0.1" makes the waits a tenth as long,
  // while "abc", "0" and "-2" all give 1.
  return end != text && scale > 0 ? scale : 1;
}

// Mark only notes the step in the context; MarkLogged also writes it to the log.
void Mark(Context& ctx, long long marker) { ctx.StepMarker = marker; }
void MarkLogged(Context& ctx, long long marker) {
  ctx.StepMarker = marker;
  LogStepMarker(ctx);
}

}  // namespace

InstanceDecision DecideInstance(Context& ctx, bool otherCopyRunning) {
  const std::string flag = ctx.ProgramDir + "AllowDuplicateInstance.Flg";
  if (FileExists(flag)) {
    // The flag is used up even when no other copy runs, so it cannot let a later duplicate
    // through.
    RemoveFile(flag);
    return InstanceDecision::Run;
  }
  return otherCopyRunning ? InstanceDecision::EndNow : InstanceDecision::Run;
}

StartSwitches TakeSwitches(const Context& ctx) {
  const std::string joined = JoinedCommandLine(ctx.Args);
  // Each switch is looked for with its own slash: "/s/p" turns on both, "/sp" only the silent
  // start.
  return {joined.find("/s") != std::string::npos, joined.find("/p") != std::string::npos};
}

// Members are built in the order of their declaration, not of this list. core_ has to come before
// props_ and pages_, which are handed a reference to it, and mailIdle_ before mail_, whose hooks
// use it. The hooks set here capture this, which is why a Program can be neither copied nor moved.
Program::Program(Context& ctx, Socket& socket, InstanceHooks instance)
    : ctx_(ctx),
      instance_(std::move(instance)),
      core_(ctx, socket, Core::Role::Program),
      props_(core_),
      pages_(props_, core_),
      received_(ctx, DownloadFolder),
      watch_(ctx, ProgramClipboardHooks(ctx, core_.dispatcher())),
      tips_(ctx, [this] { SaveTipState(); }),
      mailPassword_(ctx),
      mail_(ctx, [this] { return ReadMailbox(); },
            {[this] { return StartMailWait(); }, [this] { return mailIdle_ && mailIdle_->Poll(); },
             [this] {
               // mailIdle_ is made later by SetMailboxSocket, or not at all, so the hooks look it
               // up and test it at each call.
               if (mailIdle_) mailIdle_->Stop();
             }}) {
  core_.dispatcher().QueueShown = [this] { props_.RefreshWindowState(); };
  autoSend_ = std::make_unique<QueueAutoSend>(ctx_, core_, RetryScale());
  props_.SendByItselfChanged = [this] { autoSend_->TryNow(); };
  props_.PageShown = [this](Page page) {
    if (page == Page::Received) received_.Refresh();
  };
  mail_.Checked = [this] { received_.Refresh(); };
  // An update file restarts the program: this run's lists reach their files and the lock is
  // free before the new copy starts, so the new copy never reads older lists than ours.
  ctx_.BeforeRestart = [this] { BeforeRestart(); };
  ctx_.AfterFailedRestart = [this] { AfterFailedRestart(); };
}

Program::~Program() {
  // Runs while all members are still alive. The hooks cleared after it sit in objects that outlast
  // this one or parts of it: the context and its ports belong to the caller, and core_ is
  // destroyed after props_, which QueueShown refreshes.
  Shutdown();
  if (ctx_.ports.network) ctx_.ports.network->setOnBack(nullptr);
  core_.dispatcher().QueueShown = nullptr;
  ctx_.BeforeRestart = nullptr;
  ctx_.AfterFailedRestart = nullptr;
}

std::string Program::DownloadsDir() const { return DownloadFolder(ctx_); }

void Program::SetMailboxSocket(Socket* socket, Socket* idleSocket) {
  mailSocket_ = socket;
  // The wait for new mail needs both its own socket and a clock. Without either one mailIdle_
  // stays null and StartMailWait answers false.
  mailIdle_ = idleSocket && ctx_.ports.clock
                  ? std::make_unique<MailboxIdle>(*idleSocket, *ctx_.ports.clock)
                  : nullptr;
  mailPassword_.WhileWaiting = [this] { ctx_.ports.app->processMessages(); };
  mailPassword_.Ask = [this](const std::string& key) -> std::optional<std::string> {
    if (!ctx_.ports.dialogs) return std::nullopt;
    return ctx_.ports.dialogs->askPassword(
        "Password of the mailbox " + key +
        " (no secret store has it: it is kept until Zorvik ends)");
  };
}

void Program::CheckMail() noexcept {
  if (!mailSocket_) return;
  Event(kSettingsWindowPlace, [this] { mail_.Check(); });
}

std::string Program::MailboxPasswordFor(const MailboxSettings& m, const MailboxAccount& account) {
  try {
    return mailPassword_.Get(m, account);
  } catch (...) {
    // Whatever the failure, the password held is dropped before the exception goes on, so the next
    // try starts afresh.
    mailPassword_.Forget();
    throw;
  }
}

FetchReport Program::ReadMailbox() {
  const MailboxSettings& m = ctx_.settings.mailbox;
  // An empty report, not an error, is the answer when there is no connection or the server name is
  // blank.
  if (!mailSocket_ || Trim(m.server).empty()) return {};
  const MailboxAccount account = MailboxAccountOf(m);
  MailboxFetch fetch(ctx_, *mailSocket_, *ctx_.ports.clock);
  fetch.TryLockOnly = true;  // zorvik-tool fetch reads it now: the next check will
  // The callback refers to the local account, which is declared before fetch and so outlives it.
  fetch.Password = [this, &m, &account] { return MailboxPasswordFor(m, account); };
  try {
    return fetch.Run(account, ReplyRulesOf(ctx_, core_.servers(), MailboxFromList(m)),
                     DownloadsDir());
  } catch (const MailboxError& e) {
    // Only a refused login drops the password. After another mailbox error, such as a lost
    // connection, it is kept for the next check.
    if (e.kind() == MailboxError::Kind::Login) mailPassword_.Forget();
    throw;
  }
}

bool Program::StartMailWait() {
  const MailboxSettings& m = ctx_.settings.mailbox;
  if (!mailIdle_ || Trim(m.server).empty()) {
    // The server may have been cleared from the settings since the last call, so a wait begun
    // earlier is ended here.
    if (mailIdle_) mailIdle_->Stop();
    return false;
  }
  const MailboxAccount account = MailboxAccountOf(m);
  mailIdle_->Password = [this, &m, &account] { return MailboxPasswordFor(m, account); };
  try {
    const bool idling = mailIdle_->Start(account);
    // Dropped as soon as Start is back, because it refers to account, which ends with this call.
    mailIdle_->Password = nullptr;
    return idling;
  } catch (const MailboxError& e) {
    mailIdle_->Password = nullptr;
    if (e.kind() == MailboxError::Kind::Login) mailPassword_.Forget();
    throw;
  }
}

void Program::Event(const char* sender, const std::function<void()>& handler) noexcept {
  // Guarded keeps a failure of the handler from leaving, so the transcript is looked at after a
  // failed event too.
  Guarded(ctx_, sender, handler);
  KeepTranscript();
}

void Program::KeepTranscript() noexcept {
  // The component keeps the run's transcript; on disk after every event that talked to a
  // server, so a crash or a kill does not take it along.
  try {
    SmtpClient& smtp = core_.smtp();
    const std::size_t noted = smtp.TranscriptLinesNoted();
    if (noted == transcriptWritten_) return;
    // The count was taken before the write, so lines noted afterwards make the next event write
    // again. With 12 lines written and 15 noted the file is written and 15 remembered; if the
    // write fails, 12 stays and the next event tries again.
    if (smtp.WriteTranscript()) transcriptWritten_ = noted;
  } catch (...) {
  }
}

void Program::Start() {
  if (started_) return;
  // Set before the steps run: onCreate lets events through, and a second Start from one of them
  // must do nothing. It also stays set when a step fails, so that Shutdown still does its work.
  started_ = true;
  try {
    // A failure skips only the rest of onCreate. The steps after it are guarded one by one and run
    // all the same.
    onCreate();
  } catch (const std::exception& e) {
    AppException(ctx_, kSettingsWindowPlace, e.what());
  } catch (...) {
    AppException(ctx_, kSettingsWindowPlace, "unknown failure");
  }
  Guarded(ctx_, kApplicationPlace, [this] { PrepareHiddenWindows(); });
  // The first tick makes the try, once the event loop runs.
  Guarded(ctx_, kSettingsWindowPlace, [this] { autoSend_->ArmAtStart(); });
  if (ctx_.ports.network)
    ctx_.ports.network->setOnBack(
        [this] { Event(kSettingsWindowPlace, [this] { autoSend_->NetworkBack(); }); });
  CheckMail();
}

// Each marker is set once its step is over, so after a failure StepMarker tells how far the start
// came. An exception from any step leaves this method and skips all later ones; Start reports it.
void Program::onCreate() {
  Mark(ctx_, marker::kCreateBegin);
  ctx_.SuperDebug = false;
  ctx_.DontSend = false;
  ctx_.SendingQueue = false;
  timerTicks_ = 0;
  ctx_.LastHistoryTime = 0;
  WriteDebugLog(ctx_, "Cmd:" + JoinedCommandLine(ctx_.Args));
  const StartSwitches switches = TakeSwitches(ctx_);
  silentStart_ = switches.silent;
  showAtStart_ = switches.showWindow;
  WriteDebugLog(ctx_, VersionText());
  MarkLogged(ctx_, marker::kCreateVersionLogged);
  ctx_.ports.app->processMessages();
  MarkLogged(ctx_, marker::kCreateEventsRun);
  props_.activePage = Page::General;
  MarkLogged(ctx_, marker::kCreatePageChosen);
  core_.smtp().LogFile = ctx_.ProgramDir + "SMTP.LOG";
  MarkLogged(ctx_, marker::kCreateTranscriptNamed);
  MarkLogged(ctx_, marker::kCreateWindowMade);  // the window is created hidden already
  ctx_.ports.windows->hideTaskbarEntry();
  MarkLogged(ctx_, marker::kCreateTaskbarHidden);
  ctx_.ports.windows->setMainVisible(false);
  MarkLogged(ctx_, marker::kCreateWindowHidden);

  ServerStep();

  Mark(ctx_, marker::kListsLoadBegin);
  core_.lists().Load();
  Mark(ctx_, marker::kListsLoaded);

  Mark(ctx_, marker::kSettingsLoadBegin);
  props_.LoadSettingsShown();
  Mark(ctx_, marker::kSettingsLoaded);
  if (ctx_.settings.tipEnabled) props_.showTipsBox.checked = true;
  Mark(ctx_, marker::kTipsBoxShown);
  // This adds to the tag in place, so it may run only once per start: a tag "AB" becomes "AB-0",
  // and a second pass would make it "AB-0-0".
  ctx_.DistributionTag += "-0";
  Mark(ctx_, marker::kTagCompleted);
  watch_.Start();
  Mark(ctx_, marker::kClipboardWatched);
  Mark(ctx_, marker::kPreferencesBegin);
  props_.ShowPreferenceValues();
  Mark(ctx_, marker::kPreferencesShown);
  ctx_.ports.windows->setMainVisible(false);
  Mark(ctx_, marker::kWindowHidden);
  props_.RefreshWindowState();
  Mark(ctx_, marker::kStateRefreshed);
  ctx_.DetailsComplete = props_.CheckRequiredFields();
  Mark(ctx_, marker::kFieldsChecked);
  // The tip needs both the setting and a start without "/s". The newsletter question below does
  // not look at the switch.
  if (ctx_.settings.tipEnabled && !silentStart_) tips_.ShowTip();
  Mark(ctx_, marker::kTipDone);
  NewsLetterQuestion();
  Mark(ctx_, marker::kNewsLetterAsked);
  SaveNewsLetterState(ctx_);
  Mark(ctx_, marker::kCreateDone);
  TrimDebugLog(ctx_);
  ctx_.ports.windows->mainStateChanged();
}

void Program::ServerStep() {
  try {
    MarkLogged(ctx_, marker::kServersBegin);
    // A missing directory fails here, where the file is opened, with the system's reason.
    if (!FileExists(ServerDirectoryPath(ctx_))) core_.LoadServerDirectory();
    MarkLogged(ctx_, marker::kServersDefaultRead);
    core_.sender().ReadDistributionTag();
    MarkLogged(ctx_, marker::kServersTagRead);
    core_.LoadServerDirectory();
    MarkLogged(ctx_, marker::kServersDirectoryRead);
    {
      // What was chosen is shown also when a write stops the choice.
      struct Show {
        SettingsWindow& window;
        ~Show() { window.ShowServers(); }
      } show{props_};
      core_.ChooseServers(true);
    }
    WriteDebugLog(ctx_, "Loaded Server File");
    MarkLogged(ctx_, marker::kServersDone);
  } catch (...) {
    // The closing marker is logged on failure too. The exception then goes on through onCreate, so
    // the lists and settings steps do not follow.
    MarkLogged(ctx_, marker::kServersDone);
    throw;
  }
}

void Program::NewsLetterQuestion() {
  // 0 means not asked yet, 1 declined and 2 accepted. Only 0 brings the question up, so an answer
  // that was stored is final.
  if (ctx_.settings.newsLetterRequest != 0) return;
  // Without a subscription mailbox (the build's default) no request could ever be sent: the
  // question would promise a mail that never goes, so it waits for a build that has one.
  if (core_.sender().NewsletterMailbox.empty()) return;
  const int answer = MessageBoxByKind(ctx_,
                                      "We send out a short newsletter by e-mail no more than 12 "
                                      "times a year. Would you like to receive it?",
                                      IconKind::Question, kButtonsYesNo);
  if (answer == kIdYes) {
    ctx_.settings.newsLetterRequest = 2;
    MessageBoxByKind(ctx_, "Your request will be sent along with your first file retrieval",
                     IconKind::None, kButtonsOk);
  } else {
    // Any answer but Yes counts as a refusal.
    ctx_.settings.newsLetterRequest = 1;
  }
}

void Program::PrepareHiddenWindows() {
  tips_.PrepareTip();
  // Prepared, never shown: it saves nothing, so the folder (which may take asking the
  // desktop) is not looked up at every start.
  PartJoiner decoder(ctx_, nullptr, std::string());
  decoder.onCreate();
}

void Program::Shutdown() {
  // Without a Start no lists were loaded here, and saving them could overwrite good files. The
  // second flag is set before the work, so a call that comes in meanwhile returns at once.
  if (!started_ || shutDown_) return;
  shutDown_ = true;
  // A message box here could hold up the end of a desktop session: the log and standard
  // error hear of a failure. The lists were written at every change already.
  try {
    Mark(ctx_, marker::kShutdownBegin);
    RequestLists& lists = core_.lists();
    // The history is cut before it is saved, so the file gets the shortened list. A failure skips
    // the remaining saves of this block, but the mailbox and clipboard watches below are still
    // stopped.
    lists.CutHistory();
    Mark(ctx_, marker::kHistoryCapped);
    lists.SaveHistory();
    Mark(ctx_, marker::kHistorySaved);
    lists.SaveQueue();
  } catch (const std::exception& e) {
    ReportQuietly(kSettingsWindowPlace, e.what());
  }
  mail_.Stop();
  try {
    Mark(ctx_, marker::kWatchStopBegin);
    watch_.Stop();
    Mark(ctx_, marker::kWatchStopped);
    Mark(ctx_, marker::kReleased);
    Mark(ctx_, marker::kShutdownDone);
  } catch (const std::exception& e) {
    ReportQuietly(kSettingsWindowPlace, e.what());
  }
  KeepTranscript();
}

void Program::ReportQuietly(const char* where, const std::string& what) noexcept {
  try {
    const std::string report = FormatErrorReport(ctx_, where, what);
    std::fprintf(stderr, "zorvik: %s\n", report.c_str());
  } catch (...) {
    // The fallback prints the raw parts and builds no new string, since building the report may be
    // what failed.
    std::fprintf(stderr, "zorvik: error in %s: %s\n", where, what.c_str());
  }
}

void Program::BeforeRestart() {
  Shutdown();
  if (instance_.release) instance_.release();
}

// Undoes BeforeRestart: the lock is taken back first, then the watches run again. Clearing
// shutDown_ lets the real end of the run save the lists once more; started_ stays set, so the
// creation steps are not repeated.
void Program::AfterFailedRestart() {
  if (instance_.retake) instance_.retake();
  shutDown_ = false;
  watch_.Start();
  mail_.Resume();
}

void Program::onTick() {
  const std::string installer = ctx_.ProgramDir + "Installer.Flg";
  if (FileExists(installer)) {
    // Deleted before the end is asked for, or the next start would find it and end as well.
    RemoveFile(installer);
    WriteDebugLog(ctx_, "Installer flag found: ending");
    ctx_.ports.app->terminate();
  }
  ++timerTicks_;
  if (ctx_.ports.network) ctx_.ports.network->poll();
  autoSend_->onTick();
  // The mailbox has a connection of its own: a request may go out meanwhile.
  if (mailSocket_) Event(kSettingsWindowPlace, [this] { mail_.Tick(); });
  // While a request is going out, the daily turn and the first showing of the window wait. The
  // tick was counted already, so an overdue daily turn comes with the first free tick.
  if (ctx_.SendInProgress) return;
  // 14400 ticks of 6 seconds are 86400 seconds, one day; the turn comes on tick 14401 and starts
  // the count anew.
  if (timerTicks_ > 14400) {
    timerTicks_ = 0;
    TrimDebugLog(ctx_);
    if (ctx_.settings.tipEnabled) tips_.ShowTip();
    return;
  }
  if (showAtStart_ && !ctx_.ports.windows->mainVisible()) {
    ctx_.ports.windows->setMainVisible(true);
    ctx_.ports.windows->bringMainToFront();
    // Cleared after the window was shown, so the ticks do not bring it back once the user hides
    // it.
    showAtStart_ = false;
  }
}

void Program::ClipboardChanged() {
  // Changes before the watch started (a start-up question is open) or after it stopped are
  // not ours to look at.
  if (!watch_.Watching()) return;
  Guarded(ctx_, kSettingsWindowPlace, [&] { watch_.OnClipboardChange(); });
  KeepTranscript();
}

void Program::ShowMainWindow() { props_.onTrayRightClick(); }

void Program::onTrayClick(TrayClick click) noexcept {
  Event(kTrayIconPlace, [&] {
    switch (click) {
      case TrayClick::Click:
        props_.onTrayClick();
        break;
      case TrayClick::DoubleClick:
        props_.onTrayDoubleClick();
        break;
      case TrayClick::RightClick:
        props_.onTrayRightClick();
        break;
    }
  });
}

void Program::onJoiner() {
  Windows& windows = *ctx_.ports.windows;
  windows.setMainVisible(false);
  // The destructor brings the main window back on every way out, an exception included. It is
  // declared before form and view, so it runs after both are gone, and view is destroyed before
  // the form it was made from.
  struct ShowMainAgain {
    Windows& windows;
    ~ShowMainAgain() {
      windows.setMainVisible(true);
      windows.bringMainToFront();
    }
  } again{windows};
  PartJoiner form(ctx_, nullptr, DownloadsDir());
  std::unique_ptr<DecodeWindow> view = windows.createDecoder(form);
  form.setWindow(view.get());
  form.onCreate();
  // createDecoder may give no window; the form is then created and dropped without anything being
  // shown.
  if (view) view->showModal();
}

void Program::onTipNow() { tips_.ShowTip(); }

void Program::onShowTipsClicked() {
  ctx_.settings.tipEnabled = props_.showTipsBox.checked;
  SaveTipState();
}

void Program::SaveTipState() {
  // Qualified because the plain name would find this member, which takes no argument. The setting
  // is stored first and the window brought in line with it afterwards.
  zorvik::SaveTipState(ctx_);
  props_.ShowTipState();
}

void Program::onFriendSend() {
  core_.sender().onFriendSend(props_.friendNameEdit.text, props_.friendAddressEdit.text,
                              props_.myNameEdit.text);
}

bool Program::onCloseQuery() {
  bool mayClose = false;  // a failure refuses the close
  Guarded(ctx_, kSettingsWindowPlace, [&] { mayClose = props_.onCloseQuery(); });
  // Reached with true only when the window's own close handler agreed and did not throw.
  if (mayClose) ctx_.ports.app->terminate();
  return mayClose;
}

std::string VersionText() { return std::string(kVersionPrefix) + " " + ZORVIK_VERSION; }

}  // namespace zorvik
