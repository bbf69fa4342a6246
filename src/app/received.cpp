// SPDX-License-Identifier: MIT
#include "app/received.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "app/pages.h"
#include "core/context.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/windows.h"
#include "text/datetime.h"
#include "text/readastr.h"
#include "tools/inbox.h"
#include "tools/replies.h"

namespace zorvik {

namespace {

std::string LastComponent(const std::string& path) {
  // A path without a slash is its own last component: "/a/b.zip" gives "b.zip", and "b.zip" stays
  // as it is.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The slash is kept so that a file in the root gives "/" and not an empty string: "/a/b.zip" gives
// "/a/".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// The local date-time of the clock's reckoning (days since 1899-12-30).
double LocalDays(const Clock& clock, long long seconds) {
  // 25569 is the number of days from 1899-12-30 to 1970-01-01. Noon of that first Unix day, 43200
  // seconds, becomes 25569.5.
  constexpr double kUnixDay = 25569.0;
  const double utc = static_cast<double>(seconds) / 86400.0 + kUnixDay;
  // The offset is asked for the moment itself and not for now, so the clock can answer with the
  // one in force then. It is in minutes, 1440 to the day.
  return utc + clock.utcOffsetMinutes(utc) / 1440.0;
}

}  // namespace

ReceivedListing ListReceived(Context& ctx) {
  ReceivedListing out;
  // A program folder whose mailbox was never read gains no store by a look at the page.
  struct stat index {};
  if (::stat((ReplyStore::Folder(ctx) + "index").c_str(), &index) != 0) return out;
  ReplyStore store(ctx, true);
  // A store held elsewhere is reported as busy with empty lists; Refresh must not take those for
  // an empty mailbox.
  if (!store.locked()) {
    out.busy = true;
    return out;
  }
  const std::map<std::string, std::string> requests = ReadSentRequestTexts(ctx.ProgramDir);
  const std::vector<StoredFile> files = store.saved();
  std::set<std::string> listed;
  // Going backwards puts the last record first. With the set, a path saved twice appears once,
  // with its newest record: A, B, A gives A, B.
  for (auto f = files.rbegin(); f != files.rend(); ++f) {
    if (!listed.insert(f->path).second) continue;
    struct stat st {};
    // The records outlive the files, so only a path that is still a regular file gets a row, with
    // its size as it is now.
    if (::stat(f->path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // moved or gone
    SavedRow row{
        f->path, LastComponent(f->path), static_cast<std::uint64_t>(st.st_size), f->when, {}};
    // The first answered id whose request text is known and not empty names the request; if there
    // is none, the column stays empty.
    for (const std::string& id : f->answers)
      if (const auto r = requests.find(id); r != requests.end() && !r->second.empty()) {
        row.request = r->second;
        break;
      }
    out.saved.push_back(std::move(row));
  }
  for (const WaitingReply& w : store.waiting())
    out.waiting.push_back({w.series, w.name, w.have, w.total});
  return out;
}

std::string SizeText(std::uint64_t bytes) {
  // Below 1024 the exact count is shown, with "byte" for 1 alone.
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* units[] = {"KB", "MB", "GB", "TB"};
  std::uint64_t whole = bytes;
  std::size_t unit = 0;
  std::uint64_t tenths = 0;
  for (;;) {
    // The tenth comes from the remainder, so it must be taken before the division, and it is cut
    // off, not rounded: 1536 gives "1.5 KB" and 2047 gives "1.9 KB".
    tenths = (whole % 1024) * 10 / 1024;
    whole /= 1024;
    // 1048576 is still 1024 after one division and goes round again to become "1.0 MB". At TB the
    // loop ends whatever the number, so units is not overrun.
    if (whole < 1024 || unit + 1 == std::size(units)) break;
    ++unit;
  }
  std::string text = std::to_string(whole);
  text += '.';
  text += std::to_string(tenths);
  text += ' ';
  text += units[unit];
  return text;
}

ReceivedPage::ReceivedPage(Context& ctx, std::string (*downloadFolder)(const Context&))
    : ctx_(ctx), downloadFolder_(downloadFolder) {
  buttons();
}

std::vector<std::string> ReceivedPage::SavedColumns(const SavedRow& row) const {
  std::string when;
  // Without a time or a clock the column stays empty.
  if (row.when > 0 && ctx_.ports.clock)
    when = ShortDateLongTime(*ctx_.ports.clock, LocalDays(*ctx_.ports.clock, row.when));
  // A mail-server request shows its lines parted as the hot list shows them.
  return {row.name, SizeText(row.size), when, HotListShownLine(row.request)};
}

std::vector<std::string> ReceivedPage::WaitingColumns(const WaitingRow& row) {
  std::string parts = std::to_string(row.have);
  parts += " of ";
  // A total of 0 means the number of parts is not known: 2 parts then show as "2 of ?".
  parts += row.total > 0 ? std::to_string(row.total) : std::string("?");
  return {row.name, parts};
}

void ReceivedPage::Refresh() {
  ReceivedListing listing;
  try {
    listing = ListReceived(ctx_);
  } catch (const FileError&) {
    return;  // shown again at the next check
  }
  // While the store is busy the old rows and the selection stay.
  if (listing.busy) return;
  // New rows shift the indices, so the selection is remembered by path or series. This has to
  // happen before the lists are replaced.
  const std::string path = savedIndex >= 0 ? saved[savedIndex].path : std::string();
  const std::string series = waitingIndex >= 0 ? waiting[waitingIndex].series : std::string();
  saved = std::move(listing.saved);
  waiting = std::move(listing.waiting);
  savedIndex = waitingIndex = -1;
  // An empty path means nothing was selected. A selected row that is gone leaves the index at -1.
  for (std::size_t i = 0; i < saved.size() && !path.empty(); ++i)
    if (saved[i].path == path) savedIndex = static_cast<int>(i);
  for (std::size_t i = 0; i < waiting.size() && !series.empty(); ++i)
    if (waiting[i].series == series) waitingIndex = static_cast<int>(i);
  buttons();
  stateChanged();
}

// An index outside the list clears this selection but leaves the other list's alone; a valid one
// clears the other, so that Delete has a single target.
void ReceivedPage::onSavedSelected(int index) {
  savedIndex = index >= 0 && index < static_cast<int>(saved.size()) ? index : -1;
  if (savedIndex >= 0) waitingIndex = -1;
  buttons();
  stateChanged();
}

void ReceivedPage::onWaitingSelected(int index) {
  waitingIndex = index >= 0 && index < static_cast<int>(waiting.size()) ? index : -1;
  if (waitingIndex >= 0) savedIndex = -1;
  buttons();
  stateChanged();
}

void ReceivedPage::onOpen() {
  if (savedIndex < 0) return;
  const std::string& path = saved[savedIndex].path;
  if (!ctx_.ports.desktop || !ctx_.ports.desktop->openPath(path))
    tell("The desktop has no program to open " + path);
}

void ReceivedPage::onOpenFolder() {
  // With no saved file selected, a waiting row included, the download folder is opened.
  const std::string folder =
      savedIndex >= 0 ? FolderOf(saved[savedIndex].path) : downloadFolder_(ctx_);
  if (!ctx_.ports.dialogs || !ctx_.ports.dialogs->showFolder(folder))
    tell("The desktop cannot open the folder " + folder);
}

void ReceivedPage::onDelete() {
  const bool isSaved = savedIndex >= 0;
  if (!isSaved && waitingIndex < 0) return;
  const std::string name = isSaved ? saved[savedIndex].name : waiting[waitingIndex].name;
  const std::string question =
      isSaved ? "Delete " + saved[savedIndex].path + "?"
              : "Delete the parts of " + name + " that came? The file is then never joined.";
  // Only Yes deletes: No, a closed question and a missing dialogs port all leave things as they
  // are.
  if (!ctx_.ports.dialogs ||
      ctx_.ports.dialogs->messageDlg(question, DlgType::Confirmation, mbYes | mbNo, 0) != mrYes)
    return;
  if (isSaved) {
    const std::string path = saved[savedIndex].path;
    // ENOENT counts as success, since the file is already gone and only its row is left to remove.
    // After another error the row stays.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return tell("Cannot delete " + path + ": " + std::strerror(errno));
    saved.erase(saved.begin() + savedIndex);
    savedIndex = -1;
  } else {
    try {
      ReplyStore store(ctx_, true);
      // The parts may be dropped only while this page holds the store, so a mailbox read in
      // progress makes the user try again.
      if (!store.locked()) return tell("The mailbox is being read: try again in a moment");
      store.drop(waiting[waitingIndex].series);
    } catch (const FileError& e) {
      return tell(e.what());
    }
    // The row goes once the store has dropped the series; each failure above returns before this.
    waiting.erase(waiting.begin() + waitingIndex);
    waitingIndex = -1;
  }
  buttons();
  stateChanged();
}

void ReceivedPage::buttons() {
  openButton.enabled = savedIndex >= 0;
  // This button is always on, because onOpenFolder falls back to the download folder.
  openFolderButton.enabled = true;
  deleteButton.enabled = savedIndex >= 0 || waitingIndex >= 0;
}

void ReceivedPage::tell(const std::string& text) {
  if (ctx_.ports.dialogs) ctx_.ports.dialogs->messageDlg(text, DlgType::Error, mbOK, 0);
}

void ReceivedPage::stateChanged() {
  if (ctx_.ports.windows) ctx_.ports.windows->mainStateChanged();
}

}  // namespace zorvik
