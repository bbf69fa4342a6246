// SPDX-License-Identifier: MIT
// The INI reader and writer. Input: op \xFF section \xFF key \xFF value \xFF file text (the
// file last, so that it may hold any byte, a UTF-16 mark too); op '1': delete the key, '2':
// delete the section, anything else: write.
// - the file reader and IniText give the same value for every name the file holds;
// - a write is refused exactly when a name or the value could change the file's structure,
//   and a refused write leaves the file as it was;
// - what was written reads back as the value (as the reader delivers any value: without
//   surrounding blanks and one pair of enclosing quotes, at most 1,023 bytes; in a UTF-16
//   file, a value of UTF-8 text);
// - a deleted key or section reads as missing when the file held no duplicate of it;
// - no other key changes its value.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common.h"
#include "ini/profile.h"

namespace zorvik::fuzz {
namespace {

const std::string kMissing = "\x01missing";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Names end at a NUL, as C strings.
std::string UpToNul(const std::string& s) { return s.substr(0, s.find('\0')); }

bool IsAscii(const std::string& s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) > 127) return false;
  return true;
}

bool IsUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80                 ? 1
                          : c >= 0xC2 && c <= 0xDF ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (n == 0 || i + n > s.size()) return false;
    unsigned cp = n == 1 ? c : c & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3Fu);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

bool IsUtf16File(const std::string& text) {
  return text.size() >= 2 &&
         ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'));
}

// The text as names are looked for in it: a UTF-16 file's units, those outside ASCII as "?".
std::string ScanText(const std::string& text) {
  if (!IsUtf16File(text)) return text;
  const bool little = text[0] == '\xFF';
  std::string out;
  for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
    const unsigned lo = static_cast<unsigned char>(text[i + (little ? 0 : 1)]);
    const unsigned hi = static_cast<unsigned char>(text[i + (little ? 1 : 0)]);
    const unsigned unit = hi << 8 | lo;
    out += unit < 128 ? static_cast<char>(unit) : '?';
  }
  return out;
}

bool HasBreak(const std::string& s) {
  return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// What a read of a stored value gives.
std::string AsDelivered(const std::string& value) {
  std::string v = Trim(value);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  if (v.size() > 1023) v.resize(1023);
  return v;
}

// Every section name and key the file might hold, and the ones asked about; a few of each.
std::vector<std::pair<std::string, std::string>> Names(const std::string& text,
                                                       const std::string& section,
                                                       const std::string& key) {
  std::vector<std::string> sections{section}, keys{key};
  for (const auto& l0 : Split(text, '\n')) {
    for (const auto& line : Split(l0, '\r')) {
      const std::string t = Trim(line);
      if (!t.empty() && t.front() == '[') {
        if (sections.size() < 6) sections.push_back(t.substr(1, t.rfind(']') - 1));
      } else if (const auto eq = t.find('='); eq != std::string::npos && keys.size() < 10) {
        keys.push_back(t.substr(0, eq));
      }
    }
  }
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& s : sections)
    for (const auto& k : keys) out.emplace_back(s, k);
  return out;
}

std::vector<std::string> ReadAll(const std::vector<std::pair<std::string, std::string>>& names,
                                 const std::string& file) {
  const std::string text = ReadFile(file);
  const ini::IniText parsed(text);
  const ini::IniFile typed(file);
  std::vector<std::string> values;
  for (const auto& [s, k] : names) {
    const std::string v = ini::GetPrivateProfileString(s, k, kMissing, file);
    const auto found = parsed.Find(s, k);
    FUZZ_CHECK(v == found.value_or(kMissing), "file " + Shown(text) + "\nsection " + Shown(s) +
                                                  " key " + Shown(k) + "\nfile reader " + Shown(v) +
                                                  " IniText " + Shown(found.value_or(kMissing)));
    FUZZ_CHECK(typed.ReadInteger(s, k, -7) == parsed.ReadInteger(s, k, -7),
               "file " + Shown(text) + "\nsection " + Shown(s) + " key " + Shown(k));
    values.push_back(v);
  }
  return values;
}

