// SPDX-License-Identifier: MIT
// The Wayland clipboard adapter over stand-ins for wl-paste and wl-copy (wlfake/: scripts that
// note how they were called, and a watch that tells of a change when sent SIGUSR1): what is
// read and in which form, an owner that hangs, the clear, the watch's first line and its
// restart; and which adapter a session gets. The real tools under a compositor are the
// whole-program test wayland_clipboard.sh.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/tempdir.h"
#include "qt/pump.h"
#include "qt/testapp.h"
#include "qt/wlclipboard.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// Drives the Wayland clipboard adapter through scripts that stand in for wl-paste and wl-copy,
// then checks which adapter a session would get. The fixture and the scripts share one temporary
// folder: a test writes the clipboard's types and data there and reads back the calls made, the
// pids of the watches and the changes told. A watch test has to start the watch first, then alter
// the files, then signal the watch, pumping Qt's event loop so that the adapter's callbacks can
// raise the counters. The last test works on environment variables instead and looks at the choice
// that comes back.
QGuiApplication& App() { return test::TestApp<QGuiApplication>("test_qt_wlclipboard"); }

using test::Pump;

// Signal 0 delivers nothing and just asks whether the pid exists. The guard is needed because kill
// takes 0 and negative numbers as process groups. A child that has ended but was not waited for
// still counts as alive.
bool Alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

class WlClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // The stand-ins work on the files beside them (wlfake/wl-paste tells which).
    const char* src = std::getenv("ZORVIK_SOURCE_DIR");
    // A fatal failure in SetUp keeps the test body from running, and the path below must not be
    // built from a null pointer.
    ASSERT_NE(src, nullptr);
    for (const char* tool : {"wl-paste", "wl-copy"}) {
      const fs::path to = dir.file(tool);
      fs::copy_file(fs::path(src) / "tests/qt/wlfake" / tool, to);
      // Replaces the whole mode, so the copy can be run whatever mode the source tree gave it.
      fs::permissions(to, fs::perms::owner_all);
    }
    // From the start data exists and types does not: the state the tests take as no selection.
    dir.write("data", "");
  }

  qt::WaylandTools tools() const {
    // The first two are the copied scripts, but the counter is the real wc, looked up on PATH. The
    // watch is later expected to name this same path as its command.
    return {QString::fromStdString(dir.file("wl-paste")),
            QString::fromStdString(dir.file("wl-copy")),
            QStandardPaths::findExecutable(QStringLiteral("wc"))};
  }

  // What another program copies.
  void copied(const std::string& types, const std::string& data) {
    // Two writes, not one step, so a test finishes this call before it reads the clipboard or
    // signals the watch.
    dir.write("types", types);
    dir.write("data", data);
  }

  // Each call as its arguments.
  std::vector<std::vector<std::string>> calls() const {
    // Starts with one open entry. A blank line closes a call and opens the next, so
    // "--list-types", blank, "--clear", blank gives two filled entries and an empty third.
    std::vector<std::vector<std::string>> out(1);
    std::string all;
    try {
      all = dir.read("calls");
    } catch (...) {
      // A read that fails is taken as no call made so far.
      return {};
    }
    std::size_t from = 0;
    while (from < all.size()) {
      const std::size_t end = all.find('\n', from);
      const std::string line = all.substr(from, end - from);
      from = end + 1;
      if (line.empty())
        out.emplace_back();
      else
        out.back().push_back(line);
    }
    // Drops the entry that the last blank line opened. A call whose closing blank line is not yet
    // written is dropped with it.
    out.pop_back();
    return out;
  }

  // Gives the pids in file order, dead watches included. The restart test relies on this: the
  // first watch is at the front and its successor at the back.
  std::vector<pid_t> watches() const {
    std::vector<pid_t> out;
    std::string all;
    try {
      all = dir.read("watch.pids");
    } catch (...) {
      return out;
    }
    std::size_t from = 0;
    while (from < all.size()) {
      const std::size_t end = all.find('\n', from);
      out.push_back(static_cast<pid_t>(std::stol(all.substr(from, end - from))));
      from = end + 1;
    }
    return out;
  }

  // Counts line ends, so a line still being written does not count yet.
  int told() const {
    try {
      const std::string all = dir.read("told");
      return static_cast<int>(std::count(all.begin(), all.end(), '\n'));
    } catch (...) {
      return 0;
    }
  }

  // Starts the adapter's watch and waits until it runs.
  void watch(qt::WlClipboard& clip) {
    // Set before start() so that no early call is missed. The counters belong to the fixture,
    // which outlives an adapter made in the test body.
    clip.onChange = [this] { ++changes; };
    clip.onWatchLost = [this] { ++losses; };
    clip.start();
    // Callers take watches().front() straight afterwards, so the pid has to be in the file by
    // then.
    ASSERT_TRUE(Pump([&] { return !watches().empty(); })) << "the watch did not start";
  }

  // The watch tells of a change, and the adapter has taken its line in.
  // Once the watch has told of it, everything it printed before is in the pipe: a short run
  // of the event loop then takes in a line that should not count as well.
  void change(pid_t watch, int expectChanges) {
    // Taken before the signal, so only a line written later ends the wait. expectChanges is a
    // running total: the second change of a test passes 2, not 1.
    const int before = told();
    ::kill(watch, SIGUSR1);
    // With >= the wait also ends when too many changes came in; tests that care compare the exact
    // count after the settling run.
    ASSERT_TRUE(Pump([&] { return told() > before && changes >= expectChanges; }))
        << "changes: " << changes << ", expected " << expectChanges;
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
  }

  // GoogleTest makes a new fixture for each test, so the folder and both counters start fresh.
  test::TempDir dir;
  int changes = 0;
  int losses = 0;
};

