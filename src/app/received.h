// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/controls.h"

namespace zorvik {

struct Context;

// A file the mailbox gave, as the Received page lists it.
struct SavedRow {
  std::string path;
  std::string name;  // the path's last component
  std::uint64_t size = 0;
  long long when = 0;   // seconds since 1970 (UTC); 0: not known
  std::string request;  // the request it answered; empty: not known
};
// A file still waiting for parts.
struct WaitingRow {
  std::string series;
  std::string name;
  int have = 0;
  int total = 0;
};

// The files saved that are still on disk (newest first; of two saves to one path the later),
// and the files waiting, as the program folder's store keeps them; a request is named where
// the reply answered a Message-ID that Sent.Ids records with its request. busy: another
// reading holds the store, and nothing was read. Throws FileError.
struct ReceivedListing {
  std::vector<SavedRow> saved;
  std::vector<WaitingRow> waiting;
  bool busy = false;
};
ReceivedListing ListReceived(Context& ctx);

// "812 bytes", "12.3 KB", "4.5 MB", "1.2 GB" (1024 each, the tenths cut off).
std::string SizeText(std::uint64_t bytes);

// The Received page, system side: the two lists, and Open, Open Folder and Delete on the line
// selected in one of them (a selection in one list takes it from the other). Handlers call
// Windows::mainStateChanged(); errors are shown in a message box, never thrown.
class ReceivedPage {
 public:
  ReceivedPage(Context& ctx, std::string (*downloadFolder)(const Context&));

  // What the page shows: the column texts of each line.
  std::vector<SavedRow> saved;
  std::vector<WaitingRow> waiting;
  int savedIndex = -1;
  int waitingIndex = -1;
  ButtonControl openButton;
  ButtonControl openFolderButton;
  ButtonControl deleteButton;

  // The columns of a saved line: name, size, when (the user's short date and long time),
  // request; and of a waiting one: name, "3 of 5" ("3 of ?" while the total is not known).
  std::vector<std::string> SavedColumns(const SavedRow& row) const;
  static std::vector<std::string> WaitingColumns(const WaitingRow& row);

  // Reads the lists again, the selection kept on its file; a store that is busy or cannot be
  // read leaves the lists as they were.
  void Refresh();
  void onSavedSelected(int index);
  void onWaitingSelected(int index);
  // The selected saved file, with the desktop's program for it.
  void onOpen();
  // The selected saved file's folder; with none selected, the download folder.
  void onOpenFolder();
  // After a Yes to the question: a saved file is deleted from disk, a waiting one's parts
  // from the store.
  void onDelete();

 private:
  void buttons();
  void tell(const std::string& text);
  void stateChanged();

  Context& ctx_;
  std::string (*downloadFolder_)(const Context&);
};

}  // namespace zorvik
