// SPDX-License-Identifier: MIT
// What the windows show for the program's 8-bit texts: UTF-8 when the whole text is
// well-formed UTF-8, else every byte as Windows-1252.
#include <gtest/gtest.h>

#include <string>

#include "qt/qttext.h"

namespace zorvik {
namespace {

// Runs a table of byte strings through ScreenText() and compares the UTF-16 that comes back. The
// rows go from valid UTF-8 through plain Windows-1252 to sequences that resemble UTF-8 but break
// its rules: cut short, overlong, surrogates, codes above U+10FFFF. Those must fall back as a
// whole: E2 82 followed by x lacks its third byte, so it shows as U+00E2, U+201A and x.
struct TextCase {
  const char* name;
  std::string bytes;
  // In UTF-16 code units, so a four-byte character counts as two: U+1F4E7 is D83D DCE7.
  std::u16string shown;
};

TEST(ScreenText, Table) {
  // A hex escape swallows every hex digit after it. That is why "\x80" and the "5" that follows
  // are separate literals; joined, they would read as \x805.
  const TextCase cases[] = {
      {"Empty", "", u""},
      {"Ascii", "Request http://host/a.zip by e-mail?", u"Request http://host/a.zip by e-mail?"},
      {"ControlBytesKept", "a\tb\r\nc", u"a\tb\r\nc"},
      {"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"Utf8TwoBytes", "caf\xC3\xA9", u"caf\u00E9"},
      {"Utf8ThreeBytes", "\xE2\x82\xAC 5", u"\u20AC 5"},
      {"Utf8FourBytes", "mail \xF0\x9F\x93\xA7", u"mail \U0001F4E7"},
      {"Utf8HighestCode", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"Utf8ReplacementCharacterItself", "\xEF\xBF\xBD", u"\uFFFD"},
      {"Latin1Letters", "caf\xE9 \xC0 la carte", u"caf\u00E9 \u00C0 la carte"},
      {"Windows1252Punctuation",
       "\x93quoted\x94 \x96 \x80"
       "5 \x85",
       u"\u201Cquoted\u201D \u2013 \u20AC5 \u2026"},
      {"Windows1252Letters", "\x8A\x9A\x8C\x9C\x8E\x9E\x9F\x83",
       u"\u0160\u0161\u0152\u0153\u017D\u017E\u0178\u0192"},
      {"Windows1252UndefinedKeepTheirCode", "\x81\x8D\x8F\x90\x9D",
       u"\u0081\u008D\u008F\u0090\u009D"},
      {"ComposerMarkers", "\xFE and \xFD", u"\u00FE and \u00FD"},
      // One byte that is no UTF-8 makes the whole text Windows-1252, the UTF-8 part too.
      {"MixedUtf8AndLatin1", "\xC3\xA9t\xE9", u"\u00C3\u00A9t\u00E9"},
      {"TruncatedAtEnd", "abc\xC3", u"abc\u00C3"},
      {"TruncatedBeforeAscii", "\xE2\x82x", u"\u00E2\u201Ax"},
      {"LoneContinuation", "\xA9x", u"\u00A9x"},
      {"OverlongTwoBytes", "\xC0\xAF", u"\u00C0\u00AF"},
      {"OverlongThreeBytes", "\xE0\x80\xAF", u"\u00E0\u20AC\u00AF"},
      {"OverlongFourBytes", "\xF0\x8F\xBF\xBF", u"\u00F0\u008F\u00BF\u00BF"},
      {"Surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},
      {"AboveHighestCode", "\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"},
      {"NeverInUtf8", "\xFF\xFE", u"\u00FF\u00FE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared inside EXPECT_TRUE so that a failure prints the result as UTF-8 text, not as a list
    // of code units.
    EXPECT_TRUE(qt::ScreenText(c.bytes).toStdU16String() == c.shown)
        << qt::ScreenText(c.bytes).toStdString();
  }
}

}  // namespace
}  // namespace zorvik
