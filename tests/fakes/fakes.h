// SPDX-License-Identifier: MIT
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "fakes/tempdir.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/windows.h"

namespace zorvik::test {

// Records every question; answers from a script, then with the fallback.
class FakeDialogs : public Dialogs {
 public:
  struct Shown {
    std::string kind;  // "box" or "dlg"
    std::string text;
    std::string caption;
    IconKind icon = IconKind::None;
    int buttons = 0;
    DlgType type = DlgType::Custom;
    unsigned dlgButtons = 0;
    int helpContext = 0;
  };
  std::vector<Shown> shown;
  std::deque<int> answers;  // ids for boxes, modal results for dialogs
  // What is typed into each password question (kind "password"); nullopt: cancelled, as when
  // none are left.
  std::deque<std::optional<std::string>> passwords;
  int fallbackBox = kIdOk;
  int fallbackDlg = mrOk;
  int beeps = 0;
  std::vector<int> helpShown;
  std::function<void()> onShow;  // runs inside each question, as pending events would

  int messageBox(const std::string& text, const std::string& caption, IconKind icon,
                 int buttons) override;
  int messageDlg(const std::string& text, DlgType type, unsigned buttons, int helpContext) override;
  std::optional<std::string> askPassword(const std::string& prompt) override;
  void beep() override { ++beeps; }
  void showHelp(int context) override { helpShown.push_back(context); }
  std::vector<std::string> foldersShown;
  bool folderShows = true;  // what showFolder answers
  bool showFolder(const std::string& folder) override {
    foldersShown.push_back(folder);
    return folderShows;
  }
  std::vector<std::string> texts() const;
};

// Days since 1899-12-30; the layouts dd/MM/yyyy and HH:mm:ss unless a test sets others.
class FakeClock : public Clock {
 public:
  double nowDays = 45000.5;  // 15/03/2023 12:00:00
  double mono = 1000.0;
  DateTimeLayout layout;
  double now() const override { return nowDays; }
  const DateTimeLayout& dateTimeLayout() const override { return layout; }
  int utcOffset = 0;  // minutes ahead of UTC, at every date-time
  int utcOffsetMinutes(double) const override { return utcOffset; }
  double monotonicSeconds() const override { return mono; }
  void advanceSeconds(double s) {
    nowDays += s / 86400.0;
    mono += s;
  }
};

class FakeProgress : public ProgressWindow {
 public:
  struct Log {
    std::vector<std::string> events;
  };
  explicit FakeProgress(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  ~FakeProgress() override;
  Size size() const override { return {192, 32}; }
  void moveTo(Point p) override;
  void setLabel(const std::string& text) override;
  void setBar(int position) override;
  void hideBar() override;
  void show() override;
  void showModalFor(int ms) override;

 private:
  std::shared_ptr<Log> log_;
};

// A tip window: records what it is asked ("show", "state", "close", "destroy") into the
// log it shares with FakeWindows; while shown modally it runs FakeWindows::onTipShown.
class FakeTipWindow : public TipWindow {
 public:
  FakeTipWindow(TipViewer& form, std::shared_ptr<std::vector<std::string>> log,
                std::function<void(TipViewer&)> onShown)
      : form_(form), log_(std::move(log)), onShown_(std::move(onShown)) {}
  ~FakeTipWindow() override { log_->push_back("destroy"); }
  void showModal() override;
  void close() override { log_->push_back("close"); }
  void stateChanged() override { log_->push_back("state"); }

 private:
  TipViewer& form_;
  std::shared_ptr<std::vector<std::string>> log_;
  std::function<void(TipViewer&)> onShown_;
};

class FakeWindows : public Windows {
 public:
  Size screen{1024, 768};
  Point cursor{500, 400};
  Size main{640, 342};
  int left = 100, top = 100;
  bool visible = false;
  bool topmost = false;
  int fronts = 0;
  int stateChanges = 0;
  int taskbarHides = 0;
  std::vector<std::string> calls;
  std::shared_ptr<FakeProgress::Log> progress = std::make_shared<FakeProgress::Log>();
  int progressCreated = 0;

