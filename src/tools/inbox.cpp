// SPDX-License-Identifier: MIT
#include "tools/inbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>

#include "core/context.h"
#include "mail/received.h"
#include "mail/uudecode.h"
#include "text/readastr.h"
#include "tools/joined.h"
#include "tools/joinengine.h"

namespace zorvik {

namespace {

// Keeps mails on disk beside an append-only index, and turns them into saved files through
// JoinEngine. Opening the store takes the folder's lock and replays the index into the in-memory
// maps; later changes are appended to the index and mirrored in those maps. A mail that is one
// part of a file waits under its series until joinComplete finds the series whole, while a mail
// that stands alone is decoded within take. Both ways end in saveAll. The lock must be held before
// the index is read or written, so a caller that asked for tryOnly checks locked() first.
constexpr char kTab = '\t';

// A field of an index line: no tab and no line end in it.
std::string Field(std::string text) {
  // One space replaces each tab or line end, so a name holding a tab cannot shift the fields after
  // it or start an index line of its own when load splits the text.
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

// Empty fields are kept, so positions stay fixed: "P", a tab and "k" give two fields. Even an
// empty line gives one empty field, which lets load look at f[0] unchecked.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = line.find(kTab, at);
    out.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
    if (tab == std::string::npos) return out;
    at = tab + 1;
  }
}

// Reads errno, so a caller that does other system calls after the failed one has to put the old
// value back first.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw FileError(what + " " + path + ": " + std::strerror(errno));
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
    const std::size_t end = text.find(' ', at);
    out.push_back(text.substr(at, end == std::string::npos ? end : end - at));
    // At the last word this is npos; the next search from there finds nothing and ends the loop.
    at = end;
  }
  return out;
}

// lstat does not follow links, so a dangling symbolic link counts as a name already in use.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string ReplyStore::Folder(const Context& ctx) { return ctx.ProgramDir + "incoming/"; }

