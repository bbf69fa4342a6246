// SPDX-License-Identifier: MIT
#include "fakes/fakes.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "text/readastr.h"

namespace zorvik::test {

// Stands in for the program's dialogs, windows and event loop: a call leaves a record for the test
// to read, runs the test's hook where there is one, and answers from a script or a fallback.
// FakeEnv wires these fakes into a Context by address. Progress and tip windows write into logs
// shared with FakeWindows, so their events can still be read once the window is gone.
// CopyShippedData fills a folder, and OwnGateways then rewrites addresses in two of its files.
int FakeDialogs::messageBox(const std::string& text, const std::string& caption, IconKind icon,
                            int buttons) {
  Shown s;
  s.kind = "box";
  s.text = text;
  s.caption = caption;
  s.icon = icon;
  s.buttons = buttons;
  shown.push_back(s);
  // The record is in place before the hook runs and the answer is picked after it, so a hook can
  // look at shown.back() and still queue the answer to this very question.
  if (onShow) onShow();
  if (answers.empty()) return fallbackBox;
  const int a = answers.front();
  answers.pop_front();
  return a;
}

int FakeDialogs::messageDlg(const std::string& text, DlgType type, unsigned buttons,
                            int helpContext) {
  Shown s;
  s.kind = "dlg";
  s.text = text;
  s.type = type;
  s.dlgButtons = buttons;
  s.helpContext = helpContext;
  shown.push_back(s);
  if (onShow) onShow();
  // Boxes and dialogs draw from the same queue in the order they are asked: with one answer
  // scripted, a box asked first gets it and this dialog gets fallbackDlg.
  if (answers.empty()) return fallbackDlg;
  const int a = answers.front();
  answers.pop_front();
  return a;
}

std::optional<std::string> FakeDialogs::askPassword(const std::string& prompt) {
  Shown s;
  s.kind = "password";
  s.text = prompt;
  shown.push_back(s);
  if (onShow) onShow();
  if (passwords.empty()) return std::nullopt;
  std::optional<std::string> typed = passwords.front();
  passwords.pop_front();
  return typed;
}

std::vector<std::string> FakeDialogs::texts() const {
  std::vector<std::string> out;
  for (const auto& s : shown) out.push_back(s.text);
  return out;
}

FakeProgress::~FakeProgress() { log_->events.push_back("destroy"); }
void FakeProgress::moveTo(Point p) {
  log_->events.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
}
void FakeProgress::setLabel(const std::string& text) { log_->events.push_back("label " + text); }
void FakeProgress::setBar(int position) {
  log_->events.push_back("bar " + std::to_string(position));
}
void FakeProgress::hideBar() { log_->events.push_back("hidebar"); }
void FakeProgress::show() { log_->events.push_back("show"); }
void FakeProgress::showModalFor(int ms) { log_->events.push_back("modal " + std::to_string(ms)); }

void FakeWindows::moveMain(int l, int t) {
  left = l;
  top = t;
  calls.push_back("move " + std::to_string(l) + "," + std::to_string(t));
}
void FakeWindows::setMainVisible(bool v) {
  visible = v;
  calls.push_back(v ? "show" : "hide");
}
void FakeWindows::setMainTopmost(bool t) {
  topmost = t;
  calls.push_back(t ? "topmost" : "notopmost");
}
void FakeWindows::bringMainToFront() {
  ++fronts;
  calls.push_back("front");
}
std::unique_ptr<ProgressWindow> FakeWindows::createProgress() {
  ++progressCreated;
  progress->events.push_back("create");
  return std::make_unique<FakeProgress>(progress);
}

void FakeTipWindow::showModal() {
  log_->push_back("show");
  if (onShown_) onShown_(form_);
}

std::unique_ptr<TipWindow> FakeWindows::createTips(TipViewer& form) {
  tips->push_back("create");
  // The window gets its own copy of onTipShown, so setting the hook later affects only windows
  // created after that.
  return std::make_unique<FakeTipWindow>(form, tips, onTipShown);
}

void FakeApplication::processMessages() {
  ++processed;
  if (onProcess) {
    auto fn = onProcess;  // a handler may replace itself
    fn();
  }
}

FakeEnv::FakeEnv() {
  // The ports point into this very object, so the Context is usable only while this FakeEnv stays
  // at the same address.
  ctx.ports.dialogs = &dialogs;
  ctx.ports.windows = &windows;
  ctx.ports.app = &app;
  ctx.ports.clipboard = &clipboard;
  ctx.ports.taskIcon = &taskIcon;
  ctx.ports.clock = &clock;
  ctx.ports.process = &process;
  ctx.ProgramDir = dir.path();
  ::mkdir((dir.path() + "config").c_str(), 0700);
  ctx.SettingsDir = dir.path() + "config/";
  ctx.ProgramFile = dir.path() + "zorvik";
}

std::vector<std::string> FakeEnv::logLines() const {
  std::vector<std::string> out;
  const std::string all = log();
  std::size_t from = 0;
  while (from < all.size()) {
    auto end = all.find("\r\n", from);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(from, end - from);
    // The first colon followed by a blank ends the stamp: "15/03/2023 12:00:00: Sent: 2" gives
    // "Sent: 2", as the colons inside the time have no blank after them.
    const auto colon = line.find(": ");
    out.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
    from = end + 2;
  }
  return out;
}

void CopyShippedData(const std::string& folder) {
  namespace fs = std::filesystem;
  // The fuzz harnesses link these fakes without GoogleTest: a missing folder is thrown.
  const char* src = std::getenv("ZORVIK_SOURCE_DIR");
  if (src == nullptr) throw std::runtime_error("ZORVIK_SOURCE_DIR is not set");
  // Takes the top level of data/ only. copy_file throws when the target exists, so folder must not
  // hold these names yet.
  for (const auto& e : fs::directory_iterator(fs::path(src) / "data"))
    if (e.is_regular_file() && e.path().filename() != "CMakeLists.txt")
      fs::copy_file(e.path(), folder + e.path().filename().string());
}

void OwnGateways(const std::string& folder) {
  for (const char* name : {"uservers.da2", "Suggest.Ini"}) {
    const std::string file = folder + name;
    std::string text = ReadFileString(file);
    const std::string from = "@gateway.example", to = std::string("@") + kOwnGatewayDomain;
    // The search resumes behind the inserted text: a match at 10 has its 16 bytes replaced by 18,
    // and the next search starts at 28.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
}

}  // namespace zorvik::test