using Args = std::vector<std::string>;

TEST_F(WlClipboardTest, ReadsTheTextInItsBestFormWithEveryLineEndedCrLf) {
  qt::WlClipboard clip(tools());
  copied("text/html\nTEXT\ntext/plain;charset=utf-8\nimage/png\n",
         "first\nsecond\r\nthird\rfourth \xc3\xa9\n");
  // LF, CR LF and a lone CR each become one CR LF, so the pair after "second" is not doubled. The
  // two bytes of the accented letter pass unchanged.
  EXPECT_EQ(clip.text(), "first\r\nsecond\r\nthird\r\nfourth \xc3\xa9\r\n");
  const auto c = calls();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], Args({"--list-types"}));
  // Without --no-newline, wl-paste may add a line feed of its own, which would look like part of
  // the text.
  EXPECT_EQ(c[1], Args({"--no-newline", "--type", "text/plain;charset=utf-8"}));
}

TEST_F(WlClipboardTest, AMailOfSeveralMegabytesArrivesWhole) {
  // The joiner takes whole mails of UUencoded parts from the clipboard.
  std::string lf, crlf;
  // A line takes 62 bytes with its LF, so the loop stops after 101476 lines, at 6291512 bytes; the
  // CR LF form is one byte longer per line. The letter changes from line to line, so a lost or
  // swapped piece shows.
  for (int i = 0; lf.size() < std::size_t{6} * 1024 * 1024; ++i) {
    const std::string line = "M" + std::string(60, static_cast<char>('!' + i % 64));
    lf += line + "\n";
    crlf += line + "\r\n";
  }
  qt::WlClipboard clip(tools());
  copied("text/plain;charset=utf-8\n", lf);
  const std::string got = clip.text();
  EXPECT_EQ(got.size(), crlf.size());
  // Compared outside the macro, so a failure does not print two texts of over six million bytes.
  EXPECT_TRUE(got == crlf) << "the text differs";
}

TEST_F(WlClipboardTest, NoTextIsEmpty) {
  qt::WlClipboard clip(tools());
  EXPECT_EQ(clip.text(), "") << "no selection";
  copied("image/png\napplication/octet-stream\n", "\x89PNG");
  EXPECT_EQ(clip.text(), "") << "no form of text";
  // With no form of text on offer, the adapter stops after listing the types and asks for no data.
  for (const Args& call : calls()) EXPECT_EQ(call, Args({"--list-types"}));
}

TEST_F(WlClipboardTest, AnOwnerThatDoesNotAnswerGivesNothingAndIsNotWaitedForLonger) {
  qt::WlClipboard clip(tools());
  copied("text/plain\n", "http://late.example/");
  dir.write("hang", "");
  EXPECT_EQ(clip.text(), "");
  const pid_t hung = static_cast<pid_t>(std::stol(dir.read("hung.pid")));
  // Nothing is pumped in between, so the process must be ended and waited for by the time text()
  // returns.
  EXPECT_FALSE(Alive(hung)) << "the read that hung is still running";
  ::unlink(dir.file("hang").c_str());
  EXPECT_EQ(clip.text(), "http://late.example/") << "the next read is a fresh one";
}

TEST_F(WlClipboardTest, ClearEmptiesTheClipboardThroughWlCopy) {
  qt::WlClipboard clip(tools());
  copied("text/plain\n", "x");
  clip.clear();
  const auto c = calls();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0], Args({"wl-copy", "--clear"}));
  EXPECT_EQ(clip.text(), "");
}

