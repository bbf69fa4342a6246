// SPDX-License-Identifier: MIT
// The tip and part joiner windows and the tray images, offscreen: the windows show their
// form's state and hand the user's presses to its handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/program.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "qt/access.h"
#include "qt/qtwindows.h"
#include "qt/trayicon.h"
#include "tools/decode.h"
#include "tools/part_mails.h"
#include "tools/tip.h"

namespace zorvik {
namespace {

// One application for all the tests, ended before the program's statics are: the key events
// make Qt register a keyboard that has to go while Qt's list of devices is still there.
class QtApp final : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[14] = "test_qt_forms";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtApp);

QDialog* ShownDialog(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == name && d->isVisible())
      return d;
  return nullptr;
}

// While it lives, runs act on the modal window once it is up. Should the window never come,
// or stay open long after, it is closed, so that the test fails instead of hanging.
class WhenShown {
 public:
  WhenShown(QString name, std::function<void(QDialog&)> act)
      : name_(std::move(name)), act_(std::move(act)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (QDialog* d = ShownDialog(name_)) {
        poll_.stop();
        ran_ = true;
        act_(*d);
      }
    });
    poll_.start(10);
    limit_.setSingleShot(true);
    QObject::connect(&limit_, &QTimer::timeout, [this] {
      poll_.stop();
      if (!ran_) ADD_FAILURE() << "no window " << name_.toStdString();
      if (QDialog* d = ShownDialog(name_)) {
        ADD_FAILURE() << name_.toStdString() << " still open";
        d->done(0);
      }
    });
    limit_.start(5000);
  }
  bool ran() const { return ran_; }

 private:
  QString name_;
  std::function<void(QDialog&)> act_;
  QTimer poll_, limit_;
  bool ran_ = false;
};

template <typename T>
T* Child(QDialog& d, const char* name) {
  T* w = d.findChild<T*>(QString::fromUtf8(name));
  if (!w) ADD_FAILURE() << "no control " << name;
  return w;
}

void Key(QWidget& w, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
}

// The windows hand their presses to the program as events, as the tray program's do.
struct TipWindowQt : ::testing::Test {
  test::FakeEnv env;
  test::FakeSocket socket;
  Program program{env.ctx, socket};
  qt::QtWindows windows;
  int saves = 0;
  std::function<void()> onSave;

  void SetUp() override {
    windows.attachProgram(&program);
    env.ctx.ports.windows = &windows;
    // Text with markup and an ampersand, and a Latin-1 byte, as a hand-edited file has them.
    env.dir.write("tips.dat",
                  "0,Zorvik lives in the tray.\r\n"
                  "25,Requests <b>wait</b> in the queue & go later, when sent.\r\n"
                  "0,Caf\xE9 links work too.\r\n");
  }
  TipViewer Form() {
    return TipViewer(env.ctx, [this] {
      ++saves;
      if (onSave) onSave();
    });
  }
};

TEST_F(TipWindowQt, ShowsTheTipAsPlainTextAndItsButtonsReachTheForm) {
  TipViewer form = Form();
  ASSERT_EQ(env.ctx.settings.tipNumber, 1);
  WhenShown shown("tipWindow", [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Zorvik - Tip of the Day");
    EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    auto* text = Child<QLabel>(d, "tipText");
    auto* ok = Child<QPushButton>(d, "btnOk");
    auto* next = Child<QPushButton>(d, "btnNext");
    auto* previous = Child<QPushButton>(d, "btnPrevious");
    auto* help = Child<QPushButton>(d, "btnHelp");
    auto* show = Child<QCheckBox>(d, "chkShowTips");
    if (!text || !ok || !next || !previous || !help || !show) return d.done(0);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->text(), "Requests <b>wait</b> in the queue & go later, when sent.");
    EXPECT_TRUE(help->isEnabled());
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(next->text(), "&Next");
    EXPECT_TRUE(show->isChecked());

    next->click();
    EXPECT_EQ(env.ctx.settings.tipNumber, 2);
    EXPECT_EQ(text->text(), QString::fromUtf8("Caf\xC3\xA9 links work too."));
    EXPECT_FALSE(help->isEnabled()) << "the tip has no help topic";
    next->click();
    EXPECT_EQ(env.ctx.settings.tipNumber, 0) << "past the last tip comes the first";
    previous->click();
    EXPECT_EQ(env.ctx.settings.tipNumber, 2);

    show->click();
    EXPECT_FALSE(env.ctx.settings.tipEnabled);
    EXPECT_TRUE(d.isVisible());
    ok->click();
  });
  form.ShowModal();  // returns once Ok has closed it
  EXPECT_TRUE(shown.ran());
  EXPECT_EQ(saves, 1 + 3 + 1) << "preparing, Next, Next, Previous, the box";
  EXPECT_FALSE(ShownDialog("tipWindow"));
}

