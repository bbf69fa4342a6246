// SPDX-License-Identifier: MIT
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "cli/commands.h"
#include "ini/profile.h"

namespace zorvik::cli {

namespace {

// The tray program's settings file, its folder left as it is.
std::string SettingsFileToRead() {
  const passwd* pw = ::getpwuid(::getuid());
  return SettingsDirectoryPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                               pw ? pw->pw_dir : nullptr) +
         "ZORVIK.INI";
}

}  // namespace

// settings get|set: the user's own ZORVIK.INI, wherever the tray program keeps it. A set
// makes its folder (mode 700) on an account that never ran the tray program.
int CmdSettings(const Args& args) {
  if (args.empty()) return Usage("settings needs get or set");
  const std::string& op = args[0];
  const std::size_t n = args.size() - 1;
  if (op == "get") {
    if (n != 2 && n != 3) return Usage("settings get SECTION KEY [DEFAULT]");
    const std::string value =
        ini::GetPrivateProfileString(args[1], args[2], n == 3 ? args[3] : "", SettingsFileToRead());
    std::fwrite(value.data(), 1, value.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
  }
  if (op == "set") {
    if (n != 3) return Usage("settings set SECTION KEY VALUE");
    // A line break would end the value and start another key; the file cannot hold it.
    if (args[3].find_first_of("\r\n") != std::string::npos) {
      std::fprintf(stderr, "zorvik-tool: the value holds a line break\n");
      return 1;
    }
    const std::string file = SettingsDirectory() + "ZORVIK.INI";
    if (ini::WritePrivateProfileString(args[1], args[2], args[3], file)) return 0;
    std::fprintf(stderr, "zorvik-tool: %s\n", ini::IniWriteError(file).what());
    return 1;
  }
  return Usage("unknown settings command: " + op);
}

}  // namespace zorvik::cli
