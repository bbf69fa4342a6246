// SPDX-License-Identifier: MIT
#include "compose/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <random>
#include <set>

#include "compose/serverdir.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "diag/error.h"
#include "diag/messager.h"
#include "diag/writefile.h"
#include "ini/profile.h"
#include "mail/uudecode.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "text/fileutil.h"
#include "text/lines.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

constexpr const char* kTemplateKeys[] = {"filePagesHttp", "fileBinaryHttpU", "fileBinaryHttpM"};

// The program's own records, logs, settings and work files, and its programs: a server
// directory that names one of these as a template must not let an update replace it.
constexpr std::string_view kOwnFiles[] = {
    "History.Dat", "Queue.Dat",     "DebugLog.Txt", "SMTP.LOG",
    "ZORVIK.INI",  "uudecoder.tmp", "zorvik",       "zorvik-tool",
};
// Extensions of programs, libraries, scripts, and of the flag files.
constexpr std::string_view kCodeExtensions[] = {
    "so",  "sh",  "bash", "py", "pl",      "rb",      "exe",      "dll",
    "bat", "cmd", "com",  "js", "desktop", "service", "appimage", "flg",
};

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 32 || u == 127;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why a block's name is refused whatever the lists say; empty when it is not.
std::string NameRefusal(const std::string& name) {
  if (name.find_first_of("/\\:") != std::string::npos) return "its name holds a folder";
  if (name.front() == '.') return "it has a hidden name";
  for (const char c : name) {
    if (IsControl(c)) return "its name holds a control character";
  }
  return {};
}

// Why a template name from a server directory cannot be taken: a directory (perhaps the one
// the update brings) must not make the program's own files or its code replaceable.
std::string TemplateRefusal(const Context& ctx, const std::string& name) {
  for (const auto own : kOwnFiles) {
    if (SameTextNoCase(name, own)) return "it is one of Zorvik's own files";
  }
  if (!ctx.ProgramFile.empty() && SameTextNoCase(name, BaseName(ctx.ProgramFile)))
    return "it is one of Zorvik's own files";
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "it could be a program (it has no extension)";
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  for (const auto code : kCodeExtensions) {
    if (SameTextNoCase(ext, code)) return "it could be a program, a library or a script";
  }
  if (FindNoCase(name, ".so.") != std::string::npos) return "it could be a library";
  return {};
}

// The name the program reads for canonical (its existing file's, else canonical); *refusal
// says why nothing may be written there, when that is so.
std::string Target(const Context& ctx, const std::string& canonical, bool isTemplate,
                   std::string* refusal) {
  const std::string path = FindFileNoCase(ctx.ProgramDir, canonical);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      *refusal = "a link stands at its name in the program folder";
    } else if (!S_ISREG(st.st_mode)) {
      *refusal = "something other than a plain file stands at its name in the program folder";
    } else if (isTemplate && (st.st_mode & 0111) != 0) {
      *refusal = "a program stands at its name in the program folder";
    }
  }
  return path.substr(ctx.ProgramDir.size());
}

// The template names of every server record of a directory, as the composer reads them.
std::vector<std::string> TemplateNames(const std::string& directory) {
  std::vector<std::string> names;
  const ini::IniText ini(directory);
  std::set<std::string> asked;
  const std::size_t from = directory.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  LineCursor lines(directory, LineEnds::Any, from);
  std::string_view line;
  while (lines.next(line)) {
    if (line.size() < 2 || line.front() != '[' || line.find(']') != line.size() - 1) continue;
    const std::string server(line.substr(1, line.size() - 2));
    if (!asked.insert(LowerCase(server)).second) continue;
    for (const char* key : kTemplateKeys) {
      if (auto v = ini.Find(server, key); v && !v->empty()) names.push_back(std::move(*v));
    }
  }
  return names;
}

const std::string* FindNoCaseIn(const std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names) {
    if (SameTextNoCase(n, name)) return &n;
  }
  return nullptr;
}

void LogQuietly(Context& ctx, const std::string& text) {
  try {
    WriteDebugLog(ctx, text);
  } catch (const std::exception&) {
    // The install is done or refused either way; the log is only its record.
  }
}

