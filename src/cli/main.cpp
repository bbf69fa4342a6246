// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/downloads.h"
#include "app/settings.h"
#include "app/startup.h"
#include "cli/commands.h"
#include "cli/qtservices.h"
#include "core/context.h"
#include "posix/filesize.h"

namespace zorvik::cli {

namespace {

// Shared by --help, which prints it to standard output with status 0, and by Usage, which puts it
// after its message on standard error.
const char* const kHelp =
    "usage: zorvik-tool COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  url TEXT                             how the program judges TEXT as a URL\n"
    "  ini get FILE SECTION KEY [DEFAULT]   print a value as the program reads it\n"
    "  ini getint FILE SECTION KEY DEFAULT  print an integer value\n"
    "  ini set FILE SECTION KEY VALUE       write a value, keeping the rest of the file\n"
    "  ini delete FILE SECTION [KEY]        delete a key, or a whole section\n"
    "  settings get SECTION KEY [DEFAULT]   print a value of your settings file\n"
    "  settings set SECTION KEY VALUE       write a value there\n"
    "  compose [--program-dir DIR] TEXT     print the request mail for TEXT\n"
    "  send [--smtp HOST[:PORT]] [--from ADDRESS] [--program-dir DIR] TEXT\n"
    "       [--security none|starttls|tls] [--user NAME] [--trust PEM-FILE|sha256:HEX]\n"
    "       [--password-command CMD]       compose TEXT and mail it (the password from the\n"
    "                                       desktop's keyring, or the first line CMD prints;\n"
    "                                       CMD is split at blanks and run without a shell)\n"
    "  send-queue [--program-dir DIR]       mail the tray program's queue in its stead (it must\n"
    "                                       not be running), printing \"Sent URL\" for each\n"
    "                                       request and \"Waiting N\" at the end; exit 0 when\n"
    "                                       the queue is empty afterwards\n"
    "  decode FILE [--out DIR]              save the UUencoded files of a mail\n"
    "  update FILE [--program-dir DIR] [--yes]\n"
    "                                       install an update file (without --yes: list it)\n"
    "  join [--out DIR] [--ignore-part-numbers] [--name NAME] FILE...\n"
    "                                       join a file's parts, one mail a FILE, and save it\n"
    "  fetch [--program-dir DIR] [--out DIR] [--watch] [--server HOST[:PORT]]\n"
    "       [--protocol imap|pop3] [--security none|starttls|tls] [--user NAME]\n"
    "       [--trust PEM-FILE|sha256:HEX] [--password-command CMD] [--folder NAME]\n"
    "                                       read the mailbox of [Mailbox] (the options win):\n"
    "                                       the gateways' replies joined, each file saved\n"
    "                                       (\"Saved PATH\"), the incomplete told (\"Waiting\n"
    "                                       NAME: K of N parts\"); --watch keeps reading\n"
    "  --print-program-dir                  print the program folder in use\n"
    "  --help                               this text\n"
    "\n"
    "exit status:\n"
    "  0  done\n"
    "  1  failed; the reason is on standard error\n"
    "  2  usage error\n"
    "\n"
    "Your settings file is the tray program's: $XDG_CONFIG_HOME/zorvik/ZORVIK.INI\n"
    "(~/.config/zorvik/ZORVIK.INI). TEXT \"-\" is read from standard input (also after\n"
    "\"--\"); the blanks and line ends around a TEXT are no part of it. Received files go to\n"
    "the DownloadFolder of the settings file when --out is not given, else to downloads/ in\n"
    "a program folder of its own, else (installed) to Zorvik/ in your download folder.\n"
    "The program folder is the tool's own when it may be written and the data files lie\n"
    "beside it (or no installed data in ../share/zorvik/ does); else, as installed, the tray\n"
    "program's $XDG_DATA_HOME/zorvik/ (~/.local/share/zorvik/).\n";

}  // namespace

// Returns the status itself, so that a command can print the message and end with a single return
// statement. The message goes through %s, so percent signs in a user's argument are printed as
// they are.
int Usage(const std::string& message) {
  std::fprintf(stderr, "zorvik-tool: %s\n%s", message.c_str(), kHelp);
  return 2;
}

bool TextArgument(const std::string& arg, std::string& text) {
  if (arg != "-") {
    text = arg;
    return true;
  }
  // The caller's string may hold something already, and the loop only appends. After the loop CR
  // LF is tested before LF alone, since the other order would leave the CR behind. Only one line
  // end goes: "a\r\n" becomes "a", and "a\n\n" becomes "a\n".
  text.clear();
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) text.append(buf, n);
  // fread returns 0 both at the end of the input and on an error; only ferror tells them apart.
  // Without this test a read that broke off would pass as a complete text.
  if (std::ferror(stdin)) {
    std::fprintf(stderr, "zorvik-tool: cannot read standard input: %s\n", std::strerror(errno));
    return false;
  }
  // The line end that echo or a here-document adds; any other stays and is judged with the
  // text.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
    text.resize(text.size() - 2);
  else if (!text.empty() && text.back() == '\n')
    text.pop_back();
  return true;
}

