// SPDX-License-Identifier: MIT
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/commands.h"
#include "ini/profile.h"

namespace zorvik::cli {

namespace {

// Reads and changes single entries of an INI file from the command line. CmdIni takes the
// operation from the first argument, checks the count of the rest and passes them to the profile
// functions, which want the file last although the user types it first. A read of a missing file
// still prints the default and returns 0, with a warning on standard error; a failed write ends in
// Refused and returns 1. ParseInt accepts a default only when the whole text is a decimal number
// within int, so "12x" is refused.
bool ParseInt(const std::string& text, int& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// A name typed wrong, or a file looked for in the wrong folder, reads as a file without the
// key: the default is printed as the program would read it, and a warning names the file.
void WarnWhenMissing(const std::string& op, const std::string& file) {
  struct stat st {};
  // Only a file that does not exist is reported; when stat fails for another reason, nothing is
  // said here.
  if (::stat(file.c_str(), &st) == 0 || errno != ENOENT) return;
  std::fprintf(stderr, "zorvik-tool: ini %s: %s does not exist; printing the default\n", op.c_str(),
               file.c_str());
}

// The exception object is built for its text alone and is not thrown.
int Refused(const std::string& file) {
  std::fprintf(stderr, "zorvik-tool: %s\n", ini::IniWriteError(file).what());
  return 1;
}

}  // namespace

int CmdIni(const Args& args) {
  if (args.empty()) return Usage("ini needs get, getint, set or delete");
  const std::string& op = args[0];
  // Leaves out the operation itself, so FILE is args[1] and "get FILE SECTION KEY" counts as 3.
  const std::size_t n = args.size() - 1;
  if (op == "get") {
    if (n != 3 && n != 4) return Usage("ini get FILE SECTION KEY [DEFAULT]");
    WarnWhenMissing(op, args[1]);
    const std::string value =
        ini::GetPrivateProfileString(args[2], args[3], n == 4 ? args[4] : "", args[1]);
    // Written by length, so a zero byte in the value would not cut it short.
    std::fwrite(value.data(), 1, value.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
  }
  if (op == "getint") {
    int def = 0;
    if (n != 4) return Usage("ini getint FILE SECTION KEY DEFAULT");
    if (!ParseInt(args[4], def)) return Usage("DEFAULT is not an integer: " + args[4]);
    WarnWhenMissing(op, args[1]);
    std::printf("%d\n", ini::GetPrivateProfileInt(args[2], args[3], def, args[1]));
    return 0;
  }
  if (op == "set") {
    if (n != 4) return Usage("ini set FILE SECTION KEY VALUE");
    return ini::WritePrivateProfileString(args[2], args[3], args[4], args[1]) ? 0
                                                                              : Refused(args[1]);
  }
  if (op == "delete") {
    if (n != 2 && n != 3) return Usage("ini delete FILE SECTION [KEY]");
    const bool done = n == 3 ? ini::DeletePrivateProfileKey(args[2], args[3], args[1])
                             : ini::DeletePrivateProfileSection(args[2], args[1]);
    return done ? 0 : Refused(args[1]);
  }
  return Usage("unknown ini command: " + op);
}

}  // namespace zorvik::cli
