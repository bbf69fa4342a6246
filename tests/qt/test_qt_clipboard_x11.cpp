// SPDX-License-Identifier: MIT
// The clipboard adapter on a real X server of its own (Xvfb), with xclip as the other
// program: only CLIPBOARD copies are reported, each read as the watch would read it; our own
// changes are not; a large text arrives whole, and an owner that hangs costs about a second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fakes/lines.h"
#include "qt/pump.h"
#include "qt/qtclipboard.h"
#include "qt/testapp.h"

namespace zorvik {
namespace {

using Strings = std::vector<std::string>;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', from), dirs.size());
    if (::access((dirs.substr(from, end - from) + "/" + program).c_str(), X_OK) == 0) return true;
    from = end + 1;
  }
  return false;
}

// An X server for this test program alone; it picks a free display number and tells it on a
// pipe. Ends with the program (after the application, which is made later).
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(1);
      ::dup2(fds[1], 3);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

const Xvfb& Server() {
  static Xvfb server;
  return server;
}

QApplication& App() { return test::TestApp<QApplication>("test_qt_clipboard_x11"); }

using test::Pump;

class X11Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: the X11 clipboard is not tested";
    if (!OnPath("xclip")) GTEST_SKIP() << "xclip is not installed: the X11 clipboard is not tested";
    ASSERT_FALSE(Server().display().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", Server().display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    App();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    clip = std::make_unique<qt::QtClipboard>();
    // As the watch does: every reported change is read at once.
    clip->onChange = [this] { seen.push_back(clip->text()); };
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &context,
                     [this](QClipboard::Mode m) {
                       if (m == QClipboard::Selection) ++primaryChanges;
                     });
    // What an earlier test's programs left behind is told of before this.
    Own("clipboard", "ready");
    seen.clear();
  }

  void TearDown() override {
    for (auto& p : owners) {
      ::kill(static_cast<pid_t>(p->processId()), SIGCONT);
      p->kill();
      p->waitForFinished(5000);
    }
  }

  // Another program takes the selection with this text; back once Zorvik has heard of it
  // (for the CLIPBOARD: has read it).
  QProcess& Own(const char* selection, const QByteArray& text) {
    auto p = std::make_unique<QProcess>();
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start("xclip", {"-quiet", "-selection", selection});
    EXPECT_TRUE(p->waitForStarted(5000));
    p->write(text);
    p->closeWriteChannel();
    const std::size_t before = seen.size();
    const int primaryBefore = primaryChanges;
    const bool clipboard = std::string(selection) == "clipboard";
    const std::string bytes = qt::ClipboardBytes(text.toStdString());
    EXPECT_TRUE(Pump([&] {
      return clipboard ? seen.size() > before && seen.back() == bytes
                       : primaryChanges > primaryBefore;
    })) << "no change reported for "
        << selection;
    owners.push_back(std::move(p));
    return *owners.back();
  }

  // What another program pastes from the CLIPBOARD now.
  QByteArray Paste() {
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start("xclip", {"-o", "-selection", "clipboard"});
    EXPECT_TRUE(p.waitForStarted(5000));
    // Our own text is served by this process's event loop.
    EXPECT_TRUE(Pump([&] { return p.state() == QProcess::NotRunning; }));
    return p.readAllStandardOutput();
  }

  QObject context;
  std::unique_ptr<qt::QtClipboard> clip;
  Strings seen;
  int primaryChanges = 0;
  std::vector<std::unique_ptr<QProcess>> owners;
};

TEST_F(X11Clipboard, AnotherProgramsCopyArrivesAsUtf8WithCrLf) {
  Own("clipboard", "caf\xC3\xA9\nhttp://host/\n");
  EXPECT_EQ(seen, Strings{"caf\xC3\xA9\r\nhttp://host/\r\n"});
}

TEST_F(X11Clipboard, TextSelectedWithTheMouseIsNeverReported) {
  Own("primary", "http://primary/");
  Own("clipboard", "http://clipboard/");
  EXPECT_EQ(seen, Strings{"http://clipboard/"});
}

TEST_F(X11Clipboard, ZorviksOwnChangesAreNotReported) {
  clip->setText("http://own/");
  EXPECT_EQ(clip->text(), "http://own/");  // read here, not asked of the server and so of us
  EXPECT_EQ(Paste(), "http://own/");
  clip->clear();
  EXPECT_EQ(Paste(), "");

  Own("clipboard", "theirs");
  clip->clear();  // another program's text goes too
  EXPECT_EQ(Paste(), "");
  EXPECT_EQ(clip->text(), "");
  clip->setText("own again");
  Own("clipboard", "next");
  // The server's later notices of our clear and our text were not taken for copies.
  EXPECT_EQ(seen, (Strings{"theirs", "next"}));
}

TEST_F(X11Clipboard, AnOwnerThatQuitsLeavesItEmpty) {
  QProcess& owner = Own("clipboard", "gone soon");
  owner.kill();
  EXPECT_TRUE(Pump([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, (Strings{"gone soon", ""}));
}

// Several megabytes come from xclip in pieces (the INCR transfer).
TEST_F(X11Clipboard, AMailOfSeveralMegabytesArrivesWhole) {
  const auto [lf, crlf] = test::SeveralMegabytes();
  Own("clipboard", QByteArray::fromStdString(lf));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].size(), crlf.size());
  EXPECT_TRUE(seen[0] == crlf);
}

// An owner that takes the clipboard and then answers nothing: Qt's own read would wait 5 s.
TEST_F(X11Clipboard, AnOwnerThatHangsCostsAboutASecond) {
  QProcess& owner = Own("clipboard", "http://hung/");
  ASSERT_EQ(seen, Strings{"http://hung/"});
  ASSERT_EQ(::kill(static_cast<pid_t>(owner.processId()), SIGSTOP), 0);
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(clip->text(), "");
  EXPECT_LT(t.elapsed(), 4000);
  ::kill(static_cast<pid_t>(owner.processId()), SIGCONT);

  // The next owner is read as usual, not mistaken for the late answer of the hung one.
  Own("clipboard", "http://after/");
  EXPECT_EQ(seen.back(), "http://after/");
}

}  // namespace
}  // namespace zorvik
