// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik {
class Clock;
struct Context;
class Message;
}  // namespace zorvik

namespace zorvik::cli {

// Composes text into msg as the tray program would now: the servers chosen as at start-up
// without questions (the settings file's Servers keys, else Suggest.Ini's, else the first of
// each list), the preferences of the settings file. ctx names ProgramDir, SettingsDir and a
// clock. Log lines go to ProgramDir's debug log; a log that cannot be written is reported once
// on standard error and does not stop the compose. False, with the reason, when text is no
// request; throws FileError when the server directory cannot be read.
// A context for working on the program folder: programDir (the tool's own when empty), the
// program's settings folder, and clock for the debug log.
void SetUpProgramContext(Context& ctx, Clock& clock, std::string programDir);

bool ComposeAsProgram(Context& ctx, const std::string& text, Message& msg, std::string& reason);

}  // namespace zorvik::cli
