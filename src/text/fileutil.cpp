// SPDX-License-Identifier: MIT
#include "text/fileutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

#include "text/ascii.h"
#include "text/readastr.h"

namespace zorvik {

namespace {

constexpr int kMaxLinkHops = 40;         // as the kernel allows before ELOOP
constexpr std::size_t kTempSuffix = 17;  // ".tmp-" and 12 hex digits

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a chain of symbolic links ends at, whether it exists or not (a dangling link
// gives the path it names). False with errno set when the chain cannot be followed.
bool FollowLinks(std::string path, std::string& file) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      file = path;
      return true;
    }
    std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
      if (n < 0) return false;
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);
    }
    path = (!target.empty() && target.front() == '/') ? target : FolderOf(path) + target;
  }
  errno = ELOOP;
  return false;
}

// A fresh name beside fileName that the folder can hold: the file's own name, cut (at a
// whole UTF-8 character) where the suffix would push it past the folder's longest name.
std::string TempNameBeside(const std::string& fileName) {
  static std::mt19937_64 rng{std::random_device{}()};
  static const char* digits = "0123456789abcdef";
  const std::string folder = FolderOf(fileName);
  std::string base = fileName.substr(folder.size());
  long nameMax = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= static_cast<long>(kTempSuffix)) nameMax = NAME_MAX;
  const std::size_t room = static_cast<std::size_t>(nameMax) - kTempSuffix;
  if (base.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  std::string suffix = ".tmp-";
  auto r = rng();
  for (int i = 0; i < 12; ++i, r >>= 4) suffix.push_back(digits[r & 15]);
  return folder + base + suffix;
}

bool WriteAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool Fail(int e, std::string* error) {
  if (error) *error = std::string(std::strerror(e));
  return false;
}

}  // namespace

bool WriteFileAtomic(const std::string& fileName, const std::string& text, std::string* error,
                     unsigned mode, AtLink atLink) {
  std::string target = fileName;
  if (atLink == AtLink::Follow && !FollowLinks(fileName, target)) return Fail(errno, error);
  struct stat st {};
  const bool exists = ::lstat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail(EISDIR, error);
  // A file that was there keeps its permissions, but turns executable (or set-id) only
  // where the caller's own mode would make a new file so.
  const bool keepMode = exists && S_ISREG(st.st_mode);
  const mode_t kept = (st.st_mode & 0666) | (st.st_mode & mode & 07111);

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    tmp = TempNameBeside(target);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Fail(errno, error);
  auto failWithTemp = [&](int e, bool open) {
    if (open) ::close(fd);
    ::unlink(tmp.c_str());
    return Fail(e, error);
  };
  if (keepMode && ::fchmod(fd, kept) != 0) return failWithTemp(errno, true);
  if (!WriteAll(fd, text)) return failWithTemp(errno, true);
  if (::fsync(fd) != 0 && errno != EINVAL) return failWithTemp(errno, true);
  if (::close(fd) != 0) return failWithTemp(errno, false);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return failWithTemp(errno, false);
  return true;
}

PendingFile::PendingFile(const std::string& folder, const std::string& nameHint, unsigned mode)
    : mode_(mode) {
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  for (int attempt = 0; fd_ < 0 && attempt < 8; ++attempt) {
    temp_ = TempNameBeside(dir + (nameHint.empty() ? std::string("file") : nameHint));
    fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    Fail(errno, &error_);
    temp_.clear();
    broken_ = true;
  }
}

PendingFile::~PendingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!placed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void PendingFile::write(std::string_view data) {
  if (fd_ < 0 || broken_) return;
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : ENOSPC, &error_);
      // It can never be put in place: the room it takes goes back at once (a full disk).
      broken_ = true;
      ::close(fd_);
      fd_ = -1;
      ::unlink(temp_.c_str());
      temp_.clear();
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    size_ += static_cast<std::size_t>(n);
  }
#ifdef SYNC_FILE_RANGE_WRITE
  // The disk starts on what is written while more is decoded, so that the flush before the
  // rename has little left to wait for.
  constexpr std::size_t kWriteBehind = std::size_t{8} << 20;
  if (!scratch_ && size_ - started_ >= kWriteBehind) {
    ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(size_ - started_),
                      SYNC_FILE_RANGE_WRITE);
    started_ = size_;
  }
#endif
}

