// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "app/clipboard.h"
#include "app/core.h"
#include "app/mailboxlogin.h"
#include "app/mailwatch.h"
#include "app/pages.h"
#include "app/props.h"
#include "app/received.h"
#include "tools/tip.h"

namespace zorvik {

class Socket;

// Whether a copy that finds the program running goes on. AllowDuplicateInstance.Flg, left by
// a restarting copy, lets exactly one more copy go on and is deleted.
enum class InstanceDecision { Run, EndNow };
InstanceDecision DecideInstance(Context& ctx, bool otherCopyRunning);

// The version line the About page shows and the start-up logs: the product, its maker and
// the build's version.
inline constexpr const char* kVersionPrefix = "Zorvik, requests by mail. Version";
std::string VersionText();

// The "/s" (silent: no tip at the start) and "/p" (the window shown at the first tick)
// switches: plain substrings of the arguments run together, with case.
struct StartSwitches {
  bool silent = false;
  bool showWindow = false;
};
StartSwitches TakeSwitches(const Context& ctx);

// The process's side of a restart: the single-instance lock is given up before the new copy
// starts, and taken again when it could not start.
struct InstanceHooks {
  std::function<void()> release;
  std::function<void()> retake;
};

// The clicks the tray icon reports. A double click comes as a Click (its first press) and
// then a DoubleClick (its second), as Qt reports it.
enum class TrayClick { Click, DoubleClick, RightClick };

// The program for one run: the core (settings, lists, servers, the message and SMTP
// components and the sending road), the main window's state over it, the clipboard watch and
// the tip of the day. It is the only door for events; the front end builds the ports, hands
// them over in the context and calls in here for each event.
class QueueAutoSend;

class Program {
 public:
  Program(Context& ctx, Socket& socket, InstanceHooks instance = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The creation steps, then the hidden tip and joiner windows prepared once each. Never
  // throws: a failure ends the steps where it happened and is reported; the program then
  // runs with what was loaded.
  void Start();
  // The destruction steps: the history capped and saved, the queue saved, the clipboard
  // watch stopped. Runs once; later calls do nothing.
  void Shutdown();
  bool ShutDown() const { return shutDown_; }

  // The 6-second tick.
  void onTick();
  // The clipboard changed (the watch decides what it means).
  void ClipboardChanged();
  // Another copy asked for the window: shown centred, as the tray's right click does.
  void ShowMainWindow();
  // The tray icon (or its menu's Enabled and Open entries) was clicked: an event under the
  // tray icon's place name.
  void onTrayClick(TrayClick click) noexcept;

  // Every window and tray event runs through here: no exception leaves it, each reaches the
  // application-wide handler under the sender's place name (kSettingsWindowPlace, ...). The
  // main, tip and joiner windows, the tray menu and the front end's timer call it with their
  // handlers.
  void Event(const char* sender, const std::function<void()>& handler) noexcept;

  // Handlers of the main window that reach beyond it.
  void onJoiner();           // the part joiner, modal, with the main window hidden meanwhile
  void onTipNow();           // the tip of the day now, whatever TipEnabled says
  void onShowTipsClicked();  // TipEnabled from the box, stored at once
  void onFriendSend();       // the Friend page's Send
  // A close of the main window: true when the program may end (the window was hidden).
  bool onCloseQuery();

  Context& ctx() { return ctx_; }
  Core& core() { return core_; }
  SettingsWindow& props() { return props_; }
  RequestPages& pages() { return pages_; }
  ReceivedPage& received() { return received_; }
  Dispatcher& dispatcher() { return core_.dispatcher(); }
  RequestSender& sender() { return core_.sender(); }
  ClipboardWatch& clipboardWatch() { return watch_; }
  TipOfTheDay& tips() { return tips_; }
  const RequestFiles& files() const { return core_.lists().files(); }
  // The "/s" and "/p" switches of this run's command line.
  bool SilentStart() const { return silentStart_; }
  bool ShowWindowAtStart() const { return showAtStart_; }
  // 6-second ticks since the start or the last daily turn.
  int TimerTicks() const { return timerTicks_; }
  void SetTimerTicks(int ticks) { timerTicks_ = ticks; }
  // The folder the joiner saves into (app/downloads.h), looked up anew each time.
  std::string DownloadsDir() const;

  // The mailbox's own connection, so that a request can go out during a check; none (the
  // default): the mailbox is never read. With idleSocket, the wait for new mail (IMAP IDLE)
  // has a connection of its own, so that it goes on across the checks.
  void SetMailboxSocket(Socket* socket, Socket* idleSocket = nullptr);
  // Reads the mailbox now (the tray menu's Check Mail), as an event; at start, every Check
  // minutes and after a request went out the tick does so itself.
  void CheckMail() noexcept;
  const MailboxWatch& mailbox() const { return mail_; }

 private:
  void onCreate();
  void ServerStep();
  void SaveTipState();
  void NewsLetterQuestion();
  void PrepareHiddenWindows();
  void BeforeRestart();
  void AfterFailedRestart();
  void ReportQuietly(const char* where, const std::string& what) noexcept;
  void KeepTranscript() noexcept;
  // One reading of the mailbox of the settings as they are now; nothing without a server.
  FetchReport ReadMailbox();
  // IDLE on the mailbox of the settings as they are now: false without a server or IDLE.
  bool StartMailWait();
  std::string MailboxPasswordFor(const MailboxSettings& m, const MailboxAccount& account);

  Context& ctx_;
  InstanceHooks instance_;
  Core core_;
  SettingsWindow props_;
  RequestPages pages_;
  ReceivedPage received_;
  ClipboardWatch watch_;
  TipOfTheDay tips_;
  std::unique_ptr<QueueAutoSend> autoSend_;
  bool started_ = false;
  bool shutDown_ = false;
  bool silentStart_ = false;
  bool showAtStart_ = false;
  int timerTicks_ = 0;
  std::size_t transcriptWritten_ = 0;
  Socket* mailSocket_ = nullptr;
  MailboxPassword mailPassword_;
  std::unique_ptr<MailboxIdle> mailIdle_;
  MailboxWatch mail_;
};

}  // namespace zorvik
