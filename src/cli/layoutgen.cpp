// SPDX-License-Identifier: MIT
// Build-time only: writes the tool's table of Qt Core's locale layouts (cli/layouttable.h),
// so that the tool writes the tray program's dates without loading Qt. A locale goes in only
// where Qt reads its name alike with and without ".UTF-8", as the tool does.
#include <QLocale>
#include <QSet>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qt/localelayout.h"

namespace {

std::vector<std::string> Fields(const std::string& name, const zorvik::DateTimeLayout& l) {
  std::vector<std::string> f{name, l.shortDate, l.longTime, l.am, l.pm};
  f.insert(f.end(), l.monthNames.begin(), l.monthNames.end());
  f.insert(f.end(), l.shortMonthNames.begin(), l.shortMonthNames.end());
  f.insert(f.end(), l.dayNames.begin(), l.dayNames.end());
  f.insert(f.end(), l.shortDayNames.begin(), l.shortDayNames.end());
  return f;
}

bool Same(const zorvik::DateTimeLayout& a, const zorvik::DateTimeLayout& b) {
  return Fields("", a) == Fields("", b);
}

// Octal escapes throughout: a hex escape would swallow the digits after it.
std::string Escaped(const std::string& s) {
  std::string out;
  for (const unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: layoutgen OUTPUT.cpp\n");
    return 2;
  }
  std::vector<std::string> names{"C"};
  QSet<QString> seen;
  for (const QLocale& l :
       QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
    const QString name = l.name();
    if (name.size() < 5 || !name.contains(QLatin1Char('_')) || seen.contains(name)) continue;
    seen.insert(name);
    names.push_back(name.toStdString());
  }
  std::sort(names.begin(), names.end());

  std::string pool;
  std::map<std::string, std::size_t> offsets;
  std::vector<std::vector<std::size_t>> rows;
  for (const std::string& name : names) {
    const QString qname = QString::fromStdString(name);
    const zorvik::DateTimeLayout layout = zorvik::qt::LayoutOf(QLocale(qname));
    if (!Same(layout, zorvik::qt::LayoutOf(QLocale(qname + QStringLiteral(".UTF-8"))))) continue;
    std::vector<std::size_t> row;
    for (const std::string& field : Fields(name, layout)) {
      auto [it, added] = offsets.try_emplace(field, pool.size());
      if (added) pool += field + '\0';
      row.push_back(it->second);
    }
    rows.push_back(row);
  }

  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Written by layoutgen from Qt Core's locale data; do not edit.\n"
               "#include <algorithm>\n#include <cstdint>\n#include <cstring>\n\n"
               "#include \"cli/layouttable.h\"\n\n"
               "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n\n"
               "namespace zorvik::cli {\n\nnamespace {\n\n"
               "constexpr std::size_t kFields = %zu;\n"
               "const char kPool[] =\n",
               rows.empty() ? std::size_t{0} : rows.front().size());
  for (std::size_t i = 0; i < pool.size(); i += 96)
    std::fprintf(out, "    \"%s\"\n", Escaped(pool.substr(i, 96)).c_str());
  std::fprintf(out, "    ;\nconst std::uint32_t kRows[][kFields] = {\n");
  for (const auto& row : rows) {
    std::fprintf(out, "    {");
    for (std::size_t i = 0; i < row.size(); ++i) std::fprintf(out, "%s%zu", i ? ", " : "", row[i]);
    std::fprintf(out, "},\n");
  }
  std::fprintf(
      out,
      "};\n\n}  // namespace\n\n"
      "std::optional<DateTimeLayout> TableLayout(std::string_view name) {\n"
      "  const auto* end = std::end(kRows);\n"
      "  const auto* row = std::lower_bound(std::begin(kRows), end, name,\n"
      "      [](const std::uint32_t (&r)[kFields], std::string_view n) {\n"
      "        return std::string_view(kPool + r[0]) < n;\n"
      "      });\n"
      "  if (row == end || std::string_view(kPool + (*row)[0]) != name) return std::nullopt;\n"
      "  const std::uint32_t* f = *row + 1;\n"
      "  DateTimeLayout l;\n"
      "  l.shortDate = kPool + *f++;\n"
      "  l.longTime = kPool + *f++;\n"
      "  l.am = kPool + *f++;\n"
      "  l.pm = kPool + *f++;\n"
      "  for (auto& s : l.monthNames) s = kPool + *f++;\n"
      "  for (auto& s : l.shortMonthNames) s = kPool + *f++;\n"
      "  for (auto& s : l.dayNames) s = kPool + *f++;\n"
      "  for (auto& s : l.shortDayNames) s = kPool + *f++;\n"
      "  return l;\n"
      "}\n\n}  // namespace zorvik::cli\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
