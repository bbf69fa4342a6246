// SPDX-License-Identifier: MIT
#include "app/lists.h"

#include <algorithm>

#include "text/ascii.h"
#include "text/readastr.h"

namespace zorvik {

void RequestLists::Load() {
  if (!keepFiles_) return;
  for (const ListName list : {ListName::History, ListName::Queue, ListName::Hot}) Changed(list);
  try {
    LoadRequestLists(ctx_, history, queue, hot, files_);
  } catch (const FileError&) {
    queueBytes_ = files_.queueBytes;  // the files are known before another one fails
    throw;
  }
  queueBytes_ = files_.queueBytes;
}

void RequestLists::Edited(ListName list, const ListEdit& edit) {
  Changed(list);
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

bool RequestLists::TransitQueued() const {
  return inTransit_.empty() ||
         std::any_of(queue.begin(), queue.end(),
                     [this](const std::string& line) { return SameTextNoCase(line, inTransit_); });
}

void RequestLists::AppendToQueue(const std::string& line) {
  // A file that holds the queue as it would be written takes the line at its end: the same
  // bytes as a rewrite, without writing the rest again. A request in transit that is not
  // queued is the file's last line, so the new one goes before it by a rewrite.
  const bool append = keepFiles_ && queueBytes_ && TransitQueued();
  queue.push_back(line);
  Changed(ListName::Queue);
  if (append) {
    try {
      if (AppendToQueueFile(ctx_, line, files_, *queueBytes_)) return;
    } catch (...) {
      queueBytes_.reset();
      throw;
    }
  }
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

void RequestLists::SaveQueue() {
  // Unknown until the write is done: a failed one may leave either file.
  queueBytes_.reset();
  if (TransitQueued()) {
    if (SaveQueueFile(ctx_, queue, files_)) queueBytes_ = JoinedListBytes(queue);
    return;
  }
  Lines lines = queue;
  lines.push_back(inTransit_);
  SaveQueueFile(ctx_, lines, files_);
}

void RequestLists::SetInTransit(const std::string& text) {
  inTransit_ = text;
  SaveQueue();
}

void RequestLists::EndTransit(std::optional<std::size_t> eraseAt) {
  inTransit_.clear();
  if (eraseAt && *eraseAt < queue.size()) {
    EraseFromQueue(*eraseAt);  // writes the file
    return;
  }
  SaveQueue();
}

}  // namespace zorvik