  Size screenSize() const override { return screen; }
  Point cursorPos() const override { return cursor; }
  Size mainSize() const override { return main; }
  int mainLeft() const override { return left; }
  int mainTop() const override { return top; }
  void moveMain(int l, int t) override;
  bool mainVisible() const override { return visible; }
  void setMainVisible(bool v) override;
  void setMainTopmost(bool t) override;
  void bringMainToFront() override;
  void mainStateChanged() override { ++stateChanges; }
  void hideTaskbarEntry() override { ++taskbarHides; }
  std::unique_ptr<ProgressWindow> createProgress() override;

  // Tip windows: what each was asked, and what the user does while one is on show.
  std::shared_ptr<std::vector<std::string>> tips = std::make_shared<std::vector<std::string>>();
  std::function<void(TipViewer&)> onTipShown;
  std::unique_ptr<TipWindow> createTips(TipViewer& form) override;
};

// A part joiner window: counts what it is asked; onStateChanged sees the form's state as the
// window would draw it.
class FakeDecodeWindow : public DecodeWindow {
 public:
  int shows = 0, closes = 0, stateChanges = 0;
  std::function<void()> onStateChanged;
  void showModal() override { ++shows; }
  void close() override { ++closes; }
  void stateChanged() override {
    ++stateChanges;
    if (onStateChanged) onStateChanged();
  }
};

class FakeApplication : public Application {
 public:
  int processed = 0;
  bool terminated = false;
  std::function<void()> onProcess;  // what a pending event would do
  void processMessages() override;
  void terminate() override { terminated = true; }
};

class FakeClipboard : public Clipboard {
 public:
  std::string content;
  int clears = 0;
  std::string text() override { return content; }
  void clear() override {
    content.clear();
    ++clears;
  }
};

class FakeTaskIcon : public TaskIcon {
 public:
  bool bright = true;
  std::string tip;
  bool active = true;
  std::vector<bool> activeHistory;
  void setBright(bool b) override { bright = b; }
  void setToolTip(const std::string& t) override { tip = t; }
  void setActive(bool a) override {
    active = a;
    activeHistory.push_back(a);
  }
};

class FakeProcess : public Process {
 public:
  struct Started {
    std::string program;
    std::vector<std::string> args;
  };
  std::vector<Started> started;
  bool startResult = true;
  bool startDetached(const std::string& program, const std::vector<std::string>& args) override {
    started.push_back({program, args});
    return startResult;
  }
  struct Exit {
    int status;
  };
  // Thrown instead of ending the test process.
  [[noreturn]] void exitNow(int status) override { throw Exit{status}; }
};

// Copies the files that ship with the program (the source tree's data/) into folder, which
// ends with its separator.
void CopyShippedData(const std::string& folder);

// The domain that OwnGateways gives the shipped templates: a gateway the user's own network
// runs, which no rule takes for a placeholder.
inline constexpr const char* kOwnGatewayDomain = "gateway.home.arpa";

// As a user who runs the shipped templates' gateways does it: the placeholder addresses
// (@gateway.example) of the server directory and Suggest.Ini in folder become addresses at
// kOwnGatewayDomain. A test of the templates' command words runs on these.
void OwnGateways(const std::string& folder);

// A context wired to fresh fakes, with ProgramDir and SettingsDir in a temporary folder.
struct FakeEnv {
  TempDir dir;
  FakeDialogs dialogs;
  FakeWindows windows;
  FakeApplication app;
  FakeClipboard clipboard;
  FakeTaskIcon taskIcon;
  FakeClock clock;
  FakeProcess process;
  Context ctx;

  FakeEnv();
  std::string log() const { return dir.read("DebugLog.Txt"); }
  // The debug log's texts, without date and time.
  std::vector<std::string> logLines() const;
};

}  // namespace zorvik::test