std::string NameOf(const std::string& s) { return Lower(Trim(UpToNul(s))); }

bool SameName(const std::string& a, const std::string& b) { return NameOf(a) == NameOf(b); }

// How many headers of the section's name, and pairs of the key's name, the file holds.
std::size_t Headers(const std::string& text, const std::string& section) {
  std::size_t n = 0;
  for (const auto& l0 : Split(text, '\n'))
    for (const auto& line : Split(l0, '\r'))
      if (const std::string t = Trim(line); !t.empty() && t.front() == '[')
        n += SameName(t.substr(1, t.rfind(']') - 1), section) ? 1 : 0;
  return n;
}

std::size_t Pairs(const std::string& text, const std::string& key) {
  std::size_t n = 0;
  for (const auto& l0 : Split(text, '\n'))
    for (const auto& line : Split(l0, '\r'))
      if (const std::string t = Trim(line); !t.empty() && t.front() != '[')
        if (const auto eq = t.find('='); eq != std::string::npos)
          n += SameName(t.substr(0, eq), key) ? 1 : 0;
  return n;
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  const auto f = Fields(data, size, '\xFF', 5);
  const std::string& op = f[0];
  const std::string& section = f[1];
  const std::string& key = f[2];
  const std::string& value = f[3];
  const std::string& text = f[4];

  static const std::string file = ScratchDir() + "test.ini";
  WriteFile(file, text);
  const auto names = Names(ScanText(text), section, key);
  const auto before = ReadAll(names, file);
  const std::string shown = "file " + Shown(text) + "\nsection " + Shown(section) + " key " +
                            Shown(key) + " value " + Shown(value);

  const char what = op.empty() ? '0' : op[0];
  // A UTF-16 file meets names in UTF-8 (other bytes as Windows-1252): only ASCII names are
  // the same bytes there.
  const bool utf16 = IsUtf16File(text);
  if (what == '1' || what == '2') {
    const bool ok = what == '1' ? ini::DeletePrivateProfileKey(section, key, file)
                                : ini::DeletePrivateProfileSection(section, file);
    FUZZ_CHECK(ok, shown);
  } else {
    const std::string s = Trim(section), k = Trim(key);
    const bool refused = s.empty() || HasBreak(s) || s.find(']') != std::string::npos ||
                         k.empty() || HasBreak(k) || k.find('=') != std::string::npos ||
                         k.front() == '[' || HasBreak(value);
    const bool ok = ini::WritePrivateProfileString(section, key, value, file);
    FUZZ_CHECK(ok == !refused, shown);
    if (!ok) {
      FUZZ_CHECK(ReadFile(file) == text, shown);
      return 0;
    }
    const std::string back = ini::GetPrivateProfileString(section, key, kMissing, file);
    if (!utf16 || (IsUtf8(value) && value.size() <= 1023))
      FUZZ_CHECK(back == AsDelivered(value),
                 shown + "\nwritten " + Shown(ReadFile(file)) + "\nread back " + Shown(back));
  }

  const auto after = ReadAll(names, file);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& [s, k] = names[i];
    const bool sameSection = SameName(s, section);
    if (utf16 && !(IsAscii(s) && IsAscii(k) && IsAscii(section) && IsAscii(key))) continue;
    if (sameSection && (what == '2' || SameName(k, key))) {
      // A duplicate further down may come to light.
      const std::string scanned = ScanText(text);
      const bool single = what == '1' ? Pairs(scanned, key) == 1 : Headers(scanned, section) == 1;
      if ((what == '1' || what == '2') && single && !NameOf(section).empty())
        FUZZ_CHECK(after[i] == kMissing,
                   shown + "\nstill there: " + Shown(k) + " = " + Shown(after[i]));
      continue;
    }
    FUZZ_CHECK(after[i] == before[i], shown + "\nafter the change " + Shown(ReadFile(file)) +
                                          "\n[" + Shown(s) + "] " + Shown(k) + " was " +
                                          Shown(before[i]) + ", is " + Shown(after[i]));
  }
  return 0;
}
