// SPDX-License-Identifier: MIT
// The tool's ports: the terminal's dialogs, windows and event loop (its clock is the tray
// program's: tests/posix, its layouts test_cli_layouts).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <string>

#include "cli/qtservices.h"
#include "cli/terminal.h"
#include "fakes/tempdir.h"

namespace zorvik::cli {
namespace {

// What the calls in between write to standard error.
class StderrCapture {
 public:
  // Earlier text still in the buffer is flushed to the old target first, and a duplicate of
  // descriptor 2 is kept to switch back to.
  StderrCapture() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    std::FILE* f = std::fopen(dir_.file("err").c_str(), "w");
    ::dup2(::fileno(f), 2);
    // After dup2, descriptor 2 refers to the open file by itself, so closing the stream does not
    // end the capture.
    std::fclose(f);
  }
  ~StderrCapture() { restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // Ends the capture before reading; later output goes to the real standard error again.
  std::string text() {
    restore();
    return dir_.read("err");
  }

 private:
  void restore() {
    // saved_ doubles as the flag: it is -1 once restored, so the destructor after text() does
    // nothing.
    if (saved_ < 0) return;
    // Text still buffered must reach the file before descriptor 2 is switched back, or it would be
    // missing from text().
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  test::TempDir dir_;
  int saved_ = -1;
};

struct DlgCase {
  const char* name;
  unsigned buttons;
  int answer;
};

class TerminalDlg : public ::testing::TestWithParam<DlgCase> {};

TEST_P(TerminalDlg, AnswersWhatCommitsToNothingAtOnce) {
  TerminalDialogs dialogs;
  StderrCapture err;
  EXPECT_EQ(dialogs.messageDlg("Question?", DlgType::Confirmation, GetParam().buttons, 7),
            GetParam().answer);
  EXPECT_EQ(err.text(), "Question?\n");
}

// No is the answer wherever it is offered, even beside Cancel. OK with Help gives OK, while Retry
// alone and no buttons at all give mrCancel, though neither offers Cancel.
INSTANTIATE_TEST_SUITE_P(Cli, TerminalDlg,
                         ::testing::Values(DlgCase{"YesNo", mbYes | mbNo, mrNo},
                                           DlgCase{"YesNoCancel", mbYes | mbNo | mbCancel, mrNo},
                                           DlgCase{"OkCancel", mbOK | mbCancel, mrCancel},
                                           DlgCase{"OkHelp", mbOK | mbHelp, mrOk},
                                           DlgCase{"RetryAlone", mbRetry, mrCancel},
                                           DlgCase{"None", 0, mrCancel}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Terminal, MessageBoxesGoToStandardErrorAsLines) {
  TerminalDialogs dialogs;
  StderrCapture err;
  EXPECT_EQ(dialogs.messageBox("Keep it?", "Zorvik", IconKind::Question, kButtonsYesNo), kIdNo);
  // CR LF counts as one break, and a lone LF or CR as one each, so the text comes out as a, b, an
  // empty line, c and d.
  EXPECT_EQ(dialogs.messageBox("a\r\nb\r\n\nc\rd", "Zorvik", IconKind::None, kButtonsOk), kIdOk);
  EXPECT_EQ(err.text(), "Keep it?\na\nb\n\nc\nd\n");
}

TEST(Terminal, WindowsShowNothingButNotices) {
  TerminalWindows windows;
  windows.setMainVisible(true);
  EXPECT_FALSE(windows.mainVisible());
  StderrCapture err;
  auto progress = windows.createProgress();
  ASSERT_NE(progress, nullptr);
  progress->setLabel("...example.com/");
  progress->show();
  // A progress window with its bar prints neither its label nor its position; the expected text
  // holds only the label of the one whose bar was hidden.
  progress->setBar(50);
  auto notice = windows.createProgress();
  notice->hideBar();
  notice->setLabel("Duplicate Request");
  notice->showModalFor(60000);  // returns at once
  EXPECT_EQ(err.text(), "Duplicate Request\n");
}

TEST(Terminal, ProcessMessagesRunsTheQueuedEvents) {
  int argc = 1;
  // QCoreApplication keeps referring to argc and argv, so they are locals that outlive it.
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QtModule qt(MakeQtServices());
  bool ran = false;
  // A zero timer only queues the call, so ran stays false until processMessages turns the event
  // loop.
  QTimer::singleShot(0, [&] { ran = true; });
  TerminalApplication application(qt);
  application.processMessages();
  EXPECT_TRUE(ran);
}

TEST(Terminal, WaitingLoadsNoQt) {
  // Made without services, and loaded() must still be null after both calls.
  QtModule qt;
  TerminalApplication application(qt);
  application.processMessages();
  application.terminate();
  EXPECT_EQ(qt.loaded(), nullptr);
}

}  // namespace
}  // namespace zorvik::cli
