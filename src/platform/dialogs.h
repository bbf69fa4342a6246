// SPDX-License-Identifier: MIT
#pragma once
#include <optional>
#include <string>

namespace zorvik {

// Icon of a message box.
enum class IconKind { Exclamation = 0, Stop = 1, Information = 2, Question = 3, None = 4 };

// Message-box button sets and pressed-button ids: fixed numbers, as the windows and the
// tests pass them.
constexpr int kButtonsOk = 0;
constexpr int kButtonsYesNo = 4;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// The standard message dialog: type, button set (bit flags) and modal result.
enum class DlgType { Warning, Error, Information, Confirmation, Custom };
enum DlgButton : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbHelp = 1u << 7,
  mbOpenFolder = 1u << 8,  // "Open Folder": closes the dialog with mrOpenFolder
};
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrOpenFolder = 20;

// Modal questions and notices. Every call may let pending events run while it waits.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A system-style message box owned by the application; returns the pressed button id
  // (kIdOk, kIdYes, kIdNo; closing it otherwise gives kIdCancel, or kIdNo for Yes/No).
  virtual int messageBox(const std::string& text, const std::string& caption, IconKind icon,
                         int buttons) = 0;
  // The standard message dialog; returns a modal result (mrOk, mrYes, ...). Help buttons open
  // the given help context without closing it.
  virtual int messageDlg(const std::string& text, DlgType type, unsigned buttons,
                         int helpContext) = 0;
  // A question whose answer is typed unseen (a password): what was typed, nullopt when it was
  // cancelled.
  virtual std::optional<std::string> askPassword(const std::string& prompt) = 0;
  virtual void beep() = 0;
  // Help topic by context number; 0 opens the contents.
  virtual void showHelp(int context) = 0;
  // The folder in the desktop's file manager; false when nothing could be started to show it.
  virtual bool showFolder(const std::string& folder) = 0;
};

}  // namespace zorvik
