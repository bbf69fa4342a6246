// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "text/strutil.h"

namespace zorvik {

std::string ProgramDirOf(const std::string& programFile) {
  std::string dir = PathOfF(programFile);
  if (dir == programFile) dir = "./";  // a bare name has no directory part
  return dir;
}

std::string SettingsDirectory() {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
    base = x;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw ? pw->pw_dir : "/tmp";
    }
    base = std::string(home) + "/.config";
  }
  if (base.back() != '/') base += '/';
  ::mkdir(base.c_str(), 0700);
  const std::string dir = base + "zorvik/";
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

}  // namespace zorvik
