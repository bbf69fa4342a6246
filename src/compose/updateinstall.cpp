// SPDX-License-Identifier: MIT
#include "compose/updateinstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/context.h"
#include "diag/deblog.h"
#include "text/readastr.h"

namespace zorvik {

namespace {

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

int Sync(const FileSync& sync, int fd) { return sync ? sync(fd) : ::fsync(fd); }

bool WriteAllAndClose(int fd, std::string_view data, mode_t mode, const FileSync& sync) {
  bool ok = ::fchmod(fd, mode) == 0;  // exactly, whatever the umask
  for (std::size_t done = 0; ok && done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (ok && Sync(sync, fd) != 0 && errno != EINVAL) ok = false;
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
bool KeepAside(const Context& ctx, Step& step, std::string* error, const FileSync& sync) {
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
    if (fd >= 0 && WriteAllAndClose(fd, old, st.st_mode & 07777, sync)) return true;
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

void SyncFolder(const std::string& dir, const FileSync& sync) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Sync(sync, fd);
  ::close(fd);
}

}  // namespace

bool InstallUpdate(Context& ctx, const UpdatePlan& plan, std::string* error, const FileSync& sync) {
  std::string why;
  std::vector<Step> steps;
  for (const auto& block : plan.blocks) {
    if (block.taken()) steps.push_back({&block, ctx.ProgramDir + block.fileName, {}, {}});
  }
  bool ok = true;
  for (auto& s : steps) {
    const int fd = CreateScratch(ctx, ".new", 0600, &s.temp);
    if (fd < 0 || !WriteAllAndClose(fd, s.block->data, 0644, sync)) {
      why = Why(errno, "write", s.block->fileName);
      if (fd < 0) s.temp.clear();
      ok = false;
      break;
    }
  }
  for (std::size_t i = 0; ok && i < steps.size(); ++i) {
    Step& s = steps[i];
    if (!KeepAside(ctx, s, &why, sync)) {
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
    SyncFolder(ctx.ProgramDir, sync);
    if (error) *error = why;
    return false;
  }
  for (auto& s : steps) {
    if (!s.backup.empty()) ::unlink(s.backup.c_str());
  }
  SyncFolder(ctx.ProgramDir, sync);
  for (const auto& s : steps)
    WriteDebugLogQuietly(ctx, "Update file: installed " + PrintableName(s.block->fileName));
  return true;
}

}  // namespace zorvik