TEST_F(WlClipboardTest, TheWatchRunsTheToolsWithoutAShellAndTellsOfEachChange) {
  qt::WlClipboard clip(tools());
  watch(clip);
  const auto c = calls();
  ASSERT_FALSE(c.empty());
  // The counter's path and -c are separate arguments with no sh before them, so there is no
  // command line for a shell to split.
  EXPECT_EQ(c.back(), Args({"--watch", tools().counter.toStdString(), "-c"}));
  const pid_t w = watches().front();
  copied("text/plain\n", "http://one.example/");
  change(w, 1);
  // Text full of shell syntax has to count as one change and come back byte for byte.
  copied("text/plain\n", "a; rm -rf \"$HOME\" `x` $(y)");
  change(w, 2);
  EXPECT_EQ(clip.text(), "a; rm -rf \"$HOME\" `x` $(y)");
  EXPECT_EQ(losses, 0);
}

TEST_F(WlClipboardTest, WhatTheClipboardHeldWhenTheWatchBeganIsNoChange) {
  struct Case {
    const char* name;
    bool heldSomething;
  };
  for (const Case& k : {Case{"a text copied before the start", true},
                        Case{"an empty clipboard at the start", false}}) {
    SCOPED_TRACE(k.name);
    // Both cases share one fixture. With the old pid file left in place, watch() would return at
    // once and front() would name the watch of the case before.
    changes = 0;
    ::unlink(dir.file("watch.pids").c_str());
    ::unlink(dir.file("types").c_str());
    if (k.heldSomething) copied("text/plain\n", "http://before.example/");
    qt::WlClipboard clip(tools());
    watch(clip);
    copied("text/plain\n", "http://after.example/");
    // Had the watch's first line counted, this would be the second change.
    change(watches().front(), 1);
    EXPECT_EQ(changes, 1);
  }
}

TEST_F(WlClipboardTest, OurOwnClearIsNoChangeWhereTheWatchTellsOfIt) {
  qt::WlClipboard clip(tools());
  watch(clip);
  const pid_t w = watches().front();
  clip.clear();
  ::kill(w, SIGUSR1);  // the emptied clipboard, as newer watches tell of it
  // Waits for the watch's side alone, as the adapter should report nothing here. A line wrongly
  // counted shows in the exact count after the next change.
  ASSERT_TRUE(Pump([&] { return told() == 1; }));
  copied("text/plain\n", "next");
  change(w, 1);
  EXPECT_EQ(changes, 1) << "our own clear counted";
  copied("text/plain\n", "");
  change(w, 2);  // emptied by another program: a change like any other
  EXPECT_EQ(changes, 2);
}

TEST_F(WlClipboardTest, AWatchThatDiesIsRestartedOnceThenItsLossIsTold) {
  qt::WlClipboard clip(tools());
  watch(clip);
  const pid_t first = watches().front();
  ::kill(first, SIGKILL);
  // The dead watch's pid stays in the file, so two entries mean one start and one restart.
  ASSERT_TRUE(Pump([&] { return watches().size() == 2; })) << "not restarted";
  EXPECT_EQ(losses, 0);
  copied("text/plain\n", "http://after-restart.example/");
  change(watches().back(), 1);

  ::kill(watches().back(), SIGKILL);
  ASSERT_TRUE(Pump([&] { return losses == 1; })) << "the loss was not told";
  EXPECT_EQ(watches().size(), 2u) << "restarted more than once";
  EXPECT_EQ(clip.text(), "http://after-restart.example/") << "reading still works";
}

TEST_F(WlClipboardTest, TheWatchEndsWithTheAdapter) {
  pid_t w = 0;
  {
    qt::WlClipboard clip(tools());
    watch(clip);
    w = watches().front();
    ASSERT_TRUE(Alive(w));
  }
  // The adapter's destructor has just run, and nothing is pumped before this check, so it must
  // itself see the process to its end.
  EXPECT_FALSE(Alive(w));
  EXPECT_EQ(losses, 0) << "an end of ours is no loss";
}

