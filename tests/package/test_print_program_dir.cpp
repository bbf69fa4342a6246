// SPDX-License-Identifier: MIT
// zorvik-tool --print-program-dir from the build folder, a complete program folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fakes/runtool.h"
#include "fakes/tempdir.h"

namespace zorvik {
namespace {

// XDG_DATA_HOME names a path inside the scratch folder that the test never creates, so finding it
// afterwards means the tool made it.
TEST(PrintProgramDir, TheBuildFolderIsItsOwnAndNothingGoesElsewhere) {
  test::TempDir scratch;
  const std::string data = scratch.file("data");
  const test::ToolResult r =
      test::RunTool(scratch, {"--print-program-dir"}, {"XDG_DATA_HOME=" + data});
  EXPECT_EQ(r.status, 0) << r.err;
  // The path must end in one slash and one newline, with nothing else on standard output.
  EXPECT_EQ(r.out, std::string(std::getenv("ZORVIK_BIN_DIR")) + "/\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(std::filesystem::exists(data)) << "a per-user folder was made";
}

TEST(PrintProgramDir, TakesNoArguments) {
  test::TempDir scratch;
  const test::ToolResult r = test::RunTool(scratch, {"--print-program-dir", "x"});
  // The extra "x" must end the run with status 2 and a message naming the option.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--print-program-dir takes no arguments"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zorvik
