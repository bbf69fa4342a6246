// SPDX-License-Identifier: MIT
#include "cli/terminal.h"

#include <cstdio>

#include "cli/qtservices.h"

namespace zorvik::cli {

namespace {

// The line break is added before writing, so text and ending go out in one call; writing by length
// also lets a NUL inside the text through.
void Show(const std::string& text) {
  const std::string shown = TerminalText(text) + "\n";
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  std::fflush(stderr);
}

// Only the label is kept, and it is printed when the window is shown modal; a plain show() prints
// nothing.
class TerminalProgress final : public ProgressWindow {
 public:
  Size size() const override { return {}; }
  void moveTo(Point) override {}
  void setLabel(const std::string& text) override { label_ = text; }
  void setBar(int) override {}
  void hideBar() override {}
  void show() override {}
  void showModalFor(int) override { Show(label_); }

 private:
  std::string label_;
};

}  // namespace

// A CR before LF is dropped and the LF kept, while any other CR turns into LF: "a\r\nb\rc" gives
// "a\nb\nc", and a CR at the very end also counts as a break.
std::string TerminalText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

int TerminalDialogs::messageBox(const std::string& text, const std::string&, IconKind,
                                int buttons) {
  Show(text);
  return buttons == kButtonsYesNo ? kIdNo : kIdOk;
}

// The order of the tests decides the answer: with mbOK and mbCancel both set, the result is
// mrCancel.
int TerminalDialogs::messageDlg(const std::string& text, DlgType, unsigned buttons, int) {
  Show(text);
  if (buttons & mbNo) return mrNo;
  if (buttons & mbCancel) return mrCancel;
  if (buttons & mbOK) return mrOk;
  return mrCancel;  // what closing it gives
}

std::optional<std::string> TerminalDialogs::askPassword(const std::string& prompt) {
  Show(prompt);
  return std::nullopt;
}

std::unique_ptr<ProgressWindow> TerminalWindows::createProgress() {
  return std::make_unique<TerminalProgress>();
}

// Asks loaded() and not services(), so that polling for events never loads the module by itself.
void TerminalApplication::processMessages() {
  if (QtServices* qt = module_.loaded()) qt->processEvents();
}

void TerminalApplication::terminate() {
  if (QtServices* qt = module_.loaded()) qt->quit();
}

}  // namespace zorvik::cli
