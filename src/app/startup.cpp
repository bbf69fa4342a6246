// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "text/fileutil.h"
#include "text/readastr.h"

// Set by the build from its install directories; these are its defaults.
#ifndef ZORVIK_INSTALL_BINDIR
#define ZORVIK_INSTALL_BINDIR "/usr/local/bin/"
#endif
#ifndef ZORVIK_INSTALL_DATADIR
#define ZORVIK_INSTALL_DATADIR "/usr/local/share/zorvik/"
#endif
#ifndef ZORVIK_DATA_FROM_BIN
#define ZORVIK_DATA_FROM_BIN "../share/zorvik/"
#endif

namespace zorvik {

namespace {

std::string WithSeparator(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// base if it is absolute, else home + fallback (home from the account, else /tmp).
std::string XdgBase(const char* xdg, const char* home, const char* accountHome,
                    const char* fallback) {
  // A relative XDG value is invalid and ignored.
  if (xdg && *xdg == '/') return WithSeparator(xdg);
  if (!home || !*home) home = accountHome && *accountHome ? accountHome : "/tmp";
  return WithSeparator(home) + fallback;
}

const char* AccountHome() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw ? pw->pw_dir : nullptr;
}

// The account's home only where XdgBase takes it: the user database costs a run more than
// all its settings, and HOME is nearly always set.
const char* AccountHomeFor(const char* xdg, const char* home) {
  if ((xdg && *xdg == '/') || (home && *home)) return nullptr;
  return AccountHome();
}

// Every missing folder of dir (which ends in "/"), mode 700.
void MakeFolders(const std::string& dir) {
  for (std::size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
    ::mkdir(dir.substr(0, at).c_str(), 0700);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out = real;
  std::free(real);
  return out;
}

// FNV-1a: enough to tell whether a file still holds the bytes it was given.
std::string Digest(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

using ShippedRecord = std::map<std::string, std::string>;  // name -> digest

ShippedRecord ReadRecord(const std::string& file) {
  ShippedRecord record;
  std::string text;
  try {
    text = ReadFileString(file);
  } catch (const FileError&) {
    return record;  // as if nothing was recorded: nothing is then replaced
  }
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const auto tab = line.find('\t');
    if (tab != std::string::npos && tab > 0) record[line.substr(0, tab)] = line.substr(tab + 1);
    at = end + 1;
  }
  return record;
}

std::string RecordText(const ShippedRecord& record) {
  std::string text;
  for (const auto& [name, digest] : record) text += name + '\t' + digest + '\n';
  return text;
}

// Only names that are safe to copy and to keep in the record.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (const unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/') return false;
  return true;
}

std::vector<std::string> ShippedFiles(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (!IsPlainName(name)) continue;
    struct stat st {};
    if (::stat((dir + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  ::closedir(d);
  return names;
}

// Writes bytes to a new file at path, and never over one that is there: false with *error
// (empty when the name was taken meanwhile, which is no failure).
bool CreateNewFile(const std::string& dir, const std::string& path, const std::string& bytes,
                   std::string* error) {
  std::string tmp = dir + ".zorvik-seed-XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  bool ok = ::fchmod(fd, 0644) == 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  if (!ok) *error = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    *error = std::strerror(errno);
    ok = false;
  }
  // A link, unlike a rename, refuses a name that is taken.
  if (ok && ::link(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    *error = errno == EEXIST ? std::string() : std::strerror(errno);
  }
  ::unlink(tmp.c_str());
  return ok;
}

bool IsPlainFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Anything at all stands at the name, a dangling link too.
bool NameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string ProgramDirOf(const std::string& programFile) {
  // Only "/" separates: on this system a backslash is part of a name.
  const auto slash = programFile.rfind('/');
  if (slash == std::string::npos) return "./";  // a bare name has no directory part
  return programFile.substr(0, slash + 1);
}

std::string ConfigHomePath(const char* xdgConfigHome, const char* home, const char* accountHome) {
  return XdgBase(xdgConfigHome, home, accountHome, ".config/");
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return XdgBase(nullptr, home, AccountHomeFor(nullptr, home), "");
}

std::string ConfigHome() {
  const char *xdg = std::getenv("XDG_CONFIG_HOME"), *home = std::getenv("HOME");
  return ConfigHomePath(xdg, home, AccountHomeFor(xdg, home));
}

std::string SettingsDirectoryPath(const char* xdgConfigHome, const char* home,
                                  const char* accountHome) {
  return ConfigHomePath(xdgConfigHome, home, accountHome) + "zorvik/";
}

std::string SettingsDirectory() {
  const char *xdg = std::getenv("XDG_CONFIG_HOME"), *home = std::getenv("HOME");
  std::string dir = SettingsDirectoryPath(xdg, home, AccountHomeFor(xdg, home));
  // Every missing folder on the way, so the first write of the settings file finds its place.
  MakeFolders(dir);
  return dir;
}

std::string UserDataDirectoryPath(const char* xdgDataHome, const char* home,
                                  const char* accountHome) {
  return XdgBase(xdgDataHome, home, accountHome, ".local/share/") + "zorvik/";
}

InstallLayout BuiltInstallLayout() {
  return {ZORVIK_INSTALL_BINDIR, ZORVIK_DATA_FROM_BIN, ZORVIK_INSTALL_DATADIR};
}

std::string InstalledDataDirectory(const std::string& exeDir, const InstallLayout& layout) {
  const std::string beside = exeDir + layout.dataFromBin;
  if (IsDirectory(beside)) return WithSeparator(RealPath(beside));
  if (!layout.dataDir.empty() && IsDirectory(layout.dataDir)) return WithSeparator(layout.dataDir);
  return {};
}

bool IsSelfContainedProgramDir(const std::string& exeDir, bool writable,
                               const InstallLayout& layout) {
  if (!writable) return false;
  // The install's bin folder holds no data of its own, whatever happens to lie there.
  if (!layout.binDir.empty() &&
      WithSeparator(RealPath(exeDir)) == WithSeparator(RealPath(layout.binDir)))
    return false;
  if (FileExists(FindFileNoCase(exeDir, "uservers.da2"))) return true;
  // Without data beside it, a program with installed data around it is an install (one
  // unpacked or installed under another prefix); any other folder is its own, as it was.
  return !IsDirectory(exeDir + layout.dataFromBin);
}

std::vector<std::string> SeedProgramFolder(const std::string& shippedDir,
                                           const std::string& userDir) {
  std::vector<std::string> problems;
  const std::string recordFile = userDir + kShippedRecordName;
  const ShippedRecord before = ReadRecord(recordFile);
  ShippedRecord record = before;
  for (const std::string& name : ShippedFiles(shippedDir)) {
    std::string shipped;
    try {
      shipped = ReadFileString(shippedDir + name);
    } catch (const FileError& e) {
      problems.push_back("cannot read " + shippedDir + name + ": " + e.what());
      continue;
    }
    const std::string digest = Digest(shipped);
    const std::string target = FindFileNoCase(userDir, name);
    if (!NameTaken(target)) {
      std::string error;
      if (CreateNewFile(userDir, target, shipped, &error)) {
        record[name] = digest;
      } else if (!error.empty()) {
        problems.push_back("cannot copy " + name + " into " + userDir + ": " + error);
      }
      continue;
    }
    // A link or anything else the user put there is theirs.
    if (!IsPlainFile(target)) continue;
    std::string mine;
    try {
      mine = ReadFileString(target);
    } catch (const FileError&) {
      continue;
    }
    const std::string mineDigest = Digest(mine);
    if (mineDigest == digest) {
      record[name] = digest;  // the same bytes: it follows the next version
      continue;
    }
    const auto given = before.find(name);
    if (given == before.end() || given->second != mineDigest) continue;  // changed since
    std::string error;
    if (WriteFileAtomic(target, shipped, &error, 0644, AtLink::Replace))
      record[name] = digest;
    else
      problems.push_back("cannot replace " + target + ": " + error);
  }
  if (record != before) {
    std::string error;
    if (!WriteFileAtomic(recordFile, RecordText(record), &error, 0644, AtLink::Replace))
      problems.push_back("cannot write " + recordFile + ": " + error);
  }
  return problems;
}

ProgramFolder ChooseProgramFolder(const std::string& exeDir, bool exeDirWritable,
                                  const InstallLayout& layout, const std::string& userDir) {
  ProgramFolder folder;
  if (IsSelfContainedProgramDir(exeDir, exeDirWritable, layout)) {
    folder.dir = exeDir;
    return folder;
  }
  folder.dir = WithSeparator(userDir);
  folder.perUser = true;
  MakeFolders(folder.dir);
  if (!IsDirectory(folder.dir)) {
    folder.problems.push_back("cannot make the folder " + folder.dir);
    return folder;
  }
  folder.shippedDir = InstalledDataDirectory(exeDir, layout);
  if (folder.shippedDir.empty()) {
    folder.problems.push_back("no data files to copy: neither " + exeDir + layout.dataFromBin +
                              " nor " + layout.dataDir + " is there");
    return folder;
  }
  folder.problems = SeedProgramFolder(folder.shippedDir, folder.dir);
  return folder;
}

ProgramFolder ProgramDirectory(const std::string& programFile) {
  const std::string exeDir = ProgramDirOf(programFile);
  const bool writable = ::access(exeDir.c_str(), W_OK) == 0;
  const char *xdg = std::getenv("XDG_DATA_HOME"), *home = std::getenv("HOME");
  return ChooseProgramFolder(exeDir, writable, BuiltInstallLayout(),
                             UserDataDirectoryPath(xdg, home, AccountHomeFor(xdg, home)));
}

std::string HelpFilePath(const std::string& exeDir) {
  std::string own = exeDir + "help/zorvik.html";
  if (FileExists(own)) return own;
  const std::string data = InstalledDataDirectory(exeDir, BuiltInstallLayout());
  if (!data.empty() && FileExists(data + "help/zorvik.html")) return data + "help/zorvik.html";
  return own;
}

}  // namespace zorvik
