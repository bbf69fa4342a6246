// SPDX-License-Identifier: MIT
// Out-of-line anchors keep the ports' vtables in one object file.
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/windows.h"
