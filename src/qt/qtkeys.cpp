// SPDX-License-Identifier: MIT
#include "qt/qtkeys.h"

#include <QKeyEvent>

namespace zorvik::qt {

// Reduces Qt's key events and modifier flags to the few the program tells apart, using the keypad
// flag to separate keys that exist in both places.
Key ProgramKey(const QKeyEvent& event) {
  const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
  switch (event.key()) {
    case Qt::Key_K:
      return Key::K;
    case Qt::Key_Plus:
      return keypad ? Key::KeypadPlus : Key::Other;
    case Qt::Key_2:
      return keypad ? Key::Other : Key::Two;
    case Qt::Key_F3:
      return Key::F3;
    default:
      return Key::Other;
  }
}

// Only these three modifiers are passed on; others, such as Meta or the keypad flag, are dropped.
KeyModifiers ProgramModifiers(Qt::KeyboardModifiers modifiers) {
  KeyModifiers held;
  held.shift = (modifiers & Qt::ShiftModifier) != 0;
  held.alt = (modifiers & Qt::AltModifier) != 0;
  held.ctrl = (modifiers & Qt::ControlModifier) != 0;
  return held;
}

}  // namespace zorvik::qt
