// SPDX-License-Identifier: MIT
// The test programs' main: pins the environment every test relies on, whether ctest or a
// person starts the program.
#include <gtest/gtest.h>

#include <cstdlib>

// What Qt and the font and desktop libraries below it keep until exit is no leak of ours; the
// same list as scripts/lsan.supp, which the tray program's runs use.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libfreetype\nleak:libharfbuzz\nleak:libdbus\n"
         "leak:libglib\nleak:libgobject\nleak:libxcb\nleak:libxkbcommon\n"
         "leak:libQt6Core\nleak:libQt6Gui\nleak:libQt6Widgets\nleak:libQt6DBus\n";
}

int main(int argc, char** argv) {
  ::setenv("LANG", "C.UTF-8", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("ZORVIK_BIN_DIR", ZORVIK_TEST_BIN_DIR, 0);
  ::setenv("ZORVIK_SOURCE_DIR", ZORVIK_TEST_SOURCE_DIR, 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
