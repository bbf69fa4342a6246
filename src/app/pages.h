// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "app/keys.h"
#include "core/controls.h"

namespace zorvik {

class Core;
class SettingsWindow;

// The separator of a hot-list line's title and its request text.
inline constexpr const char* HotListSeparator = " -> ";

// What a hot-list search looks in (the title) and what Request sends (the text after the
// first separator); a line without one is both.
std::string HotListTitle(const std::string& line);
std::string HotListRequest(const std::string& line);
// A hot-list line as the list shows it: the 0x9F bytes that part a mail-server request's
// recipient, subject and body lines (a byte no screen shows as a separator) as " | ".
std::string HotListShownLine(const std::string& line);

// The fields of a history line as Show Detail shows them and Request Again sends the first.
// The request text is everything before the last " via ", so a request that holds blanks (a
// mail-server request's subject and body) comes back whole; a line without " via " gives the
// text before its first blank, and nothing when it has none.
struct HistoryFields {
  std::string request;
  std::string server;    // up to the blank after the server, or to the end
  std::string dateTime;  // everything after " on "
};
HistoryFields SplitHistoryLine(const std::string& line);

// The Show Detail text: request, CR LF LF, "Via: " server, CR LF LF, "Date/Time: " date-time.
std::string HistoryDetailText(const std::string& line);

// The pages' own state, beside the main window's controls.
struct PagesState {
  // Where the next hot-list search starts: 0 at first, after a change of the search text and
  // after a search that found nothing; else one past the line found last.
  int HotListSearchPos = 0;
  // Whether a list's context menu may pop up: the last mouse-down was on one of its lines, or
  // the menu key came while one was selected.
  bool historyMenuArmed = false;  // historyList
  bool queueMenuArmed = false;    // queueList
};

// The main window's pages that make requests, system side: the manual entry of the General
// page, and History, Queued Requests and Hot List, the window's views over the core's lists.
// Commands on a line act on the selected one and do nothing without one. Every change to the
// history or the queue is written to its file before the handler returns; a write that fails is
// thrown to the caller (the line is gone in memory, the old file stays).
class RequestPages : public PagesState {
 public:
  RequestPages(SettingsWindow& props, Core& core);

  // "Go" on the General page: the typed URL, completed in its box ("www." and "ftp." get their
  // scheme), is dispatched.
  void onGo();
  RequestPages(const RequestPages&) = delete;
  RequestPages& operator=(const RequestPages&) = delete;

  // Hot List.
  void onLookForChanged();
  // Selects the next line from HotListSearchPos on whose title holds the search text, ASCII
  // case ignored; an empty text matches nothing (the view scrolls the selection into sight).
  // None: "No match for search string", and the next search starts at the first line.
  void onSearch();
  // A key pressed in the hot list or on the Search button: F3 searches again.
  void onHotListKey(Key key);
  void onSearchKey(Key key);
  void onHotListClicked();
  // Sends the selected line's request as it is: no question, no duplicate test, whatever
  // Enabled says.
  void onRequest();

  // History. The mouse-down handlers take the line under the pointer (-1 or past the end:
  // none), which becomes the selected line, and arm the menu only when there was one.
  void onHistoryMouseDown(int lineUnderPointer);
  // The menu key (or Shift+F10) in the list: the menu opens on the selected line, and only
  // when there is one.
  void onHistoryMenuKey();
  void onShowDetail();
  void onDeleteFromHistory();
  // Sends the line's request again; one that fails goes into the queue.
  void onRequestAgain();

  // Queued Requests.
  void onQueueMouseDown(int lineUnderPointer);
  void onQueueMenuKey();
  void onDeleteQueued();
  // Sends the selected line as a queued request; the line stays in the queue whatever the
  // outcome.
  void onRequestNow();
  void onDeleteAllQueued();
  // "Send Queue".
  void onSendQueue();

 private:
  void Search();
  void SelectUnderPointer(ListView& list, int line, bool& armed);
  void StateChanged();

  SettingsWindow& props_;
  Core& core_;
};

}  // namespace zorvik
