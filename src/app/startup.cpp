// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace zorvik {

std::string ProgramDirOf(const std::string& programFile) {
  // Only "/" separates: on this system a backslash is part of a name.
  const auto slash = programFile.rfind('/');
  if (slash == std::string::npos) return "./";  // a bare name has no directory part
  return programFile.substr(0, slash + 1);
}

std::string SettingsDirectoryPath(const char* xdgConfigHome, const char* home,
                                  const char* accountHome) {
  std::string base;
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  if (xdgConfigHome && *xdgConfigHome == '/') {
    base = xdgConfigHome;
  } else {
    if (!home || !*home) home = accountHome && *accountHome ? accountHome : "/tmp";
    base = std::string(home);
    if (base.back() != '/') base += '/';
    base += ".config";
  }
  if (base.back() != '/') base += '/';
  return base + "zorvik/";
}

std::string SettingsDirectory() {
  const passwd* pw = ::getpwuid(::getuid());
  const std::string dir = SettingsDirectoryPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                                                pw ? pw->pw_dir : nullptr);
  // Every missing folder on the way, so the first write of the settings file finds its place.
  for (std::size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
    ::mkdir(dir.substr(0, at).c_str(), 0700);
  return dir;
}

}  // namespace zorvik
