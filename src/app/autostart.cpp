// SPDX-License-Identifier: MIT
#include "app/autostart.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/props.h"
#include "app/startup.h"
#include "core/context.h"
#include "diag/messager.h"
#include "platform/dialogs.h"
#include "platform/windows.h"
#include "text/fileutil.h"
#include "text/readastr.h"
#include "text/utf8.h"

namespace zorvik {

// Starting at login is kept as a desktop entry file, and the file's presence is the only state. A
// click on the check box builds the entry around the escaped program path and writes it, or
// deletes the file. The box is then read back from disk, so after a failure it shows what is
// really there.
std::string AutostartFilePath(const char* xdgConfigHome, const char* home,
                              const char* accountHome) {
  return ConfigHomePath(xdgConfigHome, home, accountHome) + "autostart/zorvik.desktop";
}

std::string AutostartFile() {
  // An account without a passwd entry gives null, passed on as no account home.
  const passwd* pw = ::getpwuid(::getuid());
  return AutostartFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                           pw ? pw->pw_dir : nullptr);
}

std::string AutostartExec(const std::string& programFile) {
  if (programFile.empty() || !IsValidUtf8(programFile)) return {};
  // Quoted as one argument, whatever it holds: inside the quotes ", `, $ and \ take a
  // backslash; then, the value being a string, every backslash is doubled; a % would be a
  // field code.
  std::string exec = "\"";
  // A $ becomes two backslashes and the $, one backslash becomes four, and % becomes %%. Reading
  // the value as a string halves the backslashes, and the quoting rule takes the rest.
  for (const char c : programFile) {
    const unsigned char u = static_cast<unsigned char>(c);
    // A line break in the path would end the Exec line early and start another key.
    if (u < 0x20 || u == 0x7f) return {};
    if (c == '"' || c == '`' || c == '$')
      exec += "\\\\";
    else if (c == '\\')
      exec += "\\\\\\\\";
    else if (c == '%')
      exec += '%';
    if (c != '\\') exec += c;
  }
  return exec + "\" /s";
}

std::string AutostartEntry(const std::string& programFile) {
  const std::string exec = AutostartExec(programFile);
  if (exec.empty()) return {};
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Zorvik\n"
         "Comment=Request web pages and files by e-mail by copying their links\n"
         "Exec=" +
         exec +
         "\n"
         "Icon=zorvik\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool WriteAutostart(const std::string& file, const std::string& programFile, std::string* error) {
  // Built before the disk is touched, so a refused path leaves no folders behind.
  const std::string entry = AutostartEntry(programFile);
  if (entry.empty()) {
    *error = "the program's path cannot be written in a desktop entry";
    return false;
  }
  const std::string dir = ProgramDirOf(file);
  // For /home/u/.config/autostart/ this tries /home, /home/u and so on down. Results are ignored
  // because existing folders fail too; a folder that is really missing makes the write below fail.
  for (std::size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
    ::mkdir(dir.substr(0, at).c_str(), 0700);
  return WriteFileAtomic(file, entry, error, 0644);
}

bool RemoveAutostart(const std::string& file, std::string* error) {
  if (::unlink(file.c_str()) == 0 || errno == ENOENT) return true;
  *error = std::strerror(errno);
  return false;
}

// Only presence counts: the contents are not read, and a link whose target is gone still ticks the
// box.
void ShowAutostart(SettingsWindow& form) {
  struct stat st {};
  // A link the user made counts as an entry too.
  form.autostartBox.checked = ::lstat(AutostartFile().c_str(), &st) == 0;
}

void onAutostartClicked(SettingsWindow& form) {
  Context& ctx = form.ctx();
  const std::string file = AutostartFile();
  std::string error;
  const bool on = form.autostartBox.checked;
  if (!(on ? WriteAutostart(file, ctx.ProgramFile, &error) : RemoveAutostart(file, &error))) {
    MessageBoxByKind(ctx,
                     std::string(on ? "Zorvik cannot start when you log in: "
                                    : "Zorvik cannot stop starting when you log in: ") +
                         file + ": " + error,
                     IconKind::Exclamation, kButtonsOk);
  }
  ShowAutostart(form);
  if (ctx.ports.windows) ctx.ports.windows->mainStateChanged();
}

}  // namespace zorvik
