// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/replies.h"

namespace zorvik {

struct Context;

// A file that came back whole and was saved.
struct SavedReply {
  std::string path;
  std::string series;  // the file's series (replies.h)
};
// A file whose parts have not all come.
struct WaitingReply {
  std::string series;  // the store's name for it (drop)
  std::string name;
  int have = 0;
  int total = 0;  // the highest number seen while the last part has not named the total
};

// A file the store saved, as its index remembers it (the file may have gone since).
struct StoredFile {
  std::string path;
  std::string series;
  long long when = 0;                // seconds since 1970 (UTC); 0: saved by a store before
  std::vector<std::string> answers;  // the Message-IDs its mail answered (AnsweredIds)
};

// What taking one mail came to.
enum class Intake {
  Taken,   // stored (a part of a file), or its files saved
  Passed,  // a reply without a file: left for the user's mail program
};

// The replies taken from the mailbox, in the program folder's incoming/: one file a mail
// taken, and an index of lines appended (which mails were taken or passed over, which files
// were saved), so that across runs and across the tray program and zorvik-tool no mail is
// read twice and no file saved twice. The folder is locked (flock) while a store is open.
// The joiner's engine (tools/joinengine.h) turns the parts into files once all have come.
class ReplyStore {
 public:
  // Opens ProgramDir/incoming/, made when missing, and waits for the lock (tryOnly: false
  // from locked() at once when another holds it). Throws FileError.
  ReplyStore(Context& ctx, bool tryOnly = false);
  ~ReplyStore();
  ReplyStore(const ReplyStore&) = delete;
  ReplyStore& operator=(const ReplyStore&) = delete;

  bool locked() const { return lock_ >= 0; }
  static std::string Folder(const Context& ctx);

  // The mail with this key (the server's name for it) was taken or passed over before.
  bool known(const std::string& key) const { return known_.count(key) != 0; }
  // Remembers a mail that is no reply: its header is all that was read.
  void pass(const std::string& key);
  // Stores the mail fetch hands its pieces to; a mail counts as taken only once fetch has
  // returned and it is on disk (whatever fetch throws leaves nothing behind and is thrown
  // on). A reply that stands alone is decoded at once: its files are saved into folder
  // (each heard by saved), or it is passed over when it holds none.
  Intake take(const std::string& key,
              const std::function<void(const std::function<void(std::string_view)>&)>& fetch,
              const std::string& folder, const std::function<void(const SavedReply&)>& saved);
  // Joins every file whose parts have all come and saves it into folder.
  void joinComplete(const std::string& folder, const std::function<void(const SavedReply&)>& saved,
                    const std::function<void(const std::string&)>& problem);
  // The files still waiting for parts, by name.
  std::vector<WaitingReply> waiting() const;
  // Every file saved, oldest first.
  std::vector<StoredFile> saved() const;
  // The parts of the waiting series are deleted and never joined: a part that comes again
  // is passed over as one of a file that is done. False when no such series waits.
  bool drop(const std::string& series);

  // The file's name in folder that nothing has yet: name, else "name (2).ext", ...; only
  // its last component is kept.
  static std::string FreeName(const std::string& folder, const std::string& name);

 private:
  struct Part {
    std::string file;
    ReplyPart part;
  };
  void append(const std::string& line);
  void load();
  // Saves the engine's files into folder; the index hears each.
  void saveAll(class JoinEngine& engine, const std::string& folder, const std::string& series,
               const std::string& unnamed, const std::function<void(const SavedReply&)>& saved,
               const std::function<void(const std::string&)>& problem);
  std::string newFile();

  Context& ctx_;
  std::string dir_;
  int lock_ = -1;
  unsigned next_ = 0;
  std::set<std::string> known_;
  std::set<std::string> done_;                       // series whose files were saved
  std::map<std::string, std::vector<Part>> series_;  // waiting, by series
  std::vector<StoredFile> saved_;
  std::map<std::string, std::vector<std::string>> answers_;  // by series
};

}  // namespace zorvik