TEST(WlPickTextType, TheFormOfTextIsChosenAsAnX11ProgramsClipboardIsRead) {
  struct Case {
    const char* listed;
    const char* chosen;
  };
  // Rank decides, not the place in the list: in the second row UTF8_STRING comes third and still
  // beats TEXT and STRING before it. The charset is matched in either case but given back as
  // listed, and a CR LF or a missing line end makes no difference.
  const Case cases[] = {
      {"text/plain\ntext/plain;charset=utf-8\nUTF8_STRING\n", "text/plain;charset=utf-8"},
      {"TEXT\nSTRING\nUTF8_STRING\ntext/plain\n", "UTF8_STRING"},
      {"text/html\ntext/plain\n", "text/plain"},
      {"text/html\nTEXT\nSTRING\n", "TEXT"},
      {"STRING", "STRING"},
      {"text/plain;charset=UTF-8\r\n", "text/plain;charset=UTF-8"},  // as listed
      {"text/html\ntext/uri-list\nimage/png\n", ""},
      {"", ""},
  };
  for (const Case& k : cases)
    EXPECT_EQ(qt::PickTextType(QByteArray(k.listed)).toStdString(), k.chosen) << k.listed;
}

// The environment of one case, put back afterwards.
class Environment {
 public:
  explicit Environment(const std::vector<const char*>& names) {
    for (const char* n : names) {
      const char* v = std::getenv(n);
      // The value is copied because a later setenv may make getenv's pointer stale. An empty
      // optional keeps unset apart from set but empty. Names are kept as pointers and must outlive
      // the object, as literals do.
      saved_.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
    }
  }
  ~Environment() {
    for (const auto& [n, v] : saved_) {
      if (v)
        ::setenv(n, v->c_str(), 1);
      else
        ::unsetenv(n);
    }
  }
  static void Set(const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Makes an unset variable differ from an empty one in a comparison.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "(unset)";
}

TEST(WlChooseClipboard, WithoutAWatchOnWaylandTheProgramGoesThroughXWayland) {
  // Made before the cases change the platform variables, so the application starts under the
  // session's own.
  App();
  test::TempDir empty;
  test::TempDir tools;
  tools.write("wl-paste", "#!/bin/sh\n");
  tools.write("wl-copy", "#!/bin/sh\n");
  ::chmod(tools.file("wl-paste").c_str(), 0755);
  ::chmod(tools.file("wl-copy").c_str(), 0755);
  const std::string withTools = tools.path() + ":/usr/bin:/bin";
  char name[] = "zorvik";
  char platformArg[] = "-platform";
  char xcb[] = "xcb";
  char* plain[] = {name, nullptr};
  char* chosen[] = {name, platformArg, xcb, nullptr};

  struct Case {
    const char* name;
    const char* wayland;
    const char* display;
    const char* platform;  // QT_QPA_PLATFORM before
    bool platformArgument;
    std::string path;
    bool isWayland;
    std::string why;  // empty: none given
    const char* platformAfter;
  };
  // The platform turns to xcb just in the second and third rows: a Wayland session with an X
  // display, no watch, and no platform named by the user. The other Wayland rows still give the
  // reason but leave the variable as it was.
  const Case cases[] = {
      {"an X11 session", nullptr, ":5", nullptr, false, withTools, false, "", "(unset)"},
      {"no wl-clipboard", "wayland-1", ":5", nullptr, false, empty.path(), true,
       "wl-paste and wl-copy (wl-clipboard) are not installed", "xcb"},
      {"a compositor that is not there", "/nonexistent/wayland-9", ":5", nullptr, false, withTools,
       true, "the compositor offers no data control", "xcb"},
      {"a platform the user chose", "wayland-1", ":5", "wayland", false, empty.path(), true,
       "wl-paste and wl-copy (wl-clipboard) are not installed", "wayland"},
      {"a platform chosen on the command line", "wayland-1", ":5", nullptr, true, empty.path(),
       true, "wl-paste and wl-copy (wl-clipboard) are not installed", "(unset)"},
      {"no X display to go through", "wayland-1", nullptr, nullptr, false, empty.path(), true,
       "wl-paste and wl-copy (wl-clipboard) are not installed", "(unset)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Has to come before the first Set to save the real values. It ends with each pass, so no case
    // sees the settings of the one before.
    Environment env({"WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM", "PATH"});
    Environment::Set("WAYLAND_DISPLAY", k.wayland);
    Environment::Set("DISPLAY", k.display);
    Environment::Set("QT_QPA_PLATFORM", k.platform);
    Environment::Set("PATH", k.path.c_str());
    const qt::ClipboardChoice choice =
        k.platformArgument ? qt::ChooseClipboard(3, chosen) : qt::ChooseClipboard(1, plain);
    EXPECT_EQ(choice.wayland, k.isWayland);
    EXPECT_FALSE(choice.watch.has_value());
    EXPECT_EQ(choice.noWatch, k.why);
    EXPECT_EQ(Env("QT_QPA_PLATFORM"), k.platformAfter);
  }
}

}  // namespace
}  // namespace zorvik
