// SPDX-License-Identifier: MIT
#include "qt/qttext.h"

#include "text/utf8.h"

namespace zorvik::qt {

namespace {

// Turns the program's bytes into a QString for display: the input is decoded as UTF-8 if all of it
// is valid, otherwise mapped one byte to one UTF-16 unit.
QString FromWindows1252(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.append(QChar(static_cast<char16_t>(zorvik::FromWindows1252(b))));
  }
  return out;
}

}  // namespace

QString ScreenText(std::string_view bytes) {
  if (IsValidUtf8(bytes))
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return FromWindows1252(bytes);
}

}  // namespace zorvik::qt
