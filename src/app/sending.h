// SPDX-License-Identifier: MIT
#pragma once
#include "app/sender.h"

namespace zorvik {

class TfrmProps;
struct RequestFiles;

// The main window's side of the request sender: its fields and lists, with History.Dat and
// Queue.Dat written as soon as they change, so a crash or a kill loses nothing.
SenderWindow SenderWindowOf(TfrmProps& props, const RequestFiles& files);

}  // namespace zorvik