std::string RandomHex() {
  std::random_device random;
  std::uint64_t r = (std::uint64_t{random()} << 32) ^ random();
  std::string s;
  for (int i = 0; i < 12; ++i, r >>= 4) s.push_back("0123456789abcdef"[r & 15]);
  return s;
}

std::string Why(int e, const std::string& what, const std::string& name) {
  return "cannot " + what + " " + PrintableName(name) + ": " + std::strerror(e);
}

// A fresh file of ProgramDir, open for writing; -1 with errno set when none can be made.
int CreateScratch(const Context& ctx, const char* kind, mode_t mode, std::string* path) {
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    *path = ctx.ProgramDir + ".zorvik-update-" + RandomHex() + kind;
    fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

bool WriteAllAndClose(int fd, std::string_view data, mode_t mode) {
  bool ok = ::fchmod(fd, mode) == 0;  // exactly, whatever the umask
  for (std::size_t done = 0; ok && done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (ok && ::fsync(fd) != 0 && errno != EINVAL) ok = false;
  const int e = errno;
  if (::close(fd) != 0 && ok) return false;
  errno = e;
  return ok;
}

// One file of an install: the new bytes in temp, the old file (when there was one) kept as
// backup until every file is in place.
struct Step {
  const UpdateBlock* block;
  std::string target, temp, backup;
  bool renamed = false;
};

// Keeps the file at step.target aside under a fresh name, as a second link to it where the
// folder takes links, else as a copy. True when there was nothing to keep.
bool KeepAside(const Context& ctx, Step& step, std::string* error) {
  struct stat st {};
  if (::lstat(step.target.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    *error = Why(errno, "replace", step.block->fileName);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = Why(EISDIR, "replace", step.block->fileName);
    return false;
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    step.backup = ctx.ProgramDir + ".zorvik-update-" + RandomHex() + ".old";
    if (::linkat(AT_FDCWD, step.target.c_str(), AT_FDCWD, step.backup.c_str(), 0) == 0) return true;
    if (errno != EEXIST) break;
  }
  const int linkError = errno;
  step.backup.clear();
  if (!S_ISREG(st.st_mode)) {
    *error = Why(linkError, "keep the old", step.block->fileName);
    return false;
  }
  try {
    const std::string old = ReadFileString(step.target);
    const int fd = CreateScratch(ctx, ".old", 0600, &step.backup);
    if (fd >= 0 && WriteAllAndClose(fd, old, st.st_mode & 07777)) return true;
    const int e = errno;
    if (fd >= 0) ::unlink(step.backup.c_str());
    step.backup.clear();
    *error = Why(e, "keep the old", step.block->fileName);
  } catch (const FileError& e) {
    step.backup.clear();
    *error = "cannot keep the old " + PrintableName(step.block->fileName) + ": " + e.what();
  }
  return false;
}

// Puts ProgramDir back as it was: renamed files give way to what they replaced, the last
// first.
void Undo(std::vector<Step>& steps) {
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    Step& s = *it;
    if (!s.renamed) {
      // The old file is still in place: what was made for it goes.
      if (!s.temp.empty()) ::unlink(s.temp.c_str());
      if (!s.backup.empty()) ::unlink(s.backup.c_str());
    } else if (!s.backup.empty()) {
      // Should even this fail, the old file stays aside under its scratch name.
      ::rename(s.backup.c_str(), s.target.c_str());
    } else {
      ::unlink(s.target.c_str());
    }
  }
}

void SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string NameList(const UpdatePlan& plan, bool refused) {
  std::string out;
  for (const auto& b : plan.blocks) {
    if (refused ? b.refusal.empty() : !b.taken()) continue;
    out += "    " + PrintableName(refused ? b.name : b.fileName) + "\r\n";
  }
  return out;
}

}  // namespace

const std::vector<std::string>& ShippedDataFileNames() {
  static const std::vector<std::string> names = {
      "uservers.da2", "Suggest.Ini", "nbinary.ext",  "unbinary.txt",     "HotList.Dat",
      "tips.dat",     "Friend.Txt",  "DistInfo.Dat", "Test Message.Txt",
  };
  return names;
}

std::string PrintableName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (IsControl(c)) c = '?';
  }
  return out;
}

