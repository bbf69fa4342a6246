// SPDX-License-Identifier: MIT
// The clipboard adapter offscreen: the bytes it hands the system, and which changes it tells
// of. Another program's copy is played by QClipboard itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <string>

#include "fakes/lines.h"
#include "qt/qtclipboard.h"
#include "qt/testapp.h"

namespace zorvik {
namespace {

// Checks the line-end conversion alone, then the adapter against the QClipboard of the same
// process. Text set straight on QClipboard stands for another program and must raise the count of
// changes, while text set through the adapter must not. No test runs the event loop before reading
// the count, so the notice has to arrive within the call that makes the change.
QApplication& App() { return test::TestApp<QApplication>("test_qt_clipboard"); }

TEST(ClipboardBytes, EveryLineEndBecomesCrLf) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  // The NUL case gives its lengths, 4 and 5, because a string built from the bare literal would
  // end at the NUL.
  const Case cases[] = {
      {"empty", "", ""},
      {"no line end", "http://host/", "http://host/"},
      {"LF", "a\nb", "a\r\nb"},
      {"CR", "a\rb", "a\r\nb"},
      {"CR LF kept", "a\r\nb", "a\r\nb"},
      {"LF CR is two", "a\n\rb", "a\r\n\r\nb"},
      {"CR CR LF is two", "a\r\r\nb", "a\r\n\r\nb"},
      {"only line ends", "\n\r\n\r", "\r\n\r\n\r\n"},
      {"CR at the end", "a\r", "a\r\n"},
      {"LF at the end", "a\n", "a\r\n"},
      {"UTF-8 untouched", "caf\xC3\xA9\n\xF0\x9F\x93\x8E", "caf\xC3\xA9\r\n\xF0\x9F\x93\x8E"},
      {"NUL kept", std::string("a\0\nb", 4), std::string("a\0\r\nb", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qt::ClipboardBytes(c.in), c.out);
  }
}

class QtClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before onChange is set, so this clearing is not counted and each test starts from
    // zero.
    QGuiApplication::clipboard()->clear();
    clip.onChange = [this] { ++changes; };
  }
  // Members are built in the order declared, so the application exists before the adapter.
  QApplication& app = App();
  qt::QtClipboard clip;
  int changes = 0;
};

TEST_F(QtClipboardTest, AnotherProgramsTextArrivesAsUtf8WithCrLf) {
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8("caf\xC3\xA9\nzwei\rdrei\r\n\xF0\x9F\x93\x8E"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(clip.text(), "caf\xC3\xA9\r\nzwei\r\ndrei\r\n\xF0\x9F\x93\x8E");
}

TEST_F(QtClipboardTest, NoTextIsEmpty) {
  EXPECT_EQ(clip.text(), "");
  auto* data = new QMimeData;
  // A change without text is still reported, though text() then gives an empty string. The
  // clipboard takes ownership of data.
  data->setData("application/octet-stream", "\x01\x02");
  QGuiApplication::clipboard()->setMimeData(data);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(clip.text(), "");
}

TEST_F(QtClipboardTest, ZorviksOwnChangesAreNotReported) {
  QClipboard* board = QGuiApplication::clipboard();
  clip.setText("http://own/\r\nline");
  // Qt's side holds a bare LF; the CR comes back when the adapter reads the text.
  EXPECT_EQ(board->text(), "http://own/\nline");
  EXPECT_EQ(clip.text(), "http://own/\r\nline");
  clip.clear();
  EXPECT_EQ(board->text(), "");
  EXPECT_EQ(changes, 0);

  board->setText("theirs");
  EXPECT_EQ(changes, 1);
  clip.clear();
  EXPECT_EQ(clip.text(), "");
  EXPECT_EQ(changes, 1);
  // Whatever comes after our own changes is reported again.
  board->setText("next");
  // Goes past the adapter, so it counts: "theirs" 1, "next" 2, this clearing 3, "last" 4.
  board->clear();
  clip.setText("own");
  board->setText("last");
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(clip.text(), "last");
}

TEST_F(QtClipboardTest, AMailOfSeveralMegabytesArrivesWhole) {
  const auto [lf, crlf] = test::SeveralMegabytes();
  QGuiApplication::clipboard()->setText(QString::fromStdString(lf));
  const std::string got = clip.text();
  ASSERT_GT(got.size(), 5'000'000u);
  EXPECT_EQ(got.size(), crlf.size());
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print megabytes of text on a mismatch.
  EXPECT_TRUE(got == crlf);
}

}  // namespace
}  // namespace zorvik
