// SPDX-License-Identifier: MIT
#include "text/fileutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "text/readastr.h"

namespace zorvik {

namespace {

std::string TempNameBeside(const std::string& fileName) {
  static std::mt19937_64 rng{std::random_device{}()};
  static const char* digits = "0123456789abcdef";
  std::string suffix = ".tmp-";
  auto r = rng();
  for (int i = 0; i < 12; ++i, r >>= 4) suffix.push_back(digits[r & 15]);
  return fileName + suffix;
}

}  // namespace

bool WriteFileAtomic(const std::string& fileName, const std::string& text, std::string* error,
                     unsigned mode) {
  auto fail = [&](int e, int fd, const std::string& tmp) {
    if (fd >= 0) ::close(fd);
    if (!tmp.empty()) ::unlink(tmp.c_str());
    if (error) *error = std::string(std::strerror(e));
    return false;
  };
  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(EISDIR, -1, "");
  const std::string tmp = TempNameBeside(fileName);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail(errno, -1, "");
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno, fd, tmp);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) return fail(errno, fd, tmp);
  if (::close(fd) != 0) return fail(errno, -1, tmp);
  if (::rename(tmp.c_str(), fileName.c_str()) != 0) return fail(errno, -1, tmp);
  return true;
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
  const std::string exact = dir + name;
  if (FileExists(exact)) return exact;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return exact;
  std::string found;
  while (const dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found.empty() ? exact : dir + found;
}

}  // namespace zorvik
