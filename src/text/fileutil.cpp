// SPDX-License-Identifier: MIT
#include "text/fileutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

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
  writer_.reset();  // before the file it writes is closed
  if (fd_ >= 0) ::close(fd_);
  if (!placed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

namespace {

constexpr std::size_t kWriteBehindBuffer = std::size_t{1} << 20;  // larger ones measured slower

// Writes data at the end of fd: 0, or the errno. With early, the disk starts on what is written
// while more comes, so that the flush before the rename has little left to wait for.
int WriteOut(int fd, std::string_view data, std::size_t& written, std::size_t& started,
             bool early) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    data.remove_prefix(static_cast<std::size_t>(n));
    written += static_cast<std::size_t>(n);
  }
#ifdef SYNC_FILE_RANGE_WRITE
  constexpr std::size_t kStartAfter = std::size_t{8} << 20;
  if (early && written - started >= kStartAfter) {
    ::sync_file_range(fd, static_cast<off_t>(started), static_cast<off_t>(written - started),
                      SYNC_FILE_RANGE_WRITE);
    started = written;
  }
#else
  (void)started;
  (void)early;
#endif
  return 0;
}

}  // namespace

// Writes the buffers handed to it, in order, on a thread of its own; at most one waits while
// another is written, so that memory stays at a few buffers. After a failure it writes nothing
// more, and the errno waits for the next hand-over or for the end.
class PendingFile::Writer {
 public:
  Writer(int fd, bool early) : fd_(fd), early_(early), thread_([this] { run(); }) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() { end({}, true); }

  // Queues full, and gives back an empty buffer in its place: 0, or the errno of a failed write.
  int hand(std::string& full) {
    std::unique_lock lock(mutex_);
    queued_.push_back(std::move(full));
    changed_.notify_all();
    changed_.wait(lock, [this] { return error_ != 0 || queued_.size() < 2; });
    full.clear();
    if (!spare_.empty()) {
      full = std::move(spare_.back());
      spare_.pop_back();
    }
    return error_;
  }

  // Writes last after the rest unless drop, and ends the thread: 0, or the errno.
  int end(std::string last, bool drop) {
    {
      std::lock_guard lock(mutex_);
      if (!last.empty()) queued_.push_back(std::move(last));
      ending_ = true;
      drop_ = drop_ || drop;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    return error_;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !queued_.empty() || ending_; });
      if (queued_.empty() || drop_) return;
      std::string piece = std::move(queued_.front());
      queued_.pop_front();
      const bool write = error_ == 0;
      lock.unlock();
      const int e = write ? WriteOut(fd_, piece, written_, started_, early_) : 0;
      piece.clear();
      lock.lock();
      if (e != 0) error_ = e;
      spare_.push_back(std::move(piece));
      changed_.notify_all();
    }
  }

  const int fd_;
  const bool early_;
  std::size_t written_ = 0, started_ = 0;  // the writing thread's alone
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queued_;
  std::vector<std::string> spare_;  // written, for the next to fill
  int error_ = 0;
  bool ending_ = false, drop_ = false;
  std::thread thread_;  // last: it starts once the rest is ready
};

void PendingFile::writeBehind() {
  if (size_ == 0) behind_ = true;
}

void PendingFile::giveUp(int e) {
  Fail(e, &error_);
  // It can never be put in place: the room it takes goes back at once (a full disk).
  broken_ = true;
  writer_.reset();
  buffer_ = std::string();
  ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
  temp_.clear();
}

void PendingFile::write(std::string_view data) {
  if (fd_ < 0 || broken_) return;
  if (!behind_) {
    if (const int e = WriteOut(fd_, data, size_, started_, !scratch_)) giveUp(e);
    return;
  }
  while (!data.empty()) {
    if (buffer_.capacity() < kWriteBehindBuffer) buffer_.reserve(kWriteBehindBuffer);
    const std::size_t n = std::min(data.size(), kWriteBehindBuffer - buffer_.size());
    buffer_.append(data.substr(0, n));
    data.remove_prefix(n);
    size_ += n;
    if (buffer_.size() < kWriteBehindBuffer) continue;
    if (!writer_) {
      try {
        writer_ = std::make_unique<Writer>(fd_, !scratch_);
      } catch (const std::system_error&) {
        // No thread to be had: it is written here, as it comes.
        behind_ = false;
        std::size_t written = 0;
        if (const int e = WriteOut(fd_, buffer_, written, started_, !scratch_)) return giveUp(e);
        buffer_ = std::string();
        return write(data);
      }
    }
    if (const int e = writer_->hand(buffer_)) return giveUp(e);
  }
}

bool PendingFile::finish() {
  if (fd_ < 0) return !broken_;
  if (behind_) {
    int e = 0;
    if (writer_) {
      e = writer_->end(std::move(buffer_), false);
      writer_.reset();
    } else {
      std::size_t written = 0;
      e = WriteOut(fd_, buffer_, written, started_, false);
    }
    buffer_ = std::string();
    if (e != 0) {
      giveUp(e);
      return false;
    }
  }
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