ReplyStore::ReplyStore(Context& ctx, bool tryOnly) : ctx_(ctx), dir_(Folder(ctx)) {
  if (::mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot make", dir_);
  const std::string lockFile = dir_ + "lock";
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot open", lockFile);
  // A signal can interrupt the wait, which is then taken up again. With LOCK_NB a lock held
  // elsewhere gives EWOULDBLOCK instead of waiting.
  while (::flock(fd, LOCK_EX | (tryOnly ? LOCK_NB : 0)) != 0) {
    if (errno == EINTR) continue;
    const int e = errno;
    ::close(fd);
    // Leaves lock_ at -1 and the index unread, which is what locked() reports as false.
    if (e == EWOULDBLOCK) return;
    errno = e;
    Fail("cannot lock", lockFile);
  }
  lock_ = fd;
  load();
}

ReplyStore::~ReplyStore() {
  // Closing the descriptor gives up the flock. A store that never got the lock has nothing to
  // close.
  if (lock_ >= 0) ::close(lock_);
}

// Replays the index by the letter that opens each line: P a mail passed over, T a mail taken, D a
// series done with, S a file saved, R the ids a series answers. Lines with too few fields are
// skipped. Parts are collected aside first, because the D line that settles a series comes after
// its T lines.
void ReplyStore::load() {
  std::map<std::string, std::vector<Part>> parts;
  const std::string index = ReadFileString(dir_ + "index");
  std::size_t at = 0;
  while (at < index.size()) {
    std::size_t lf = index.find('\n', at);
    if (lf == std::string::npos) lf = index.size();  // a line cut short by a crash
    const std::vector<std::string> f = Fields(index.substr(at, lf - at));
    at = lf + 1;
    if (f[0] == "P" && f.size() >= 2) {
      known_.insert(f[1]);
    } else if (f[0] == "T" && f.size() >= 7) {
      known_.insert(f[1]);
      Part p{f[2], {f[3], std::atoi(f[4].c_str()), std::atoi(f[5].c_str()), f[6]}};
      // A "-" stands for a mail with no stored file; its key is still known, but it adds no part
      // to a series.
      if (p.file != "-") parts[p.part.series].push_back(std::move(p));
    } else if (f[0] == "D" && f.size() >= 2) {
      done_.insert(f[1]);
    } else if (f[0] == "S" && f.size() >= 3) {
      // An S line of three fields has no time, so when becomes 0.
      saved_.push_back({f[2], f[1], f.size() >= 4 ? std::atoll(f[3].c_str()) : 0, {}});
    } else if (f[0] == "R" && f.size() >= 3) {
      answers_[f[1]] = Words(f[2]);
    }
  }
  for (auto& [series, list] : parts) {
    if (!done_.count(series)) {
      series_[series] = std::move(list);
      continue;
    }
    // The D line is written before the part files are deleted, so a crash between the two leaves
    // files behind; they are cleared away here.
    for (const Part& p : list) std::remove((dir_ + p.file).c_str());
  }
}

void ReplyStore::append(const std::string& line) {
  const std::string path = dir_ + "index";
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot open", path);
  const std::string text = line + "\n";
  // Written in one call and synced, so that once append returns the line survives a crash. A short
  // write counts as a failure.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                  ::fsync(fd) == 0;
  // close may change errno, which Fail is about to read.
  const int e = errno;
  ::close(fd);
  errno = e;
  if (!ok) Fail("cannot write", path);
}

void ReplyStore::pass(const std::string& key) {
  // The index comes first: if the append throws, the key stays unknown in memory too.
  append("P\t" + Field(key));
  known_.insert(key);
}

std::string ReplyStore::newFile() {
  // Another run of this process id may have stored mails in the same second.
  for (;;) {
    // Appended: GCC 12 at -O3 warns wrongly of an overlapping copy in "m" + a temporary.
    std::string name(1, 'm');
    name += std::to_string(std::time(nullptr));
    name += '-';
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(++next_);
    name += ".eml";
    // The .tmp name is checked as well, since take writes there first and opens it with O_EXCL,
    // which fails on a file left by an interrupted run.
    if (!Exists(dir_ + name) && !Exists(dir_ + name + ".tmp")) return name;
  }
}

// The mail goes to a .tmp file, is synced, then renamed and mapped. A part is recorded with a T
// line and kept for joinComplete; any other mail goes through a JoinEngine at once. The key enters
// the index near the end of each path, so a mail whose taking broke off earlier is not known and
// can be fetched again.
Intake ReplyStore::take(
    const std::string& key,
    const std::function<void(const std::function<void(std::string_view)>&)>& fetch,
    const std::string& folder, const std::function<void(const SavedReply&)>& saved) {
  const std::string file = newFile();
  const std::string path = dir_ + file, tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot make", tmp);
  try {
    fetch([fd, &tmp](std::string_view piece) {
      // write may accept less than it was given; the rest of the piece goes round again.
      while (!piece.empty()) {
        const ssize_t n = ::write(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("cannot write", tmp);
        piece.remove_prefix(static_cast<std::size_t>(n));
      }
    });
    // Synced before the rename, so the final name cannot come to stand for contents that never
    // reached the disk.
    if (::fsync(fd) != 0) Fail("cannot write", tmp);
  } catch (...) {
    ::close(fd);
    std::remove(tmp.c_str());
    throw;
  }
  ::close(fd);
  if (std::rename(tmp.c_str(), path.c_str()) != 0) Fail("cannot rename", tmp);
  // Mapped, not read: a large reply costs the pages being read, not its size.
  std::string why;
  std::optional<PartText> mapped = MapPartFile(path, &why);
  if (!mapped) throw FileError(why);
  const std::string_view mail = mapped->text;
  // Which request the file answers, for the list of received files: any part may say. Read
  // now: the mapping is handed on before a mail that stands alone is saved.
  const std::vector<std::string> answered = AnsweredIds(mail);
  const auto noteAnswers = [&](const std::string& series) {
    // The first part that names any ids settles them for the whole series; later parts add
    // nothing.
    if (answers_.count(series)) return;
    std::vector<std::string> ids = answered;
    std::string words;
    for (std::string& id : ids) {
      id = Field(id);
      std::replace(id.begin(), id.end(), ' ', '_');  // an id is one word of the line
      if (!words.empty()) words += ' ';
      words += id;
    }
    if (words.empty()) return;
    append("R\t" + Field(series) + "\t" + words);
    answers_[series] = Words(words);
  };

  if (const auto part = SplitPartOf(mail)) {
    const bool keep = !done_.count(part->series);  // else a part come again: nothing to keep
    if (keep) noteAnswers(part->series);
    // These seven fields are read back by position in load. Part 2 of 3 ends in its series, 2, 3
    // and the name. A repeated part of a finished series gets "-" as its file, yet its key is
    // recorded so the mail is not fetched again.
    append("T\t" + Field(key) + "\t" + (keep ? file : "-") + "\t" + Field(part->series) + "\t" +
           std::to_string(part->number) + "\t" + std::to_string(part->total) + "\t" +
           Field(part->name));
    known_.insert(key);
    if (keep)
      series_[part->series].push_back({file, *part});
    else
      std::remove(path.c_str());
    return Intake::Taken;
  }
  JoinEngine engine(ctx_);
  engine.spoolInto(folder);
  PartOutcome outcome = PartOutcome::BadFirstPart;
  try {
    outcome = engine.take(std::move(*mapped), true);
  } catch (const std::exception&) {
    // A mail the engine cannot decode is treated like one without a file and passed over below.
    outcome = PartOutcome::BadFirstPart;
  }
  mapped.reset();
  std::remove(path.c_str());
  if (outcome != PartOutcome::Complete || engine.files().empty()) {
    pass(key);
    return Intake::Passed;
  }
  // A mail standing alone has no series of its own, so one is made from its key; it ties the S and
  // R lines together for saved().
  const std::string series = "mail " + key;
  noteAnswers(series);
  // Saved before the index names the mail: a crash in between saves it again rather than
  // never.
  saveAll(engine, folder, series, "", saved, {});
  append("T\t" + Field(key) + "\t-\t" + Field(series) + "\t1\t1\t-");
  append("D\t" + Field(series));
  known_.insert(key);
  done_.insert(series);
  return Intake::Taken;
}

void ReplyStore::saveAll(JoinEngine& engine, const std::string& folder, const std::string& series,
                         const std::string& unnamed,
                         const std::function<void(const SavedReply&)>& saved,
                         const std::function<void(const std::string&)>& problem) {
  std::string why;
  if (!JoinEngine::MakeFolder(folder, &why)) throw FileError(why);
  for (const ReceivedFile& f : engine.files()) {
    try {
      // Never over a file that is there, not even one that came after FreeName looked.
      std::string path;
      for (int tries = 0; path.empty(); ++tries) {
        const std::string name = FreeName(folder, f.name.empty() ? unnamed : f.name);
        try {
          path = SaveReceivedFile(f, folder, name, false);
        } catch (const FileError&) {
          const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
          // Another try makes sense only if the name was taken meanwhile, so that FreeName will
          // pick a new one. A failure with no such file there is thrown on at once, and so is the
          // ninth clash in a row.
          if (tries >= 8 || !Exists(dir + name)) throw;
        }
      }
      const long long now = static_cast<long long>(std::time(nullptr));
      append("S\t" + Field(series) + "\t" + Field(path) + "\t" + std::to_string(now));
      saved_.push_back({path, series, now, {}});
      if (saved) saved({path, series});
    } catch (const std::exception& e) {
      // One file that cannot be saved does not keep the others from being tried.
      if (problem) problem(e.what());
    }
  }
  if (problem)
    for (const std::string& p : engine.problems()) problem(p);
}

void ReplyStore::joinComplete(const std::string& folder,
                              const std::function<void(const SavedReply&)>& saved,
                              const std::function<void(const std::string&)>& problem) {
  for (auto it = series_.begin(); it != series_.end();) {
    std::map<int, const Part*> byNumber;
    int total = 0;
    std::string name;
    for (const Part& p : it->second) {
      // emplace keeps the first part of each number, so a part that came twice under different
      // keys is counted once.
      byNumber.emplace(p.part.number, &p);
      total = std::max(total, p.part.total);
      if (p.part.number == 1 || name.empty()) name = p.part.name;
    }
    // Distinct numbers from 1 to total, at least total of them, leave no gap. With total 3, parts
    // 1, 2, 3 pass; 1, 2, 4 also make three, but the last is not 3. A total of 0 means no part has
    // named it yet.
    const bool whole = total > 0 && static_cast<int>(byNumber.size()) >= total &&
                       byNumber.begin()->first == 1 && byNumber.rbegin()->first == total;
    if (!whole) {
      ++it;
      continue;
    }
    JoinEngine engine(ctx_);
    engine.spoolInto(folder);
    PartOutcome outcome = PartOutcome::BadFirstPart;
    try {
      for (const auto& [number, part] : byNumber) {
        // One part at a time, mapped: the engine keeps no UUencoded part once taken.
        std::string why;
        std::optional<PartText> mail = MapPartFile(dir_ + part->file, &why);
        if (!mail) throw FileError(why);
        outcome = engine.take(std::move(*mail), true);
        if (outcome == PartOutcome::Complete || outcome == PartOutcome::BadFirstPart) break;
      }
    } catch (const std::exception& e) {
      if (problem) problem(name + ": " + e.what());
    }
    if (outcome == PartOutcome::Complete)
      saveAll(engine, folder, it->first, name.empty() ? "file" : name, saved, problem);
    else if (problem)
      problem(name + ": its parts gave no file");
    // Reached also when the parts gave no file, so such a series is not tried again. When saveAll
    // throws because the folder cannot be made, this line is not reached and the series goes on
    // waiting.
    append("D\t" + Field(it->first));
    done_.insert(it->first);
    for (const Part& p : it->second) std::remove((dir_ + p.file).c_str());
    it = series_.erase(it);
  }
}

std::vector<WaitingReply> ReplyStore::waiting() const {
  std::vector<WaitingReply> out;
  for (const auto& [series, parts] : series_) {
    std::set<int> numbers;
    WaitingReply w;
    int highest = 0;
    for (const Part& p : parts) {
      numbers.insert(p.part.number);
      w.total = std::max(w.total, p.part.total);
      highest = std::max(highest, p.part.number);
      if (p.part.number == 1 || w.name.empty()) w.name = p.part.name;
    }
    w.series = series;
    w.have = static_cast<int>(numbers.size());
    // With parts 2 and 5 come and no total named, this reports 2 of 5.
    if (w.total == 0) w.total = highest;
    out.push_back(std::move(w));
  }
  return out;
}

std::vector<StoredFile> ReplyStore::saved() const {
  // The ids are filled in on a copy, since the index keeps them by series, apart from the S lines.
  std::vector<StoredFile> out = saved_;
  for (StoredFile& f : out)
    if (const auto it = answers_.find(f.series); it != answers_.end()) f.answers = it->second;
  return out;
}

bool ReplyStore::drop(const std::string& series) {
  const auto it = series_.find(series);
  if (it == series_.end()) return false;
  // Marked done before the files go, so a crash in between cannot bring the series back as
  // waiting.
  append("D\t" + Field(series));
  done_.insert(series);
  for (const Part& p : it->second) std::remove((dir_ + p.file).c_str());
  series_.erase(it);
  return true;
}

std::string ReplyStore::FreeName(const std::string& folder, const std::string& name) {
  std::string base =
      name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
  if (base.empty() || base == "." || base == "..") base = "file";
  const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  if (!Exists(dir + base)) return base;
  const std::size_t dot = base.rfind('.');
  // A leading dot starts no extension: ".notes" becomes ".notes (2)", while "a.tar.gz" becomes
  // "a.tar (2).gz".
  const bool ext = dot != std::string::npos && dot > 0;
  const std::string stem = ext ? base.substr(0, dot) : base, suffix = ext ? base.substr(dot) : "";
  for (int n = 2;; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + suffix;
    if (!Exists(dir + candidate)) return candidate;
  }
}

}  // namespace zorvik
