// SPDX-License-Identifier: MIT
// What an update file would do: its blocks, which of them are taken and under which names.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

struct Context;

inline constexpr std::string_view kUpdateBeginMarker = "---Begin Zorvik Update File---";
inline constexpr std::string_view kUpdateEndMarker = "---End Zorvik Update File---";

// The data files that come with the program, spelt as it reads them. An update file may
// replace these, and the body templates that the server directory names; nothing else.
const std::vector<std::string>& ShippedDataFileNames();

// One UUencoded block of an update file.
struct UpdateBlock {
  std::string name;         // as the block's begin line gives it, folder part and all
  std::string fileName;     // the name it is written under in ProgramDir; empty when refused
  std::string refusal;      // why it is refused; empty when it is not
  bool superseded = false;  // a later block carries the same file
  std::string data;         // the decoded bytes
  bool taken() const { return refusal.empty() && !superseded; }
};

// What an update file would do. The blocks come in their order in the text; only those
// taken are installed. error, when not empty, refuses the whole update (a block
// without its "end" line, or one that does not decode), naming the block.
struct UpdatePlan {
  bool isUpdate = false;  // the start marker comes before the end marker
  std::vector<UpdateBlock> blocks;
  std::string error;
  bool installsAny() const;
};

// Reads the update file in text (the blocks between its two marker lines) against ProgramDir
// as it is now. Writes nothing. A block is taken when the last component of its name (what
// follows its last "/", "\" or ":"), without regard to case, is one of ShippedDataFileNames
// or a template that the server directory names (the update's own uservers.da2 when it
// carries one that is taken, else the installed one), and the name it is written under (the
// existing file's, else the spelling of the list or the directory) holds no plain file, or
// one that is no link. Dot names, control characters, and templates that could be a program,
// a library, a script or one of the program's own records, logs or flag files, are refused;
// of two blocks for one file the later one is taken, the earlier superseded. Throws FileError
// when the installed server directory cannot be read.
UpdatePlan PlanUpdate(const Context& ctx, std::string_view text);

// One debug-log line for each refused block of plan, with the reason.
void LogRefusedBlocks(Context& ctx, const UpdatePlan& plan);

// A name for a message or a terminal: control characters as "?".
std::string PrintableName(std::string_view name);

}  // namespace zorvik
