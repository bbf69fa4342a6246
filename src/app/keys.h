// SPDX-License-Identifier: MIT
#pragma once

namespace zorvik {

// The keys the main window's handlers tell apart; the front end names every other key Other.
enum class Key {
  Other,
  K,           // the letter K
  KeypadPlus,  // "+" of the numeric keypad
  Two,         // "2" of the main keyboard (not the keypad's)
  F3,
};

// The modifier keys held down with a key.
struct KeyModifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

}  // namespace zorvik
