// SPDX-License-Identifier: MIT
#pragma once
#include <Qt>

#include "app/keys.h"

class QKeyEvent;

namespace zorvik::qt {

// The program's name of a pressed key: the letter K and F3 wherever they are, "+" only on the
// keypad and "2" only on the main keyboard; every other key is Key::Other.
Key ProgramKey(const QKeyEvent& event);
KeyModifiers ProgramModifiers(Qt::KeyboardModifiers modifiers);

}  // namespace zorvik::qt
