// SPDX-License-Identifier: MIT
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/commands.h"
#include "core/context.h"
#include "mail/message.h"

namespace zorvik::cli {

// decode FILE [--out DIR]: every UUencoded file of the mail FILE saved into DIR.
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

  Message m;
  m.LoadFromFile(file);
  if (m.AttachmentCount() == 0 && m.IncompleteBlocks.empty()) {
    std::fputs("Error decoding attachment\n", stderr);
    return 1;
  }
  if (!haveOut && m.AttachmentCount() > 0) {
    // The folder received files go into, as the part joiner's: made when missing.
    Context ctx;
    const ProgramFolder folder = ToolFolder();
    ctx.ProgramDir = folder.dir;
    ctx.ProgramDirPerUser = folder.perUser;
    out = DefaultOutFolder(ctx);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
  }
  int status = 0;
  for (std::size_t i = 0; i < m.AttachmentCount(); ++i) {
    // One file that cannot be written does not keep the others from being saved.
    try {
      const std::string path = m.SaveAttachment(i, out);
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
