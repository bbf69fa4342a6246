// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik {

// The directory of the program file with its trailing separator.
std::string ProgramDirOf(const std::string& programFile);

// $XDG_CONFIG_HOME/zorvik/ (else ~/.config/zorvik/), created when missing; stands in for the
// Windows directory that holds ZORVIK.INI.
std::string SettingsDirectory();

}  // namespace zorvik
