// SPDX-License-Identifier: MIT
#include "compose/updateplan.h"

#include <sys/stat.h>

#include <set>

#include "compose/serverdir.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "ini/profile.h"
#include "mail/uudecode.h"
#include "text/fileutil.h"
#include "text/lines.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

constexpr const char* kTemplateKeys[] = {"filePagesHttp", "fileBinaryHttpU", "fileBinaryHttpM"};

// The program's own records, logs, settings and work files, and its programs: a server
// directory that names one of these as a template must not let an update replace it.
constexpr std::string_view kOwnFiles[] = {
    "History.Dat", "Queue.Dat",     "DebugLog.Txt", "SMTP.LOG",
    "ZORVIK.INI",  "uudecoder.tmp", "zorvik",       "zorvik-tool",
};
// Extensions of programs, libraries, scripts, and of the flag files.
constexpr std::string_view kCodeExtensions[] = {
    "so",  "sh",  "bash", "py", "pl",      "rb",      "exe",      "dll",
    "bat", "cmd", "com",  "js", "desktop", "service", "appimage", "flg",
};

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 32 || u == 127;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What follows the last "/", "\" or ":" of a block's name: its folder part goes, as a
// received file's does.
std::string LastComponent(const std::string& name) {
  const auto sep = name.find_last_of("/\\:");
  return sep == std::string::npos ? name : name.substr(sep + 1);
}

// Why a block's name (its last component) is refused whatever the lists say; empty when it
// is not.
std::string NameRefusal(const std::string& name) {
  if (name.empty()) return "it names no file";
  if (name.front() == '.') return "it has a hidden name";
  for (const char c : name) {
    if (IsControl(c)) return "its name holds a control character";
  }
  return {};
}

// Why a template name from a server directory cannot be taken: a directory (perhaps the one
// the update brings) must not make the program's own files or its code replaceable.
std::string TemplateRefusal(const Context& ctx, const std::string& name) {
  for (const auto own : kOwnFiles) {
    if (SameTextNoCase(name, own)) return "it is one of Zorvik's own files";
  }
  if (!ctx.ProgramFile.empty() && SameTextNoCase(name, BaseName(ctx.ProgramFile)))
    return "it is one of Zorvik's own files";
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "it could be a program (it has no extension)";
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  for (const auto code : kCodeExtensions) {
    if (SameTextNoCase(ext, code)) return "it could be a program, a library or a script";
  }
  if (FindNoCase(name, ".so.") != std::string::npos) return "it could be a library";
  return {};
}

// The name the program reads for canonical (its existing file's, else canonical); *refusal
// says why nothing may be written there, when that is so.
std::string Target(const Context& ctx, const std::string& canonical, bool isTemplate,
                   std::string* refusal) {
  const std::string path = FindFileNoCase(ctx.ProgramDir, canonical);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      *refusal = "a link stands at its name in the program folder";
    } else if (!S_ISREG(st.st_mode)) {
      *refusal = "something other than a plain file stands at its name in the program folder";
    } else if (isTemplate && (st.st_mode & 0111) != 0) {
      *refusal = "a program stands at its name in the program folder";
    }
  }
  return path.substr(ctx.ProgramDir.size());
}

// The template names of every server record of a directory, as the composer reads them.
std::vector<std::string> TemplateNames(const std::string& directory) {
  std::vector<std::string> names;
  const ini::IniText ini(directory);
  std::set<std::string> asked;
  const std::size_t from = directory.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  LineCursor lines(directory, LineEnds::Any, from);
  std::string_view line;
  while (lines.next(line)) {
    if (line.size() < 2 || line.front() != '[' || line.find(']') != line.size() - 1) continue;
    const std::string server(line.substr(1, line.size() - 2));
    if (!asked.insert(LowerCase(server)).second) continue;
    for (const char* key : kTemplateKeys) {
      if (auto v = ini.Find(server, key); v && !v->empty()) names.push_back(std::move(*v));
    }
  }
  return names;
}

const std::string* FindNoCaseIn(const std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names) {
    if (SameTextNoCase(n, name)) return &n;
  }
  return nullptr;
}

}  // namespace

const std::vector<std::string>& ShippedDataFileNames() {
  static const std::vector<std::string> names = {
      "uservers.da2", "Suggest.Ini", "nbinary.ext",  "unbinary.txt",     "HotList.Dat",
      "tips.dat",     "Friend.Txt",  "DistInfo.Dat", "Test Message.Txt",
  };
  return names;
}

std::string PrintableName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (IsControl(c)) c = '?';
  }
  return out;
}

bool UpdatePlan::installsAny() const {
  for (const auto& b : blocks) {
    if (b.taken()) return true;
  }
  return false;
}

UpdatePlan PlanUpdate(const Context& ctx, std::string_view text) {
  UpdatePlan plan;
  const auto b = text.find(kUpdateBeginMarker);
  const auto e = text.find(kUpdateEndMarker);
  if (b == std::string_view::npos || e == std::string_view::npos || b > e) return plan;
  plan.isUpdate = true;
  const std::size_t from = b + kUpdateBeginMarker.size();
  const std::string_view payload = text.substr(from, e - from);

  std::vector<std::string> incomplete;
  std::vector<Attachment> decoded = UUDecodeText(payload, &incomplete);
  if (!incomplete.empty()) {
    plan.error = "the block of " + PrintableName(incomplete.front()) +
                 " is incomplete: its end line is missing or a line of it does not decode";
  }
  if (!plan.error.empty()) return plan;

  for (auto& a : decoded) {
    UpdateBlock& block = plan.blocks.emplace_back();
    block.name = std::move(a.fileName);
    block.data = std::move(a.data);
  }

  // The shipped files first: the server directory that names the templates may be one.
  const UpdateBlock* directory = nullptr;
  std::vector<UpdateBlock*> others;
  for (auto& block : plan.blocks) {
    const std::string name = LastComponent(block.name);
    block.refusal = NameRefusal(name);
    if (!block.refusal.empty()) continue;
    const std::string* shipped = FindNoCaseIn(ShippedDataFileNames(), name);
    if (!shipped) {
      others.push_back(&block);
      continue;
    }
    block.fileName = Target(ctx, *shipped, false, &block.refusal);
    if (block.refusal.empty() && *shipped == "uservers.da2") directory = &block;
  }
  std::vector<std::string> templates;
  if (directory) {
    templates = TemplateNames(directory->data);
  } else if (const std::string path = ServerDirectoryPath(ctx); FileExists(path)) {
    templates = TemplateNames(ReadFileString(path));
  }
  for (UpdateBlock* block : others) {
    const std::string* named = FindNoCaseIn(templates, LastComponent(block->name));
    if (!named) {
      block->refusal = "it is no data file of Zorvik";
      continue;
    }
    block->refusal = TemplateRefusal(ctx, *named);
    if (block->refusal.empty()) block->fileName = Target(ctx, *named, true, &block->refusal);
  }

  // Of two blocks for one file the later stands, as if each had been saved in turn.
  std::set<std::string> taken;
  for (auto it = plan.blocks.rbegin(); it != plan.blocks.rend(); ++it) {
    if (!it->refusal.empty()) {
      it->fileName.clear();
    } else if (!taken.insert(LowerCase(it->fileName)).second) {
      it->superseded = true;
    }
  }
  return plan;
}

void LogRefusedBlocks(Context& ctx, const UpdatePlan& plan) {
  for (const auto& block : plan.blocks) {
    if (!block.refusal.empty())
      WriteDebugLog(ctx,
                    "Update file: refused " + PrintableName(block.name) + ": " + block.refusal);
  }
}

}  // namespace zorvik
