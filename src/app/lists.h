// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <functional>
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
  Lines hot;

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

  void AppendToQueue(const std::string& line);
  void EraseFromQueue(std::size_t at);
  void ClearQueue();
  void SaveQueue();

  std::function<void(ListName, const ListEdit&)> edited;

 private:
  void Edited(ListName list, const ListEdit& edit);

  Context& ctx_;
  bool keepFiles_;
  RequestFiles files_;
};

}  // namespace zorvik
