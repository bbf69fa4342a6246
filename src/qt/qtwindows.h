// SPDX-License-Identifier: MIT
#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/application.h"
#include "platform/windows.h"

namespace zorvik::qt {

// Places and shows windows for the system; the main window is whatever widget is attached.
class QtWindows final : public Windows {
 public:
  void attachMain(QWidget* main) { main_ = main; }

  Size screenSize() const override;
  Point cursorPos() const override;
  Size mainSize() const override;
  int mainLeft() const override;
  int mainTop() const override;
  void moveMain(int left, int top) override;
  bool mainVisible() const override;
  void setMainVisible(bool visible) override;
  void setMainTopmost(bool topmost) override;
  void bringMainToFront() override;
  void mainStateChanged() override;
  void hideTaskbarEntry() override {}  // a tray program's windows are tool windows already
  std::unique_ptr<ProgressWindow> createProgress() override;

  // Called when the system changed the main window's state; the view repaints from it.
  std::function<void()> onStateChanged;

 private:
  QPointer<QWidget> main_;
};

class QtApplication final : public Application {
 public:
  void processMessages() override;
  void terminate() override;
};

class QtProcess final : public Process {
 public:
  bool startDetached(const std::string& program, const std::vector<std::string>& args) override;
  [[noreturn]] void exitNow(int status) override;
};

}  // namespace zorvik::qt
