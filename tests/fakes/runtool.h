// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

#include "fakes/scopedenv.h"
#include "fakes/tempdir.h"

namespace zorvik::test {

struct ToolResult {
  int status = -1;  // exit status; -1 when it did not start or was killed
  std::string out, err;
};

// Runs the built zorvik-tool with args; its output is caught in files of scratch.
// env entries ("NAME=value") replace variables of the same name; cwd, when given, is the
// folder it starts in; stdinFile, when given, is read as its standard input (else /dev/null).
ToolResult RunTool(const TempDir& scratch, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {}, const std::string& cwd = "",
                   const std::string& stdinFile = "");

// Runs args (a program by its path, and its arguments) with this process's environment and
// standard input, in folder cwd when given; its output is caught in files of scratch.
ToolResult RunProgram(const TempDir& scratch, std::vector<std::string> args,
                      const std::string& cwd = "");

// Puts the built tool into folder (a hard link where one can be made) and points RunTool at it
// until its end: the tool's own folder, and so its default program folder, is then folder.
class ToolCopy {
 public:
  explicit ToolCopy(const std::string& folder);

 private:
  ScopedEnv bin_;
};

}  // namespace zorvik::test
