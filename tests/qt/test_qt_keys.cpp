// SPDX-License-Identifier: MIT
// Which Qt key presses the program knows by name: the keypad decides for "+" and "2" only.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "qt/qtkeys.h"

namespace zorvik {
namespace {

// Runs tables of Qt key codes and modifier flags through qt::ProgramKey and qt::ProgramModifiers,
// and compares the results with the program's own Key and KeyModifiers. Rows are independent: each
// is named by SCOPED_TRACE and checked with EXPECT, so a wrong row doesn't hide those after it.
// Events are built on the stack and passed straight in, with no window or event loop.
struct KeyCase {
  const char* name;
  int qtKey;
  Qt::KeyboardModifiers modifiers;
  Key key;
};

// Qt gives the keypad's plus and 2 the same codes as the main keys, so only KeypadModifier
// separates them: Key_2 with Ctrl+Alt is Two, with the flag added it is Other, and for Key_Plus it
// is the reverse.
TEST(ProgramKey, Table) {
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
  const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
  const KeyCase cases[] = {
      {"K", Qt::Key_K, none, Key::K},
      {"KWithCtrlAlt", Qt::Key_K, ctrlAlt, Key::K},
      {"KFlaggedAsKeypad", Qt::Key_K, keypad, Key::K},
      {"OtherLetter", Qt::Key_L, ctrlAlt, Key::Other},
      {"KeypadPlus", Qt::Key_Plus, keypad | ctrlAlt, Key::KeypadPlus},
      {"MainKeyboardPlus", Qt::Key_Plus, ctrlAlt, Key::Other},
      {"Equal", Qt::Key_Equal, none, Key::Other},
      {"MainKeyboardTwo", Qt::Key_2, ctrlAlt, Key::Two},
      {"KeypadTwo", Qt::Key_2, keypad | ctrlAlt, Key::Other},
      {"At", Qt::Key_At, ctrlAlt, Key::Other},
      {"F3", Qt::Key_F3, none, Key::F3},
      {"F3WithShift", Qt::Key_F3, Qt::ShiftModifier, Key::F3},
      {"F4", Qt::Key_F4, none, Key::Other},
      {"Return", Qt::Key_Return, none, Key::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QKeyEvent press(QEvent::KeyPress, c.qtKey, c.modifiers);
    EXPECT_EQ(qt::ProgramKey(press), c.key);
  }
}

TEST(ProgramModifiers, EachModifierAloneAndTheKeypadFlagIgnored) {
  struct Case {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    bool shift, alt, ctrl;
  };
  // Meta must leave all three flags false, and the keypad flag must add nothing: Ctrl+Alt+Keypad
  // gives alt and ctrl only.
  const Case cases[] = {
      {"None", Qt::NoModifier, false, false, false},
      {"Shift", Qt::ShiftModifier, true, false, false},
      {"Alt", Qt::AltModifier, false, true, false},
      {"Ctrl", Qt::ControlModifier, false, false, true},
      {"MetaIsNone", Qt::MetaModifier, false, false, false},
      {"CtrlAltOnKeypad", Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier, false, true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyModifiers held = qt::ProgramModifiers(c.modifiers);
    EXPECT_EQ(held.shift, c.shift);
    EXPECT_EQ(held.alt, c.alt);
    EXPECT_EQ(held.ctrl, c.ctrl);
  }
}

}  // namespace
}  // namespace zorvik
