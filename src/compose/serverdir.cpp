// SPDX-License-Identifier: MIT
#include "compose/serverdir.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/context.h"
#include "app/controls.h"
#include "ini/profile.h"
#include "text/fileutil.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

// The start-up scan reads every Type in one pass over the file, with the reading rules of the
// INI calls (src/ini): asking the INI calls once per header would read the whole file once per
// server, which a large directory turns into a hang.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::pair<std::size_t, std::size_t> Trimmed(const std::string& t, std::size_t b, std::size_t e) {
  while (b < e && IsBlank(t[b])) ++b;
  while (e > b && IsBlank(t[e - 1])) --e;
  return {b, e};
}

std::string TrimmedName(const std::string& s) {
  const auto [b, e] = Trimmed(s, 0, s.size());
  return LowerCase(s.substr(b, e - b));
}

// The class library's whole-text conversion: a signed decimal in range, or after "0x" at most
// 32 bits of hex digits.
std::optional<int> WholeInteger(const std::string& s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    std::uint64_t v = 0;
    for (std::size_t i = 2; i < s.size(); ++i) {
      const char c = s[i];
      unsigned d;
      if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
      else return std::nullopt;
      v = v * 16 + d;
      if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<int>(static_cast<std::uint32_t>(v));
  }
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    if (v > std::int64_t{INT_MAX} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return std::nullopt;
  return static_cast<int>(v);
}

// A value as the INI calls deliver it: one pair of enclosing quotes off, cut at NUL and 1,023.
std::string Delivered(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  const auto nul = v.find('\0');
  if (nul != std::string::npos) v.resize(nul);
  if (v.size() > 1023) v.resize(1023);
  return v;
}

struct Scan {
  std::vector<std::string> headers;  // names of the listed headers, in file order
  // For each section name (trimmed, lower case): the raw Type of its first section, if any.
  std::unordered_map<std::string, std::optional<std::string>> types;

  int TypeOf(const std::string& name) const {
    const std::string key = TrimmedName(name);
    if (key.empty()) return -1;
    const auto it = types.find(key);
    if (it == types.end() || !it->second) return -1;
    return WholeInteger(Delivered(*it->second)).value_or(-1);
  }
};

Scan ScanDirectory(const std::string& t) {
  Scan scan;
  std::optional<std::string>* collecting = nullptr;  // Type slot of the section being read
  std::size_t pos = t.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (pos < t.size()) {
    const std::size_t begin = pos;
    std::size_t end = pos;
    while (end < t.size() && t[end] != '\r' && t[end] != '\n') ++end;
    pos = end;
    if (pos < t.size()) pos += (t[pos] == '\r' && pos + 1 < t.size() && t[pos + 1] == '\n') ? 2 : 1;

    // Listed: "[" first, and the first "]" is the last character.
    if (end - begin >= 2 && t[begin] == '[') {
      std::size_t close = begin + 1;
      while (close < end && t[close] != ']') ++close;
      if (close == end - 1) scan.headers.push_back(t.substr(begin + 1, end - begin - 2));
    }

    std::size_t b = begin;
    while (b < end && IsBlank(t[b])) ++b;
    if (b < end && t[b] == '[') {
      std::size_t ne = b + 1;
      while (ne < end && t[ne] != ']') ++ne;
      const auto [nb, nt] = Trimmed(t, b + 1, ne);
      const auto [it, fresh] = scan.types.try_emplace(LowerCase(t.substr(nb, nt - nb)));
      collecting = fresh ? &it->second : nullptr;
      continue;
    }
    if (!collecting || *collecting) continue;
    std::size_t eq = b;
    while (eq < end && t[eq] != '=') ++eq;
    if (eq == end) continue;
    const auto [kb, ke] = Trimmed(t, b, eq);
    if (ke - kb != 4 || LowerCase(t.substr(kb, 4)) != "type") continue;
    const auto [vb, ve] = Trimmed(t, eq + 1, end);
    *collecting = t.substr(vb, ve - vb);
  }
  return scan;
}

void Clear(ListControl& list) {
  list.items.clear();
  list.itemIndex = -1;
  list.topIndex = 0;
}

}  // namespace

ServerRoles RolesOfType(int type) {
  switch (type) {
    case 0: return {true, false, false};
    case 1:
    case 3: return {false, true, false};
    case 2: return {false, false, true};
    case 320: return {true, true, true};
    default: return {};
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
  const Scan scan = ScanDirectory(ReadFileString(path));
  for (const auto& name : scan.headers) {
    const ServerRoles roles = RolesOfType(scan.TypeOf(name));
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