bool UpdatePlan::installsAny() const {
  for (const auto& b : blocks) {
    if (b.taken()) return true;
  }
  return false;
}

UpdatePlan PlanUpdate(const Context& ctx, std::string_view text) {
  UpdatePlan plan;
  const auto b = text.find(kUpdateBeginMarker);
  const auto e = text.find(kUpdateEndMarker);
  if (b == std::string_view::npos || e == std::string_view::npos || b > e) return plan;
  plan.isUpdate = true;
  const std::size_t from = b + kUpdateBeginMarker.size();
  const std::string_view payload = text.substr(from, e - from);

  std::vector<std::string> incomplete;
  std::vector<Attachment> decoded = UUDecodeText(payload, &incomplete);
  if (!incomplete.empty()) {
    plan.error = "the block of " + PrintableName(incomplete.front()) +
                 " is incomplete: its end line is missing or a line of it does not decode";
  }
  if (!plan.error.empty()) return plan;

  for (auto& a : decoded) {
    UpdateBlock& block = plan.blocks.emplace_back();
    block.name = std::move(a.fileName);
    block.data = std::move(a.data);
  }

  // The shipped files first: the server directory that names the templates may be one.
  const UpdateBlock* directory = nullptr;
  std::vector<UpdateBlock*> others;
  for (auto& block : plan.blocks) {
    block.refusal = NameRefusal(block.name);
    if (!block.refusal.empty()) continue;
    const std::string* shipped = FindNoCaseIn(ShippedDataFileNames(), block.name);
    if (!shipped) {
      others.push_back(&block);
      continue;
    }
    block.fileName = Target(ctx, *shipped, false, &block.refusal);
    if (block.refusal.empty() && *shipped == "uservers.da2") directory = &block;
  }
  std::vector<std::string> templates;
  if (directory) {
    templates = TemplateNames(directory->data);
  } else if (const std::string path = ServerDirectoryPath(ctx); FileExists(path)) {
    templates = TemplateNames(ReadFileString(path));
  }
  for (UpdateBlock* block : others) {
    const std::string* named = FindNoCaseIn(templates, block->name);
    if (!named) {
      block->refusal = "it is no data file of Zorvik";
      continue;
    }
    block->refusal = TemplateRefusal(ctx, *named);
    if (block->refusal.empty()) block->fileName = Target(ctx, *named, true, &block->refusal);
  }

  // Of two blocks for one file the later stands, as if each had been saved in turn.
  std::set<std::string> taken;
  for (auto it = plan.blocks.rbegin(); it != plan.blocks.rend(); ++it) {
    if (!it->refusal.empty()) {
      it->fileName.clear();
    } else if (!taken.insert(LowerCase(it->fileName)).second) {
      it->superseded = true;
    }
  }
  return plan;
}

void LogRefusedBlocks(Context& ctx, const UpdatePlan& plan) {
  for (const auto& block : plan.blocks) {
    if (!block.refusal.empty())
      WriteDebugLog(ctx,
                    "Update file: refused " + PrintableName(block.name) + ": " + block.refusal);
  }
}

bool InstallUpdate(Context& ctx, const UpdatePlan& plan, std::string* error) {
  std::string why;
  std::vector<Step> steps;
  for (const auto& block : plan.blocks) {
    if (block.taken()) steps.push_back({&block, ctx.ProgramDir + block.fileName, {}, {}});
  }
  bool ok = true;
  for (auto& s : steps) {
    const int fd = CreateScratch(ctx, ".new", 0600, &s.temp);
    if (fd < 0 || !WriteAllAndClose(fd, s.block->data, 0644)) {
      why = Why(errno, "write", s.block->fileName);
      if (fd < 0) s.temp.clear();
      ok = false;
      break;
    }
  }
  for (std::size_t i = 0; ok && i < steps.size(); ++i) {
    Step& s = steps[i];
    if (!KeepAside(ctx, s, &why)) {
      ok = false;
    } else if (::rename(s.temp.c_str(), s.target.c_str()) != 0) {
      why = Why(errno, "replace", s.block->fileName);
      ok = false;
    } else {
      s.renamed = true;
      s.temp.clear();
    }
  }
  if (!ok) {
    Undo(steps);
    SyncFolder(ctx.ProgramDir);
    if (error) *error = why;
    return false;
  }
  for (auto& s : steps) {
    if (!s.backup.empty()) ::unlink(s.backup.c_str());
  }
  SyncFolder(ctx.ProgramDir);
  for (const auto& s : steps)
    LogQuietly(ctx, "Update file: installed " + PrintableName(s.block->fileName));
  return true;
}