ProgramFolder ToolFolder() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so one byte of the buffer is held back for the one set
  // below.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // Without the path of the running binary the current folder stands in, written with its trailing
  // slash because callers append names to it directly.
  if (n <= 0) {
    ProgramFolder here;
    here.dir = "./";
    return here;
  }
  buf[n] = 0;
  // Installed, this is the per-user folder the tray program uses, seeded as it would be.
  ProgramFolder folder = ProgramDirectory(buf);
  // Problems are reported but do not stop the tool: the folder is returned all the same, and the
  // caller goes on with it.
  for (const std::string& problem : folder.problems)
    std::fprintf(stderr, "zorvik-tool: %s\n", problem.c_str());
  return folder;
}

// Nothing is remembered between calls: each one works out the folder again and would print its
// problems again, so a command should keep the result.
std::string ToolDir() { return ToolFolder().dir; }

std::string DefaultOutFolder(Context& ctx) {
  // The settings file is only read: its folder is not made for it.
  if (ctx.SettingsDir.empty()) ctx.SettingsDir = ConfigHome() + "zorvik/";
  // Needs SettingsDir, which is why that is filled in first. A context that already has a settings
  // folder keeps it.
  ReadDownloadFolder(ctx);
  return DownloadFolder(ctx);
}

}  // namespace zorvik::cli

int main(int argc, char** argv) {
  using namespace zorvik::cli;
  // Comes before any command can write a file. By default the signal for passing the file size
  // limit ends the process; once it is caught, the write fails with an error that the code can
  // report.
  zorvik::posix::CatchFileSizeSignal();
  // Must come before argv[1] and argv + 2 are used. With a command and nothing after it, argc is 2
  // and args is an empty range.
  if (argc < 2) return Usage("no command given");
  const std::string cmd = argv[1];
  const Args args(argv + 2, argv + argc);
  // Answered before the Qt module object exists, and whatever follows the word is ignored.
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (cmd == "--print-program-dir") {
    if (!args.empty()) return Usage("--print-program-dir takes no arguments");
    std::printf("%s\n", ToolDir().c_str());
    return 0;
  }
  // Outlives every command's use of it.
  QtModule qt;
  // Commands may throw instead of returning a status. QtModule::services, for one, throws
  // std::runtime_error when the module cannot be loaded, and that ends here as a message and
  // status 1.
  try {
    if (cmd == "url") return CmdUrl(args);
    if (cmd == "ini") return CmdIni(args);
    if (cmd == "settings") return CmdSettings(args);
    if (cmd == "compose") return CmdCompose(qt, args);
    if (cmd == "send") return CmdSend(qt, args);
    if (cmd == "send-queue") return CmdSendQueue(qt, args);
    if (cmd == "decode") return CmdDecode(args);
    if (cmd == "update") return CmdUpdate(qt, args);
    if (cmd == "join") return CmdJoin(qt, args);
    if (cmd == "fetch") return CmdFetch(qt, args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvik-tool: %s\n", e.what());
    return 1;
  }
  // Reached only when no name matched, since each branch above returns, as does the handler.
  return Usage("unknown command: " + cmd);
}
