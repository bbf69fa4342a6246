// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/controls.h"
#include "records/records.h"

namespace zorvik {

struct Context;

enum class ListName { History, Queue, Hot };

// The run's history, queue and hot list, as plain lines, and their files. Whoever shows them
// hears of every change that moves lines (edited), so its selection stays on its lines. The
// changes below write the list's file before they return (when this run may write it, see
// RequestFiles); a write that fails throws FileError, the change kept in memory.
class RequestLists {
 public:
  // keepFiles: the lists are read from and written to ProgramDir's files; else they start
  // empty and no file is ever touched (a tool beside the tray program).
  RequestLists(Context& ctx, bool keepFiles) : ctx_(ctx), keepFiles_(keepFiles) {}
  RequestLists(const RequestLists&) = delete;
  RequestLists& operator=(const RequestLists&) = delete;

  Lines history;
  Lines queue;
  PackedLines hot;

  // History.Dat, Queue.Dat and HotList.Dat (LoadRequestLists); nothing without keepFiles.
  void Load();
  const RequestFiles& files() const { return files_; }

  // The newest history line (AddHistoryLine) at the top, shown from there.
  void AddToHistory(const std::string& server, const std::string& url);
  void EraseFromHistory(std::size_t at);
  // The history cut to MaxHistoryEntries lines, in memory only.
  void CutHistory();
  // The cut, then History.Dat.
  void SaveHistory();

  // Adds the line at the end of Queue.Dat when the file holds the queue as written (a torn
  // last line left by a crash, or a file written by hand, is rewritten whole instead).
  void AppendToQueue(const std::string& line);
  void EraseFromQueue(std::size_t at);
  void ClearQueue();
  // Queue.Dat: the queue's lines, then the request in transit unless a line equal to it (case
  // ignored) is queued already.
  void SaveQueue();

  // The request whose mail is on its way is in Queue.Dat from before its first byte goes to
  // the server until the server has taken it or its failure is settled, so a run that ends
  // meanwhile (a kill, a logout, a crash) leaves it queued; the queue in memory does not hold
  // it for that. Each writes Queue.Dat.
  void SetInTransit(const std::string& text);
  // The mail has gone, or its failure is settled: it leaves the file, and with it the queue's
  // line at eraseAt when one is given (the line it was sent from), in the same write.
  void EndTransit(std::optional<std::size_t> eraseAt = std::nullopt);
  const std::string& inTransit() const { return inTransit_; }

  std::function<void(ListName, const ListEdit&)> edited;

  // Grows with every change these members make to the list's lines (the load too), so a view
  // tells a changed list from an unchanged one without comparing them.
  const std::uint64_t& changes(ListName list) const {
    return changes_[static_cast<std::size_t>(list)];
  }

 private:
  void Edited(ListName list, const ListEdit& edit);
  void Changed(ListName list) { ++changes_[static_cast<std::size_t>(list)]; }
  // No request in transit, or one that a queued line stands for already.
  bool TransitQueued() const;

  Context& ctx_;
  bool keepFiles_;
  RequestFiles files_;
  std::string inTransit_;
  // Queue.Dat's size while it holds exactly what JoinListLines makes of the queue.
  std::optional<std::uint64_t> queueBytes_;
  std::uint64_t changes_[3] = {};
};

}  // namespace zorvik
