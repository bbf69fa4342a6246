// SPDX-License-Identifier: MIT
#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "cli/commands.h"
#include "cli/compose_tool.h"
#include "cli/posix_clock.h"
#include "compose/composer.h"
#include "compose/hicombo.h"
#include "compose/serverdir.h"
#include "core/context.h"
#include "core/controls.h"
#include "diag/deblog.h"
#include "ini/profile.h"
#include "mail/message.h"
#include "text/fileutil.h"
#include "text/readastr.h"

namespace zorvik::cli {

namespace {

void Put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

// The start-up choice without its questions: the settings file's pick, else the suggestion,
// else the first server of the list.
std::string ChooseServer(const ini::IniFile& settings, const ini::IniFile& suggest,
                         const std::string& key, ListControl& list) {
  const std::string suggested = suggest.ReadString("Servers", key, "");
  SelectComboText(settings.ReadString("Servers", key, suggested), list);
  SelectFirstIfNone(list);
  return list.text();
}

// The preferences as the running program holds them after start-up: a negative format reads
// as MIME, and one past Btoa shows (and is then taken) as Btoa.
void LoadPreferences(Context& ctx) {
  const ini::IniFile settings(ctx.settingsFile());
  ctx.prefBinaryFormat = settings.ReadInteger("General", "prefBinaryFormat", 1);
  if (ctx.prefBinaryFormat < 0) ctx.prefBinaryFormat = 1;
  if (ctx.prefBinaryFormat > 2) ctx.prefBinaryFormat = 2;
  ctx.ChunkSize = settings.ReadInteger("General", "ChunkSize", 60);
  ctx.Chunks = settings.ReadBool("General", "Chunks", false);
}

}  // namespace

void SetUpProgramContext(Context& ctx, Clock& clock, std::string programDir) {
  if (programDir.empty()) programDir = ToolDir();
  if (programDir.back() != '/') programDir += '/';
  ctx.ports.clock = &clock;
  ctx.ProgramDir = programDir;
  ctx.SettingsDir = SettingsDirectory();
}

bool ComposeAsProgram(Context& ctx, const std::string& text, Message& msg, std::string& reason) {
  // The program refuses such a text before composing.
  if (text.find('\n') != std::string::npos) {
    reason = "the text holds a line feed";
    return false;
  }
  ListControl pages, binary, ftp;
  LoadServerDirectory(ctx, pages, binary, ftp);
  const ini::IniFile settings(ctx.settingsFile());
  const ini::IniFile suggest(FindFileNoCase(ctx.ProgramDir, "Suggest.Ini"));
  ServerSelection servers;
  servers.ftp = ChooseServer(settings, suggest, "FTP", ftp);
  servers.binary = ChooseServer(settings, suggest, "HTTPBinary", binary);
  servers.pages = ChooseServer(settings, suggest, "HTTPPages", pages);
  LoadPreferences(ctx);

  // An installed program folder may not be writable: that costs the log, not the answer.
  std::vector<std::string> logged;
  bool warned = false;
  const ComposeLog log = [&](const std::string& line) {
    logged.push_back(line);
    try {
      WriteDebugLog(ctx, line);
    } catch (const FileError& e) {
      if (!warned) std::fprintf(stderr, "zorvik-tool: debug log not written: %s\n", e.what());
      warned = true;
    }
  };
  if (ComposeRequest(ctx, msg, text, servers, log)) return true;
  reason = logged.empty() ? "not a supported URL or mail-server request" : logged.back();
  return false;
}

int CmdCompose(const Args& args) {
  std::string programDir, text;
  bool haveText = false, options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (options && args[i] == "--program-dir") {
      if (++i == args.size()) return Usage("--program-dir needs a directory");
      programDir = args[i];
    } else if (options && args[i] == "--") {
      options = false;
    } else if (!haveText) {
      text = args[i];
      haveText = true;
    } else {
      return Usage("compose takes one TEXT");
    }
  }
  if (!haveText) return Usage("compose [--program-dir DIR] TEXT");
  PosixClock clock;
  Context ctx;
  SetUpProgramContext(ctx, clock, programDir);

  Message msg;
  std::string reason;
  bool composed = false;
  try {
    composed = ComposeAsProgram(ctx, text, msg, reason);
  } catch (const FileError& e) {
    std::fprintf(stderr, "zorvik-tool: cannot compose: %s\n", e.what());
    return 1;
  }
  if (!composed) {
    std::fprintf(stderr, "zorvik-tool: no request: %s\n", reason.c_str());
    return 1;
  }
  Put("To: " + (msg.Recipients.empty() ? std::string() : msg.Recipients.front().address) + "\n");
  Put("Subject: " + msg.Subject + "\n\n");
  for (const auto& item : msg.Body) Put(item);
  return 0;
}

}  // namespace zorvik::cli
