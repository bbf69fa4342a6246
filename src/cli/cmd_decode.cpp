// SPDX-License-Identifier: MIT
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "core/context.h"
#include "mail/message.h"
#include "mail/uudecode.h"
#include "text/fileutil.h"
#include "text/readastr.h"
#include "tools/joinengine.h"

namespace zorvik::cli {

// decode FILE [--out DIR]: every UUencoded file of the mail FILE saved into DIR (made when
// missing).
int CmdDecode(const Args& args) {
  std::string file, out;
  bool haveFile = false, haveOut = false, optionsDone = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsDone && a == "--") {
      optionsDone = true;
    } else if (!optionsDone && a == "--out") {
      if (haveOut) return Usage("decode: --out given twice");
      if (i + 1 >= args.size()) return Usage("decode: --out needs a DIR");
      out = args[++i];
      haveOut = true;
      if (out.empty()) return Usage("decode: --out needs a DIR");
    } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
      return Usage("decode: unknown option " + a);
    } else {
      if (haveFile) return Usage("decode takes one FILE");
      file = a;
      haveFile = true;
    }
  }
  if (!haveFile) return Usage("decode needs a FILE");

  if (!haveOut) {
    // The folder received files go into, as the part joiner's.
    Context ctx;
    const ProgramFolder folder = ToolFolder();
    ctx.ProgramDir = folder.dir;
    ctx.ProgramDirPerUser = folder.perUser;
    out = DefaultOutFolder(ctx);
  }
  // The folder is made at the first block; if no file comes of it, it goes again.
  std::vector<std::filesystem::path> made;
  auto makeFolder = [&out, &made](std::string* why) {
    std::error_code ec;
    for (std::filesystem::path p = out; !p.empty() && !std::filesystem::exists(p, ec);
         p = p.parent_path()) {
      made.push_back(p);
      if (p == p.parent_path()) break;
    }
    return JoinEngine::MakeFolder(out, why);
  };
  // Each block goes straight into a temporary file beside its name, renamed into place only
  // when whole: a large file is never held in memory.
  SavingUUSink sink(out, makeFolder, false);
  Message m;
  m.LoadFromFile(file, sink);
  std::vector<PendingAttachment>& files = sink.files();
  auto dropMadeFolders = [&made] {
    std::error_code ec;
    for (const std::filesystem::path& p : made) std::filesystem::remove(p, ec);
  };
  if (files.empty()) dropMadeFolders();
  if (files.empty() && m.IncompleteBlocks.empty()) {
    std::fputs("Error decoding attachment\n", stderr);
    return 1;
  }
  int status = 0;
  if (!files.empty() && !sink.folderError().empty()) {
    std::fprintf(stderr, "zorvik-tool: %s\n", sink.folderError().c_str());
    return 1;
  }
  // Of blocks that give one name the last stays: the others are not written at all.
  std::vector<std::string> names;
  for (const PendingAttachment& a : files) names.push_back(a.fileName);
  const std::vector<bool> over = SavedOverByLater(names);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (over[i]) continue;
    // One file that cannot be written does not keep the others from being saved.
    try {
      if (!files[i].file) throw FileError(files[i].error);
      const std::string path = SavePendingFile(*files[i].file, files[i].fileName, out);
      std::printf("Decoded %s\n", path.c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zorvik-tool: %s\n", e.what());
      status = 1;
    }
  }
  // Saving what the block holds so far would pass a part for the whole file.
  for (const std::string& name : m.IncompleteBlocks) {
    std::fprintf(stderr, "zorvik-tool: %s: incomplete: no end line (its later parts are missing)\n",
                 PrintableName(name).c_str());
    status = 1;
  }
  return status;
}

}  // namespace zorvik::cli