bool RestartProgram(Context& ctx) {
  const std::string flag = ctx.ProgramDir + "AllowDuplicateInstance.Flg";
  WriteFileString(ctx, flag, "\r");
  const std::string program = ctx.ProgramFile.empty() ? ctx.ProgramDir + "zorvik" : ctx.ProgramFile;
  if (ctx.BeforeRestart) ctx.BeforeRestart();
  if (!ctx.ports.process || !ctx.ports.process->startDetached(program, ctx.Args)) {
    if (ctx.AfterFailedRestart) ctx.AfterFailedRestart();
    // Ending now would leave the user without the program; the new data is read at the
    // next start instead.
    RemoveFile(flag);
    ReportErrorNoThrow(ctx, "RestartProgram",
                       "Zorvik could not start again; the fresh data is read at the next start");
    return false;
  }
  LogQuietly(ctx, "Restarting");
  if (ctx.ports.app) {
    ctx.ports.app->terminate();
  } else {
    ctx.ports.process->exitNow(0);
  }
  return true;
}

UpdateOutcome ProcessUpdateFile(Context& ctx, const std::string& text) {
  RemoveFile(ctx.ProgramDir + "uudecoder.tmp");
  UpdatePlan plan;
  try {
    plan = PlanUpdate(ctx, text);
  } catch (const FileError& e) {
    ReportErrorNoThrow(ctx, "ProcessUpdateFile",
                       std::string(e.what()) + "; the update file was not installed");
    return UpdateOutcome::Failed;
  }
  if (!plan.isUpdate) return UpdateOutcome::NoUpdate;
  // The question lets pending events run, a clipboard change among them: a second update
  // then must not install beside the first, nor start a second copy of the program.
  if (ctx.UpdateInProgress) {
    LogQuietly(ctx, "Update file: ignored, another one is being taken in");
    return UpdateOutcome::NothingInstalled;
  }
  ctx.UpdateInProgress = true;
  struct Done {
    Context& ctx;
    bool restarting = false;
    ~Done() { ctx.UpdateInProgress = restarting; }
  } done{ctx};
  if (!plan.error.empty()) {
    ReportErrorNoThrow(ctx, "ProcessUpdateFile", plan.error + "; nothing was installed");
    return UpdateOutcome::Failed;
  }
  if (plan.blocks.empty()) return UpdateOutcome::NothingInstalled;
  LogRefusedBlocks(ctx, plan);
  const std::string refused = NameList(plan, true);
  if (!plan.installsAny()) {
    MessageBoxByKind(ctx,
                     "This update file holds no file that Zorvik takes, so nothing was "
                     "installed. Refused:\r\n\r\n" +
                         refused,
                     IconKind::Exclamation, kButtonsOk);
    return UpdateOutcome::NothingInstalled;
  }
  std::string question =
      "This update file replaces these files of Zorvik:\r\n\r\n" + NameList(plan, false) + "\r\n";
  if (!refused.empty()) {
    question += "These files of it are refused and not installed:\r\n\r\n" + refused + "\r\n";
  }
  question += "Install the update? Zorvik then restarts.";
  if (TopmostMessageDlg(ctx, question, DlgType::Confirmation, mbOK | mbCancel, false, 0) != mrOk) {
    LogQuietly(ctx, "Update file: cancelled");
    return UpdateOutcome::Cancelled;
  }
  std::string why;
  if (!InstallUpdate(ctx, plan, &why)) {
    ReportErrorNoThrow(ctx, "ProcessUpdateFile", why + "; nothing was installed");
    return UpdateOutcome::Failed;
  }
  MessageBoxByKind(ctx, "Zorvik will restart with fresh data", IconKind::Information, kButtonsOk);
  done.restarting = RestartProgram(ctx);
  return done.restarting ? UpdateOutcome::Restarting : UpdateOutcome::RestartFailed;
}

}  // namespace zorvik
