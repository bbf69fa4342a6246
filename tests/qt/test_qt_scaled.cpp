// SPDX-License-Identifier: MIT
// The main window at twice the scale (QT_SCALE_FACTOR=2) on a 1280 x 1024 screen, offscreen:
// a screen of 640 x 512 of the window's own pixels, too narrow for all the notebook's tabs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <memory>
#include <string>

#include "app/program.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "fakes/tempdir.h"
#include "qt/mainwindow.h"
#include "qt/qtwindows.h"
#include "qt/windowfixture.h"

namespace zorvik {
namespace {

// The screen and the scale are the application's from its start, so this program has one
// application of its own, made before any test.
class ScaledApp final : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_.write("screen.json",
               R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 1280, "height": 1024,
                                "logicalDpi": 96, "logicalBaseDpi": 96}]})");
    qputenv("QT_QPA_PLATFORM",
            QByteArray::fromStdString("offscreen:configfile=" + dir_.file("screen.json")));
    qputenv("QT_SCALE_FACTOR", "2");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  test::TempDir dir_;
  int argc_ = 1;
  char name_[16] = "test_qt_scaled";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] const auto* const kApp = ::testing::AddGlobalTestEnvironment(new ScaledApp);

struct Scaled : test::WindowFixture {
  void SetUp() override {
    storeSettings();
    start();
    program->onTrayClick(TrayClick::RightClick);
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
  }
};

TEST_F(Scaled, TheWindowFitsTheScreenAndItsTabsScrollWithTheirCaptionsWhole) {
  const QScreen* screen = QApplication::primaryScreen();
  ASSERT_EQ(screen->geometry().size(), QSize(640, 512)) << "the scale did not take";
  ASSERT_TRUE(window->isVisible());
  EXPECT_TRUE(screen->availableGeometry().contains(window->frameGeometry()))
      << window->frameGeometry().width() << "x" << window->frameGeometry().height();
  EXPECT_GE(window->width(), 600) << "no smaller than it must be";

  auto* pages = window->findChild<QTabWidget*>(QStringLiteral("pages"));
  ASSERT_NE(pages, nullptr);
  QTabBar* tabs = pages->tabBar();
  const auto seen = [&](int i) { return tabs->rect().contains(tabs->tabRect(i)); };
  bool someHidden = false;
  for (int i = 0; i < tabs->count(); ++i) {
    SCOPED_TRACE(tabs->tabText(i).toStdString());
    EXPECT_GT(tabs->tabRect(i).width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)));
    someHidden |= !seen(i);
  }
  EXPECT_TRUE(someHidden) << "all tabs in sight: the screen is not too small for them";
  // The page on show brings its tab into sight.
  const int last = tabs->count() - 1;
  pages->setCurrentIndex(last);
  QApplication::processEvents();
  EXPECT_TRUE(seen(last));
  EXPECT_EQ(program->props().activePage, Page::About);
}

}  // namespace
}  // namespace zorvik
