// SPDX-License-Identifier: MIT
#pragma once
#include <QString>
#include <string_view>

namespace zorvik::qt {

// The program's texts are 8-bit bytes, from files written on Windows in its code page or
// here in UTF-8. Text that is well-formed UTF-8 as a whole (shortest forms, no surrogates) is
// shown as UTF-8; anything else byte for byte as Windows-1252 (Latin-1 with printable
// 0x80..0x9F), so no byte turns into a replacement character.
QString ScreenText(std::string_view bytes);

}  // namespace zorvik::qt