bool PendingFile::finish() {
  if (fd_ < 0) return !broken_;
  if (!broken_ && !scratch_ && ::fsync(fd_) != 0 && errno != EINVAL) Fail(errno, &error_);
  if (::close(fd_) != 0 && !broken_) Fail(errno, &error_);
  fd_ = -1;
  broken_ = broken_ || !error_.empty();
  return !broken_;
}

bool PendingFile::commit(const std::string& path, bool replace) {
  if (temp_.empty()) return false;  // never made: error_ says why
  if (placed_) return Fail(EINVAL, &error_);
  if (!finish() || broken_) return false;
  error_.clear();
  struct stat st {};
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail(EISDIR, &error_);
  if (exists && !replace) return Fail(EEXIST, &error_);
  const mode_t kept = (st.st_mode & 0666) | (st.st_mode & mode_ & 07111);
  if (exists && S_ISREG(st.st_mode) && ::chmod(temp_.c_str(), kept) != 0)
    return Fail(errno, &error_);
  if (FolderOf(path) != FolderOf(temp_)) {
    // Another folder may be on another file system: the bytes are copied there.
    PendingFile copy(FolderOf(path), path.substr(FolderOf(path).size()), mode_);
    const int in = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(errno, &error_);
    std::string piece(std::size_t{1} << 20, '\0');
    for (;;) {
      const ssize_t n = ::read(in, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int e = errno;
        ::close(in);
        return Fail(e, &error_);
      }
      if (n == 0) break;
      copy.write(std::string_view(piece.data(), static_cast<std::size_t>(n)));
    }
    ::close(in);
    if (!copy.commit(path, replace)) {
      error_ = copy.error();
      return false;
    }
    ::unlink(temp_.c_str());
  } else if (replace) {
    if (::rename(temp_.c_str(), path.c_str()) != 0) return Fail(errno, &error_);
  } else {
    // A link fails where a file came meanwhile, where a rename would replace it.
    if (::link(temp_.c_str(), path.c_str()) != 0) return Fail(errno, &error_);
    ::unlink(temp_.c_str());
  }
  placed_ = true;
  return true;
}

std::string PendingFile::contents() const {
  return temp_.empty() ? std::string() : ReadFileString(temp_);
}

bool RewriteFileInPlace(const std::string& fileName, const std::string& text, std::string* error) {
  // Without blocking, so a FIFO with no reader fails instead of hanging.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(errno, error);
  auto fail = [&](int e) {
    ::close(fd);
    return Fail(e, error);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
  if (!WriteAll(fd, text)) return fail(errno);
  if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0) return fail(errno);
  if (::fsync(fd) != 0 && errno != EINVAL) return fail(errno);
  if (::close(fd) != 0) return Fail(errno, error);
  return true;
}

AppendResult AppendFileDurable(const std::string& fileName, std::string_view text,
                               std::uint64_t expectedSize, std::string* error) {
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return AppendResult::NotAsExpected;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) != expectedSize) {
    ::close(fd);
    return AppendResult::NotAsExpected;
  }
  bool ok = WriteAll(fd, text) && ::fdatasync(fd) == 0;
  int e = errno;
  // A torn tail would join the next line to it.
  if (!ok && ::ftruncate(fd, static_cast<off_t>(expectedSize)) == 0) ::fdatasync(fd);
  if (::close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    Fail(e, error);
    return AppendResult::Failed;
  }
  return AppendResult::Appended;
}

std::size_t PosOfSecond(const std::string& pattern, const std::string& text) {
  if (pattern.empty()) return 0;
  const auto p = text.find(pattern);
  if (p == std::string::npos) return 0;
  const auto q = text.find(pattern, p + pattern.size());
  return q == std::string::npos ? 0 : q + 1;
}

bool RemoveFile(const std::string& fileName) {
  return ::unlink(fileName.c_str()) == 0 || errno == ENOENT;
}

std::string FindFileNoCase(const std::string& dir, const std::string& name) {
  std::string exact = dir + name;
  if (FileExists(exact)) return exact;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return exact;
  const std::string_view wanted(name.c_str());  // as the system reads the name: up to a NUL
  std::string found;
  while (const dirent* e = ::readdir(d)) {
    if (SameTextNoCase(e->d_name, wanted)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found.empty() ? exact : dir + found;
}

}  // namespace zorvik
