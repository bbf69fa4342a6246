// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik {

class SettingsWindow;

// The desktop entry that starts Zorvik at login: ConfigHomePath + "autostart/zorvik.desktop",
// from XDG_CONFIG_HOME and HOME (null: unset) and the account's home. Creates nothing.
std::string AutostartFilePath(const char* xdgConfigHome, const char* home, const char* accountHome);

// AutostartFilePath for this user's environment.
std::string AutostartFile();

// The entry's Exec value: programFile quoted and escaped as desktop entries want it, then
// "/s". Empty when the path cannot be written there (a control character, or not UTF-8).
std::string AutostartExec(const std::string& programFile);

// The whole entry, starting programFile with "/s"; empty when AutostartExec is.
std::string AutostartEntry(const std::string& programFile);

// Writes the entry at file (its folder made when missing), or removes it. False with *error
// saying why.
bool WriteAutostart(const std::string& file, const std::string& programFile, std::string* error);
bool RemoveAutostart(const std::string& file, std::string* error);

// The check box shows whether the entry exists.
void ShowAutostart(SettingsWindow& form);

// The click of "Start Zorvik when I log in": at once, not with OK, it writes the entry for the
// running program or removes it; a failure is shown in a message box. Then the box shows
// whether the entry exists.
void onAutostartClicked(SettingsWindow& form);

}  // namespace zorvik
