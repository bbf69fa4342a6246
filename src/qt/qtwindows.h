// SPDX-License-Identifier: MIT
#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/application.h"
#include "platform/windows.h"

namespace zorvik {
class Program;
}

namespace zorvik::qt {

// Places the widget, at the size it now has, in the middle of the screen.
void CentreOnScreen(QWidget& window);

// Places and shows windows for the system; the main window is whatever widget is attached.
class QtWindows final : public Windows {
 public:
  void attachMain(QWidget* main) { main_ = main; }
  // Makes the main window the first time the system needs it to be there: a start that keeps
  // it hidden builds none of its widgets.
  void setMainFactory(std::function<QWidget*()> factory) { factory_ = std::move(factory); }
  // The tip and joiner windows hand their presses to the program as events: without one
  // attached they are not made (the system then goes on as if they had been closed).
  void attachProgram(Program* program) { program_ = program; }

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
  std::unique_ptr<TipWindow> createTips(TipViewer& form) override;
  std::unique_ptr<DecodeWindow> createDecoder(PartJoiner& form) override;

  // Called when the system changed the main window's state; the view repaints from it.
  std::function<void()> onStateChanged;

 private:
  // The main window, made now when it is still to be made; null without one.
  QWidget* made() const;

  mutable QPointer<QWidget> main_;  // made on first need, also by a const question
  mutable std::function<QWidget*()> factory_;
  Program* program_ = nullptr;
};

class QtApplication final : public Application {
 public:
  void processMessages() override;
  void terminate() override;
};

}  // namespace zorvik::qt
