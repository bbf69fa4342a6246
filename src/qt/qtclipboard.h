// SPDX-License-Identifier: MIT
#pragma once
#include <QClipboard>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/application.h"

class QMimeData;

namespace zorvik::qt {

// Clipboard text as the system takes it: the UTF-8 bytes with every line end (CR LF, a lone LF,
// a lone CR) made CR LF.
std::string ClipboardBytes(std::string_view utf8);

class X11Selection;

// The CLIPBOARD selection (never PRIMARY, the text selected with the mouse) for the system.
//
// Under X11 the text is read over a connection of our own with a deadline, because Qt's own
// read waits up to 5 s for a program that holds the clipboard and does not answer; elsewhere
// (Wayland, offscreen) it is read through QClipboard, which has no such deadline of ours.
class QtClipboard final : public QObject, public Clipboard {
  Q_OBJECT
 public:
  // How long a read waits for the clipboard's owner to answer each step.
  static constexpr int kReadTimeoutMs = 1000;

  explicit QtClipboard(QObject* parent = nullptr);
  ~QtClipboard() override;

  // Empty when there is no text, or when the owner does not answer in time.
  std::string text() override;
  // Empties the clipboard, whoever holds it (Qt takes it from another program too).
  void clear() override;
  // Puts the program's bytes on the clipboard, lines ended as the desktop does (LF).
  void setText(const std::string& bytes);

  // A change of the CLIPBOARD's contents that Zorvik did not make itself.
  std::function<void()> onChange;

 private:
  void modeChanged(QClipboard::Mode mode);
  bool stillAsWeLeftIt();
  X11Selection* x11();

  int ownCall_ = 0;                 // inside our own setText or clear
  QPointer<const QMimeData> ours_;  // what our setText put there, while it is there
  bool clearedByUs_ = false;
  bool isX11_ = false;
  std::unique_ptr<X11Selection> x11_;
};

}  // namespace zorvik::qt
