// SPDX-License-Identifier: MIT
#include "app/pages.h"

#include "app/core.h"
#include "app/props.h"
#include "capture/url.h"
#include "core/context.h"
#include "core/scoped.h"
#include "diag/messager.h"
#include "platform/windows.h"
#include "records/records.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

constexpr const char* kVia = " via ";
constexpr const char* kOn = " on ";

// The text before the first blank, or all of it.
std::string UpToBlank(const std::string& text) { return text.substr(0, text.find(' ')); }

}  // namespace

std::string HotListTitle(const std::string& line) {
  return line.substr(0, line.find(HotListSeparator));
}

std::string HotListRequest(const std::string& line) {
  const auto at = line.find(HotListSeparator);
  return at == std::string::npos
             ? line
             : line.substr(at + std::char_traits<char>::length(HotListSeparator));
}

std::string HotListShownLine(const std::string& line) {
  const auto at = line.find(HotListSeparator);
  const std::size_t from =
      at == std::string::npos ? 0 : at + std::char_traits<char>::length(HotListSeparator);
  if (!IsMailserverRequest(line.substr(from))) return line;
  std::string shown = line.substr(0, from);
  for (std::size_t i = from; i < line.size(); ++i) {
    if (line[i] == '\x9F')
      shown += " | ";
    else
      shown += line[i];
  }
  return shown;
}

HistoryFields SplitHistoryLine(const std::string& line) {
  HistoryFields f;
  // The program writes the request, " via ", the server and " on ", the date and time; only
  // the request can hold " via " itself, so the last one is the program's.
  const auto via = line.rfind(kVia);
  if (via == std::string::npos) {
    f.request = FirstWord(line);
    return f;
  }
  f.request = line.substr(0, via);
  const std::string rest = line.substr(via + 5);
  f.server = UpToBlank(rest);
  const auto on = rest.find(kOn);
  if (on != std::string::npos) f.dateTime = rest.substr(on + 4);
  return f;
}

std::string HistoryDetailText(const std::string& line) {
  const HistoryFields f = SplitHistoryLine(line);
  return f.request + "\r\n\n" + "Via: " + f.server + "\r\n\n" + "Date/Time: " + f.dateTime;
}

RequestPages::RequestPages(SettingsWindow& props, Core& core) : props_(props), core_(core) {}

// Manual entry

void RequestPages::onGo() {
  std::string text = Trim(props_.urlEdit.text);
  const std::string head = LowerCase(text.substr(0, 4));
  if (head == "ftp.")
    text = "ftp://" + text;
  else if (head == "www.")
    text = "http://" + text;
  props_.urlEdit.text = text;
  StateChanged();
  if (IsSupportedURL(text))
    core_.dispatcher().DispatchURL(text);
  else
    MessageBoxByKind(props_.ctx(), "The URL you entered is either invalid or not supported",
                     IconKind::Stop, kButtonsOk);
}

// Hot List

void RequestPages::onLookForChanged() {
  props_.RefreshWindowState();
  HotListSearchPos = 0;
}

void RequestPages::onSearch() { Search(); }

void RequestPages::onHotListKey(Key key) {
  if (key == Key::F3) Search();
}

void RequestPages::onSearchKey(Key key) {
  if (key == Key::F3) Search();
}

void RequestPages::onHotListClicked() { props_.RefreshWindowState(); }

void RequestPages::Search() {
  ListView& hot = props_.hotList;
  hot.itemIndex = -1;
  const PackedLines& lines = core_.lists().hot;
  const std::string& look = props_.lookForEdit.text;  // as typed, blanks and all
  const int count = static_cast<int>(lines.size());
  bool found = false;
  while (HotListSearchPos < count && !found) {
    const std::string title =
        HotListTitle(std::string(lines[static_cast<std::size_t>(HotListSearchPos)]));
    if (!look.empty() && FindNoCase(title, look) != std::string::npos) {
      hot.itemIndex = HotListSearchPos;
      found = true;
    }
    ++HotListSearchPos;
  }
  StateChanged();
  if (!found) {
    HotListSearchPos = 0;
    MessageBoxByKind(props_.ctx(), "No match for search string", IconKind::Stop, kButtonsOk);
  }
  props_.RefreshWindowState();
}

void RequestPages::onRequest() {
  if (!props_.hotList.hasSelection()) return;
  // Whatever becomes of it, the sender has told the user.
  core_.sender().SendRequest(HotListRequest(props_.hotList.text()));
}

// History

void RequestPages::SelectUnderPointer(ListView& list, int line, bool& armed) {
  armed = line >= 0 && line < static_cast<int>(list.size());
  list.itemIndex = armed ? line : -1;
  StateChanged();
}

void RequestPages::onHistoryMouseDown(int lineUnderPointer) {
  SelectUnderPointer(props_.historyList, lineUnderPointer, historyMenuArmed);
}

void RequestPages::onHistoryMenuKey() { historyMenuArmed = props_.historyList.hasSelection(); }

void RequestPages::onShowDetail() {
  if (!props_.historyList.hasSelection()) return;
  MessageBoxByKind(props_.ctx(), HistoryDetailText(props_.historyList.text()), IconKind::None,
                   kButtonsOk);
}

void RequestPages::onDeleteFromHistory() {
  const ListView& history = props_.historyList;
  if (!history.hasSelection()) return;
  // The line goes and the view follows, shown before its file is written.
  core_.lists().EraseFromHistory(static_cast<std::size_t>(history.itemIndex));
}

void RequestPages::onRequestAgain() {
  if (!props_.historyList.hasSelection()) return;
  const std::string request = SplitHistoryLine(props_.historyList.text()).request;
  // A failure is queued before it is reported. Queued means it waits already (another mail was
  // in transit); Refused, that it is no request.
  core_.sender().SendRequest(request, {false, true});
}

// Queued Requests

void RequestPages::onQueueMouseDown(int lineUnderPointer) {
  SelectUnderPointer(props_.queueList, lineUnderPointer, queueMenuArmed);
}

void RequestPages::onQueueMenuKey() { queueMenuArmed = props_.queueList.hasSelection(); }

void RequestPages::onDeleteQueued() {
  const ListView& queue = props_.queueList;
  if (!queue.hasSelection()) return;
  core_.lists().EraseFromQueue(static_cast<std::size_t>(queue.itemIndex));
}

void RequestPages::onRequestNow() {
  const ListView& queue = props_.queueList;
  if (!queue.hasSelection()) return;
  // One line of the queue goes: a failure is not queued again, and the rest of the queue
  // waits. What was set before (the whole queue being sent) comes back afterwards. The line
  // stays whatever the outcome; the user deletes it when it is no longer wanted.
  Scoped<bool> sending(props_.ctx().SendingQueue, true);
  core_.sender().SendRequest(queue.text());
}

void RequestPages::onDeleteAllQueued() { core_.lists().ClearQueue(); }

void RequestPages::onSendQueue() {
  core_.dispatcher().SendQueue();
  props_.RefreshWindowState();
}

void RequestPages::StateChanged() {
  if (Windows* w = props_.ctx().ports.windows) w->mainStateChanged();
}

}  // namespace zorvik
