// SPDX-License-Identifier: MIT
#pragma once
#include "app/sender.h"

namespace zorvik {

class SettingsWindow;
struct RequestFiles;

// The main window's side of the request sender: its fields and lists, with History.Dat and
// Queue.Dat written as soon as they change, so a crash or a kill loses nothing.
SenderWindow SenderWindowOf(SettingsWindow& props, const RequestFiles& files);

}  // namespace zorvik
