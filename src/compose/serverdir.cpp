// SPDX-License-Identifier: MIT
#include "compose/serverdir.h"

#include <algorithm>
#include <vector>

#include "core/context.h"
#include "core/controls.h"
#include "ini/profile.h"
#include "text/fileutil.h"
#include "text/lines.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

// The names of the listed headers, in file order: "[" is the line's first character and its
// first "]" the last one (so blanks around them make no header).
std::vector<std::string> ListedHeaders(const std::string& t) {
  std::vector<std::string> headers;
  const std::size_t from = t.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  LineCursor lines(t, LineEnds::Any, from);
  std::string_view line;
  while (lines.next(line)) {
    if (line.size() >= 2 && line.front() == '[' && line.find(']') == line.size() - 1)
      headers.emplace_back(line.substr(1, line.size() - 2));
  }
  return headers;
}

void Clear(ListControl& list) {
  list.items.clear();
  list.itemIndex = -1;
  list.topIndex = 0;
}

}  // namespace

ServerRoles RolesOfType(int type) {
  switch (type) {
    case 0:
      return {true, false, false};
    case 1:
    case 3:
      return {false, true, false};
    case 2:
      return {false, false, true};
    case 320:
      return {true, true, true};
    default:
      return {};
  }
}

std::string ServerDirectoryPath(const Context& ctx) {
  return FindFileNoCase(ctx.ProgramDir, "uservers.da2");
}

void LoadServerDirectory(Context& ctx, ListControl& pages, ListControl& binary, ListControl& ftp) {
  Clear(pages);
  Clear(binary);
  Clear(ftp);
  const std::string path = ServerDirectoryPath(ctx);
  // ReadFileString reads a missing file as empty; here that is the failure to open it.
  if (!FileExists(path)) {
    ReadFileString(path);  // a folder or a refused open throws with its own reason
    throw FileError("No such file or directory: " + path);
  }
  // One read for the whole scan: asking the INI calls once per header would read the whole
  // file once per server, which a large directory turns into a hang.
  const std::string text = ReadFileString(path);
  const ini::IniText directory(text);
  for (const auto& name : ListedHeaders(text)) {
    const ServerRoles roles = RolesOfType(directory.ReadInteger(name, "Type", -1));
    if (roles.pages) pages.items.push_back(name);
    if (roles.binary) binary.items.push_back(name);
    if (roles.ftp) ftp.items.push_back(name);
  }
}

std::string ReadServerValue(const Context& ctx, const std::string& server, const std::string& key) {
  try {
    return ini::GetPrivateProfileString(server, key, "", ServerDirectoryPath(ctx));
  } catch (const std::exception&) {
    return {};  // callers take the empty text as a value that is not given
  }
}

}  // namespace zorvik
