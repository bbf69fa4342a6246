// SPDX-License-Identifier: MIT
#include "app/lists.h"

namespace zorvik {

void RequestLists::Load() {
  if (keepFiles_) LoadRequestLists(ctx_, history, queue, hot, files_);
}

void RequestLists::Edited(ListName list, const ListEdit& edit) {
  if (edited) edited(list, edit);
}

void RequestLists::AddToHistory(const std::string& server, const std::string& url) {
  AddHistoryLine(ctx_, history, server, url);
  Edited(ListName::History, {ListEdit::Kind::Newest});
  SaveHistory();
}

void RequestLists::EraseFromHistory(std::size_t at) {
  history.erase(history.begin() + static_cast<std::ptrdiff_t>(at));
  Edited(ListName::History, {ListEdit::Kind::Erased, at});
  SaveHistory();
}

void RequestLists::CutHistory() {
  if (zorvik::CutHistory(history)) Edited(ListName::History, {ListEdit::Kind::Cut, history.size()});
}

void RequestLists::SaveHistory() {
  CutHistory();
  SaveHistoryFile(ctx_, history, files_);
}

void RequestLists::AppendToQueue(const std::string& line) {
  queue.push_back(line);
  SaveQueue();
}

void RequestLists::EraseFromQueue(std::size_t at) {
  queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(at));
  Edited(ListName::Queue, {ListEdit::Kind::Erased, at});
  SaveQueue();
}

void RequestLists::ClearQueue() {
  queue.clear();
  Edited(ListName::Queue, {ListEdit::Kind::Cleared});
  SaveQueue();
}

void RequestLists::SaveQueue() { SaveQueueFile(ctx_, queue, files_); }

}  // namespace zorvik