// Enter presses Ok (the default), Esc is its cancel button, and the close box closes as Ok
// does; Help shows the tip's topic, then closes too.
TEST_F(TipWindowQt, EveryWayOutClosesAsOkDoes) {
  struct Way {
    const char* name;
    std::function<void(QDialog&)> leave;
  };
  const std::vector<Way> ways = {
      {"Enter", [](QDialog& d) { Key(d, Qt::Key_Return); }},
      {"Esc", [](QDialog& d) { Key(d, Qt::Key_Escape); }},
      {"close box", [](QDialog& d) { d.close(); }},
      {"Help", [](QDialog& d) { Child<QPushButton>(d, "btnHelp")->click(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    env.ctx.settings.tipNumber = 0;
    env.dialogs.helpShown.clear();
    TipViewer form(env.ctx, nullptr);
    WhenShown shown("tipWindow", [&](QDialog& d) { way.leave(d); });
    form.ShowModal();
    EXPECT_TRUE(shown.ran());
    EXPECT_FALSE(ShownDialog("tipWindow"));
    EXPECT_EQ(env.dialogs.helpShown,
              std::string(way.name) == "Help" ? std::vector<int>{25} : std::vector<int>{});
  }
}

// A handler that fails is reported where the program reports every failure, and the window
// goes on; nothing is thrown through the event loop.
TEST_F(TipWindowQt, AFailingHandlerIsReportedAndTheWindowStays) {
  TipViewer form = Form();
  onSave = [] { throw std::runtime_error("the settings cannot be written"); };
  WhenShown shown("tipWindow", [&](QDialog& d) {
    Child<QPushButton>(d, "btnNext")->click();
    EXPECT_TRUE(d.isVisible());
    Child<QPushButton>(d, "btnOk")->click();
  });
  form.ShowModal();
  const auto texts = env.dialogs.texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Error in TfrmTips."), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("the settings cannot be written"), std::string::npos) << texts[0];
}

// Read by a screen reader and driven by keys: every control named, each accelerator once and
// every button with one.
TEST_F(TipWindowQt, NamesItsControlsAndGivesEachButtonItsOwnAccelerator) {
  TipViewer form = Form();
  WhenShown shown("tipWindow", [&](QDialog& d) {
    EXPECT_EQ(test::AccessProblems(&d), std::vector<std::string>{});
    EXPECT_EQ(Child<QCheckBox>(d, "chkShowTips")->text(), "&Show these tips");
    Child<QPushButton>(d, "btnOk")->click();
  });
  form.ShowModal();
  EXPECT_TRUE(shown.ran());
}

// The tip's panel is the paper of the desktop's theme: black on white in a light one, and
// light on dark in a dark one.
TEST_F(TipWindowQt, TheTipPanelTakesTheColoursOfTheTheme) {
  const QPalette before = QApplication::palette();
  QPalette dark = before;
  for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
    dark.setColor(role, QColor(32, 32, 40));
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    dark.setColor(role, QColor(235, 235, 220));
  QPalette light = before;
  light.setColor(QPalette::Base, Qt::white);
  light.setColor(QPalette::Text, Qt::black);
  struct Theme {
    const char* name;
    QPalette palette;
  };
  for (const Theme& theme : {Theme{"light", light}, Theme{"dark", dark}}) {
    SCOPED_TRACE(theme.name);
    const QPalette& palette = theme.palette;
    QApplication::setPalette(palette);
    TipViewer form = Form();
    WhenShown shown("tipWindow", [&](QDialog& d) {
      auto* text = Child<QLabel>(d, "tipText");
      if (!text) return d.done(0);
      const QImage shot = text->grab().toImage();
      const QColor paper = palette.color(QPalette::Base);
      // Inside the sunken frame, above the centred text.
      EXPECT_EQ(shot.pixelColor(shot.width() / 2, 4), paper);
      // The ink: the pixel least like the paper is nearer the theme's text colour than it.
      QColor ink = paper;
      const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
      };
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
          if (distance(shot.pixelColor(x, y), paper) > distance(ink, paper))
            ink = shot.pixelColor(x, y);
      const QColor want = palette.color(QPalette::Text);
      EXPECT_LT(distance(ink, want), distance(ink, paper)) << ink.name().toStdString();
      Child<QPushButton>(d, "btnOk")->click();
    });
    form.ShowModal();
    EXPECT_TRUE(shown.ran());
  }
  QApplication::setPalette(before);
}

const std::string kData = test::RandomBytes(3000, 5);

struct DecodeWindowQt : ::testing::Test {
  test::FakeEnv env;
  test::FakeSocket socket;
  Program program{env.ctx, socket};
  qt::QtWindows windows;
  std::string downloads = env.dir.path() + "downloads";
  PartJoiner form{env.ctx, nullptr, downloads};
  std::unique_ptr<DecodeWindow> view;
  std::vector<std::string> mails = test::PartMails(test::UUEncode("file.bin", kData), 2);

  void SetUp() override {
    windows.attachProgram(&program);
    env.ctx.ports.windows = &windows;
    view = windows.createDecoder(form);
    ASSERT_TRUE(view);
    form.setWindow(view.get());
    form.onCreate();
  }
};

TEST_F(DecodeWindowQt, NextTakesEachPartFromTheClipboardUntilTheFileIsSaved) {
  WhenShown shown("joinerWindow", [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Zorvik - UUDecoder");
    EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    auto* part = Child<QLabel>(d, "lblPart");
    auto* next = Child<QPushButton>(d, "btnNext");
    if (!part || !next) return d.done(0);
    EXPECT_EQ(next->text(), "&Next >>");
    EXPECT_EQ(part->text(), "Part 1");
    EXPECT_EQ(Child<QLabel>(d, "UseYourOwnMailer")->text().toStdString(), form.introText.caption);

    env.clipboard.content = mails[0];
    next->click();
    EXPECT_EQ(part->text(), "Part 2");
    EXPECT_EQ(env.clipboard.content, "") << "each part needs a fresh copy";
    EXPECT_TRUE(d.isVisible());
    env.clipboard.content = mails[1];
    next->click();  // the last part: decoded, saved, closed
  });
  view->showModal();
  EXPECT_TRUE(shown.ran());
  EXPECT_EQ(env.dir.read("downloads/file.bin"), kData);
  EXPECT_EQ(env.dialogs.texts(),
            std::vector<std::string>{"Decoded\r\n\n" + downloads + "/file.bin"});
  EXPECT_FALSE(ShownDialog("joinerWindow"));
}

// The joiner shows its state in the middle of its work; other events must wait until it is
// done with it.
TEST_F(DecodeWindowQt, ShowingTheStateLetsNoOtherEventRun) {
  WhenShown shown("joinerWindow", [&](QDialog& d) {
    auto otherRan = std::make_shared<bool>(false);
    QTimer::singleShot(0, [otherRan] { *otherRan = true; });
    form.partLabel.caption = "Joining and cleaning up parts";
    view->stateChanged();
    EXPECT_FALSE(*otherRan);
    EXPECT_EQ(Child<QLabel>(d, "lblPart")->text(), "Joining and cleaning up parts");
    form.onCancel();
  });
  view->showModal();
}

TEST_F(DecodeWindowQt, CancelEscAndTheCloseBoxDiscardWhatWasCollected) {
  struct Way {
    const char* name;
    std::function<void(QDialog&)> leave;
  };
  const std::vector<Way> ways = {
      {"Cancel", [](QDialog& d) { Child<QPushButton>(d, "btnCancel")->click(); }},
      {"Esc", [](QDialog& d) { Key(d, Qt::Key_Escape); }},
      {"close box", [](QDialog& d) { d.close(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    form.onCreate();
    WhenShown shown("joinerWindow", [&](QDialog& d) {
      env.clipboard.content = mails[0];
      Child<QPushButton>(d, "btnNext")->click();
      ASSERT_EQ(form.expectedPart(), 2);
      way.leave(d);
    });
    view->showModal();
    EXPECT_TRUE(shown.ran());
    EXPECT_FALSE(ShownDialog("joinerWindow"));
    EXPECT_EQ(form.expectedPart(), 1);
    EXPECT_TRUE(form.joined().empty());
  }
}

TEST_F(DecodeWindowQt, NamesItsControlsAndGivesEachButtonItsOwnAccelerator) {
  WhenShown shown("joinerWindow", [&](QDialog& d) {
    EXPECT_EQ(test::AccessProblems(&d), std::vector<std::string>{});
    form.onCancel();
  });
  view->showModal();
  EXPECT_TRUE(shown.ran());
}

TEST_F(DecodeWindowQt, HelpAndF1OpenTheJoinersTopic) {
  WhenShown shown("joinerWindow", [&](QDialog& d) {
    Child<QPushButton>(d, "btnHelp")->click();
    Key(d, Qt::Key_F1);
    EXPECT_TRUE(d.isVisible());
    form.onCancel();
  });
  view->showModal();
  EXPECT_EQ(env.dialogs.helpShown, (std::vector<int>{21, 21}));
}

// Opaque pixels of the image.
int Ink(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
  return n;
}

TEST(TrayImages, BrightAndDimAreDrawnAtEverySizeAndDiffer) {
  const QIcon bright = qt::TrayIcon::BrightIcon();
  const QIcon dim = qt::TrayIcon::DimIcon();
  for (const QIcon& icon : {bright, dim}) {
    const QList<QSize> sizes = icon.availableSizes();
    for (const int s : {16, 22, 24, 32, 48})
      EXPECT_TRUE(sizes.contains(QSize(s, s))) << "no pixmap of its own at " << s;
  }
  for (const int s : {16, 48}) {
    SCOPED_TRACE(s);
    const QImage b = bright.pixmap(s, s).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage d = dim.pixmap(s, s).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(b.size(), QSize(s, s));
    ASSERT_EQ(d.size(), QSize(s, s));
    // Most of the square is drawn, yet not all of it: a shape, not a filled block.
    EXPECT_GT(Ink(b), s * s / 2);
    EXPECT_LT(Ink(b), s * s);
    EXPECT_EQ(Ink(b), Ink(d)) << "the same shape in other colours";
    EXPECT_NE(b, d);
  }
}

}  // namespace
}  // namespace zorvik
