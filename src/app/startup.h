// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

namespace zorvik {

// The directory of the program file with its trailing separator; "./" for a bare name.
std::string ProgramDirOf(const std::string& programFile);

// The user's configuration base: $XDG_CONFIG_HOME/ (else ~/.config/), from XDG_CONFIG_HOME
// and HOME (null: unset) and the account's home folder from the user database (null: none).
std::string ConfigHomePath(const char* xdgConfigHome, const char* home, const char* accountHome);

// The user's home folder with its separator: HOME, else the account's from the user database,
// else /tmp/ (as ConfigHomePath falls back).
std::string HomeFolder();

// ConfigHomePath of this process's environment.
std::string ConfigHome();

// $XDG_CONFIG_HOME/zorvik/ (else ~/.config/zorvik/), created when missing (mode 700, with any
// missing folder above it): the folder that holds ZORVIK.INI.
std::string SettingsDirectory();

// The path SettingsDirectory uses (ConfigHomePath + "zorvik/"). Creates nothing.
std::string SettingsDirectoryPath(const char* xdgConfigHome, const char* home,
                                  const char* accountHome);

// The per-user program folder of an installed program: $XDG_DATA_HOME/zorvik/ (else
// ~/.local/share/zorvik/), by the same rules as ConfigHomePath. Creates nothing.
std::string UserDataDirectoryPath(const char* xdgDataHome, const char* home,
                                  const char* accountHome);

// Where an installed program lives, as the build configured it.
struct InstallLayout {
  std::string binDir;       // absolute, with its separator: <prefix>/bin/
  std::string dataFromBin;  // the data folder relative to binDir, with its separator
  std::string dataDir;      // absolute, with its separator: <prefix>/share/zorvik/
};

// The layout this build installs into.
InstallLayout BuiltInstallLayout();

// The installed data folder (with its separator) for a program in exeDir: beside it by the
// relative path first, so that a package unpacked anywhere finds its own, else the configured
// one. Empty when neither exists.
std::string InstalledDataDirectory(const std::string& exeDir, const InstallLayout& layout);

// A self-contained program folder may be written, is not the install's own bin folder, and
// holds the program next to its server directory, or at least has no installed data folder
// around it.
bool IsSelfContainedProgramDir(const std::string& exeDir, bool writable,
                               const InstallLayout& layout);

// The name of the per-user folder's record of what was copied in: one line per file, the
// file's name, a tab and the digest of the bytes it got.
inline constexpr const char* kShippedRecordName = ".zorvik-shipped";

// Copies the shipped data files (every plain file directly in shippedDir) into userDir. A file
// that is missing there (in any letter case) is copied, never over one that appears meanwhile.
// A file the install replaced by another version follows it only where userDir's copy still
// holds the bytes it was given, so whatever the user or an update file changed stays. Gives a
// text for each file that could not be copied; the rest are copied all the same.
std::vector<std::string> SeedProgramFolder(const std::string& shippedDir,
                                           const std::string& userDir);

struct ProgramFolder {
  std::string dir;                    // ProgramDir, with its trailing separator
  bool perUser = false;               // the program is installed: dir is the per-user folder
  std::string shippedDir;             // the installed data folder it was seeded from; empty: none
  std::vector<std::string> problems;  // what could not be made or copied, for the user
};

// The decision from the executable's folder: a self-contained folder is the program folder;
// otherwise userDir is, made when missing (mode 700) and seeded from the installed data.
ProgramFolder ChooseProgramFolder(const std::string& exeDir, bool exeDirWritable,
                                  const InstallLayout& layout, const std::string& userDir);

// ChooseProgramFolder for the running program file, with the build's layout and the user's
// environment.
ProgramFolder ProgramDirectory(const std::string& programFile);

// The help file for a program in exeDir: its help/zorvik.html, else the installed copy's.
std::string HelpFilePath(const std::string& exeDir);

}  // namespace zorvik
