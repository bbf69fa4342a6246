// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik {

// The directory of the program file with its trailing separator; "./" for a bare name.
std::string ProgramDirOf(const std::string& programFile);

// $XDG_CONFIG_HOME/zorvik/ (else ~/.config/zorvik/), created when missing (mode 700, with any
// missing folder above it); stands in for the Windows directory that holds ZORVIK.INI.
std::string SettingsDirectory();

// The path SettingsDirectory uses, from XDG_CONFIG_HOME and HOME (null: unset) and the
// account's home folder from the user database (null: none). Creates nothing.
std::string SettingsDirectoryPath(const char* xdgConfigHome, const char* home,
                                  const char* accountHome);

}  // namespace zorvik
