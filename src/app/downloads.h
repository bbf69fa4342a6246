// SPDX-License-Identifier: MIT
// Where received files go: the part joiner's, and zorvik-tool decode's and join's when no
// folder is given.
#pragma once
#include <string>

namespace zorvik {

struct Context;

// The folder received files are saved into, with its separator: settings.downloadFolder when
// it is set ("~" and a path that is not absolute are taken from the home folder); else, for a
// program folder of its own (a build's, a portable copy), ProgramDir + "downloads/"; else, for
// an installed program (ctx.ProgramDirPerUser), "Zorvik/" in the user's download folder.
// Creates nothing.
std::string DownloadFolder(const Context& ctx);

// The user's download folder as the desktop names it, with its separator: the line that
// `xdgUserDir DOWNLOAD` prints (run without a shell, given 5 s, an absolute path); else
// XDG_DOWNLOAD_DIR of configHome + "user-dirs.dirs"; else home + "Downloads/". configHome and
// home end with their separators.
std::string UserDownloadDirectory(const std::string& xdgUserDir, const std::string& configHome,
                                  const std::string& home);

// XDG_DOWNLOAD_DIR of a user-dirs.dirs text: a double-quoted "$HOME/..." (home, which ends
// with its separator, for $HOME) or absolute path, the last such line winning; empty when it
// names none.
std::string DownloadDirOfUserDirs(const std::string& text, const std::string& home);

}  // namespace zorvik
