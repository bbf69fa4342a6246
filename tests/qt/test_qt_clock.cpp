// SPDX-License-Identifier: MIT
// The clock's locale layouts from Qt's own locale data, turned into text by the system.
#include <gtest/gtest.h>

#include <QLocale>
#include <regex>
#include <string>

#include "qt/localelayout.h"
#include "text/datetime.h"

namespace zorvik {
namespace {

// Exact text is asked for only where the layout can't vary: the time must contain 14:03:07, while
// the date need only hold 98 and 21, in either order.
TEST(LocaleClock, FixedLayoutsWithoutZoneNames) {
  const qt::LocaleClock clock;
  // Days count from 30 December 1899 and the fraction is the time of day: 14:03:07 is 50587
  // seconds, about 0.5855 of a day.
  const double t = 36150 + (14.0 * 3600 + 3 * 60 + 7) / 86400.0;  // 21/12/1998 14:03:07
  const DateTimeLayout& layout = clock.dateTimeLayout();
  const std::string time = FormatDateTime(layout.longTime, layout, t);
  EXPECT_NE(time.find("14:03:07"), std::string::npos) << time;
  // Three capitals in a row catch a zone such as CET, yet let AM or PM through.
  EXPECT_FALSE(std::regex_search(time, std::regex("[A-Z]{3}|UTC|GMT"))) << time;
  const std::string date = FormatDateTime(layout.shortDate, layout, t);
  EXPECT_TRUE(date.find("98") != std::string::npos && date.find("21") != std::string::npos) << date;
  EXPECT_EQ(ShortDateLongTime(clock, t), date + " " + time);
  EXPECT_GT(clock.now(), 46000.0);  // after 2025
  const double m = clock.monotonicSeconds();
  // Equality is allowed, since two quick readings may fall on the same clock tick.
  EXPECT_GE(clock.monotonicSeconds(), m);
}

TEST(LocaleClock, TheTestsLocaleIsTheOneQtReadsFromTheEnvironment) {
  // The test main pins LC_ALL=C.UTF-8; Qt's C locale writes the month's short name.
  EXPECT_EQ(ShortDateLongTime(qt::LocaleClock(), 46380 + (14 * 3600 + 9 * 60 + 46) / 86400.0),
            "24 Dec 2026 14:09:46");
}

// The expected texts are compared byte for byte as UTF-8.
struct LocaleCase {
  const char* locale;
  const char* date;   // 24 December 2026
  const char* time;   // 14:09:46
  // Just after midnight tells the hour styles apart: H gives 0, HH gives 00 and a 12-hour clock
  // gives 12.
  const char* night;  // 00:05:09
};

// The expectations follow the locale data of the Qt in use, so an update of that data can change
// them.
TEST(LocaleClock, RealLocalesWithTheirZonesTakenOut) {
  const LocaleCase cases[] = {
      {"en_GB", "24/12/2026", "14:09:46", "00:05:09"},
      {"en_US", "12/24/26", "2:09:46 PM", "12:05:09 AM"},
      {"de_DE", "24.12.26", "14:09:46", "00:05:09"},
      {"es_ES", "24/12/26", "14:09:46", "0:05:09"},    // H:mm:ss (t)
      {"ca_ES", "24/12/26", "14:09:46", "0:05:09"},    // H:mm:ss (t)
      {"eu_ES", "26/12/24", "14:09:46", "00:05:09"},   // HH:mm:ss (t)
      {"fa_IR", "2026/12/24", "14:09:46", "0:05:09"},  // H:mm:ss (t), ASCII digits
      {"zh_TW", "2026/12/24", "\u4e0b\u53482:09:46", "\u4e0a\u534812:05:09"},  // Bh:mm:ss [t]
      {"zh_CN", "2026/12/24", "14:09:46", "00:05:09"},                         // t HH:mm:ss
      {"sq_AL", "24.12.26", "2:09:46 E PASDITES", "12:05:09 E PARADITES"},     // h:mm:ss AP, t
      {"bg_BG", "24.12.26 \u0433.", "14:09:46 \u0447.", "0:05:09 \u0447."},    // quoted text
      {"ja_JP", "2026/12/24", "14\u664209\u520646\u79d2", "0\u664205\u520609\u79d2"},
  };
  const double day = 46380;
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(c.locale);
    // The locale is named outright, so the environment has no say; QLocale turns an unknown name
    // into the C locale.
    const DateTimeLayout layout = qt::LayoutOf(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(FormatDateTime(layout.shortDate, layout, day), c.date) << layout.shortDate;
    EXPECT_EQ(FormatDateTime(layout.longTime, layout, day + (14 * 3600 + 9 * 60 + 46) / 86400.0),
              c.time)
        << layout.longTime;
    // 309 seconds after midnight, 00:05:09.
    EXPECT_EQ(FormatDateTime(layout.longTime, layout, day + (5 * 60 + 9) / 86400.0), c.night);
  }
}

}  // namespace
}  // namespace zorvik
