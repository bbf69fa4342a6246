// SPDX-License-Identifier: MIT
#pragma once
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>

#include "app/program.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "qt/mainwindow.h"
#include "qt/qtwindows.h"

namespace zorvik::test {

// The whole program over fake ports but Qt's windows, in a program folder with the shipped data,
// the reply address and SMTP server stored, and no question at start-up; the window is built
// before the start, as the tray program does. The application is the test program's own.
class WindowFixture : public ::testing::Test {
 protected:
  // servers: the lines of [Servers].
  void storeSettings(const std::string& servers = "SMTP=smtp.example.net\r\n") {
    CopyShippedData(env.dir.path());
    std::string ini =
        "[General]\r\nEmail=me@example.net\r\nNewsLetterRequest=3\r\nTipEnabled=0\r\n";
    ini += "[Servers]\r\n";
    ini += servers;
    env.dir.write("config/ZORVIK.INI", ini);
  }
  void start() {
    env.ctx.ports.windows = &windows;
    program = std::make_unique<Program>(env.ctx, socket);
    window = std::make_unique<qt::MainWindow>(*program, windows);
    program->Start();
  }
  void TearDown() override {
    window.reset();
    program.reset();
  }
  template <class W>
  W* get(const char* name) {
    W* w = window->findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  FakeEnv env;
  qt::QtWindows windows;
  FakeSocket socket;
  std::unique_ptr<Program> program;
  std::unique_ptr<qt::MainWindow> window;
};

}  // namespace zorvik::test
