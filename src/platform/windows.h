// SPDX-License-Identifier: MIT
#pragma once
#include <memory>
#include <string>

namespace zorvik {

struct Point {
  int x = 0;
  int y = 0;
};
struct Size {
  int width = 0;
  int height = 0;
};

// The small always-on-top progress window of a send, also used for notices.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  virtual Size size() const = 0;
  virtual void moveTo(Point topLeft) = 0;
  virtual void setLabel(const std::string& text) = 0;
  virtual void setBar(int position) = 0;  // 0..100
  virtual void hideBar() = 0;
  virtual void show() = 0;  // not modal
  // Modal until the given time has passed; then it closes itself.
  virtual void showModalFor(int milliseconds) = 0;
};

class TipViewer;  // tools/tip.h

// The tip of the day window over a TipViewer: the form keeps the controls' state and handles
// their events; the window shows that state and calls the handlers.
class TipWindow {
 public:
  virtual ~TipWindow() = default;
  // Modal until close() (which the form's Ok and Help call).
  virtual void showModal() = 0;
  virtual void close() = 0;
  // The form's controls changed: show them again.
  virtual void stateChanged() = 0;
};

class PartJoiner;  // tools/decode.h

// The part joiner's window over a PartJoiner, which keeps the controls' state and handles
// their events; the window shows that state and calls the handlers.
class DecodeWindow {
 public:
  virtual ~DecodeWindow() = default;
  // Modal until close() (which Cancel and a finished decoding call).
  virtual void showModal() = 0;
  virtual void close() = 0;
  // The form's controls changed: show them now, without letting other events run (the
  // decoding in between must not be re-entered).
  virtual void stateChanged() = 0;
};

// What the system asks of the window system. The main window's controls are system state
// (SettingsWindow); this port only places and shows windows.
class Windows {
 public:
  virtual ~Windows() = default;
  virtual Size screenSize() const = 0;
  virtual Point cursorPos() const = 0;

  virtual Size mainSize() const = 0;
  virtual int mainLeft() const = 0;
  virtual int mainTop() const = 0;
  virtual void moveMain(int left, int top) = 0;
  virtual bool mainVisible() const = 0;
  virtual void setMainVisible(bool visible) = 0;
  virtual void setMainTopmost(bool topmost) = 0;
  virtual void bringMainToFront() = 0;
  // The main window's state (pages, focus, enabled flags) changed: show it again.
  virtual void mainStateChanged() = 0;
  // Keep the application from showing a taskbar entry of its own.
  virtual void hideTaskbarEntry() = 0;

  virtual std::unique_ptr<ProgressWindow> createProgress() = 0;
  // A new tip window over the form, not yet shown; none where tips are not shown.
  virtual std::unique_ptr<TipWindow> createTips(TipViewer& /*form*/) { return nullptr; }
  // A new part joiner window over the form, not yet shown; none where it is not shown.
  virtual std::unique_ptr<DecodeWindow> createDecoder(PartJoiner& /*form*/) { return nullptr; }
};

}  // namespace zorvik
