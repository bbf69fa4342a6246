// SPDX-License-Identifier: MIT
#include "compose/serverdir.h"

#include <algorithm>
#include <vector>

#include "core/context.h"
#include "ini/profile.h"
#include "text/fileutil.h"
#include "text/lines.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

// Calls fn(name) for the name of each listed header, in file order, while fn returns true:
// "[" is the line's first character and its first "]" the last one (so blanks around them
// make no header).
template <class Fn>
void ForEachListedHeader(std::string_view t, Fn&& fn) {
  const std::size_t from = t.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  LineCursor lines(t, LineEnds::Any, from);
  std::string_view line;
  while (lines.next(line)) {
    if (line.size() >= 2 && line.front() == '[' && line.find(']') == line.size() - 1 &&
        !fn(line.substr(1, line.size() - 2)))
      return;
  }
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

void LoadServerDirectory(Context& ctx, ServerLists& lists) {
  auto& pages = lists.pages;
  auto& binary = lists.binary;
  auto& ftp = lists.ftp;
  pages.clear();
  binary.clear();
  ftp.clear();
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
  // A name costs a string in each list it goes to, even where the file spends a four-byte
  // header line on it (a name may head any number of sections). So the lists get what fits,
  // each list's room taken once.
  const std::size_t inside = std::string().capacity();  // characters kept in the string itself
  std::size_t room = MaxServerListBytes(text.size());
  std::vector<ServerRoles> listed;  // of each listed header that fits
  std::size_t counts[3] = {};
  std::string name;
  ServerRoles roles;
  bool asked = false;
  ForEachListedHeader(text, [&](std::string_view header) {
    // A run of one header asks the same question again: the answer stays.
    if (!asked || header != name) {
      name.assign(header);
      roles = RolesOfType(directory.ReadInteger(name, "Type", -1));
      asked = true;
    }
    const std::size_t inLists = roles.pages + roles.binary + roles.ftp;
    const std::size_t cost =
        inLists * (sizeof(std::string) + (name.size() > inside ? name.size() + 1 : 0));
    if (cost > room) return false;
    room -= cost;
    listed.push_back(roles);
    counts[0] += roles.pages;
    counts[1] += roles.binary;
    counts[2] += roles.ftp;
    return true;
  });
  pages.reserve(counts[0]);
  binary.reserve(counts[1]);
  ftp.reserve(counts[2]);
  std::size_t next = 0;
  ForEachListedHeader(text, [&](std::string_view header) {
    if (next == listed.size()) return false;
    const ServerRoles r = listed[next++];
    if (r.pages) pages.emplace_back(header);
    if (r.binary) binary.emplace_back(header);
    if (r.ftp) ftp.emplace_back(header);
    return true;
  });
}

std::size_t MaxServerListBytes(std::size_t fileBytes) {
  return (std::size_t{1} << 20) + 4 * fileBytes;
}

bool IsPlaceholderAddress(const std::string& address) {
  std::string domain = LowerCase(Trim(address));
  domain.erase(0, domain.rfind('@') + 1);  // the whole text when there is no "@"
  if (!domain.empty() && domain.back() == '.') domain.pop_back();  // the root's empty label
  // The name itself or one under it.
  const auto isOrUnder = [&domain](std::string_view reserved) {
    if (domain == reserved) return true;
    return domain.size() > reserved.size() &&
           domain.compare(domain.size() - reserved.size(), reserved.size(), reserved) == 0 &&
           domain[domain.size() - reserved.size() - 1] == '.';
  };
  for (const std::string_view reserved :
       {"example", "invalid", "test", "example.com", "example.net", "example.org"})
    if (isOrUnder(reserved)) return true;
  return false;
}

std::string ReadServerValue(const Context& ctx, const std::string& server, const std::string& key) {
  try {
    return ini::GetPrivateProfileString(server, key, "", ServerDirectoryPath(ctx));
  } catch (const std::exception&) {
    return {};  // callers take the empty text as a value that is not given
  }
}

}  // namespace zorvik
