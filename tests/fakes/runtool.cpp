// SPDX-License-Identifier: MIT
#include "fakes/runtool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

// Starts child programs for tests with posix_spawn and hands back their exit status and caught
// output. RunTool builds the argument list and a merged environment, RunProgram passes on its
// arguments with this process's environment, and both end in Spawn, which waits for the child and
// reads its output back from two files in the scratch folder. ZORVIK_BIN_DIR names the folder the
// tool is taken from, and ToolCopy changes that variable once the tool is in place elsewhere.
extern char** environ;

namespace zorvik::test {

namespace {

// Runs all (the program's path first) with envp; stdinFile null: this process's standard input.
ToolResult Spawn(const TempDir& scratch, std::vector<std::string> all, char* const* envp,
                 const std::string& cwd, const char* stdinFile) {
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The names are fixed, so runs that overlap in time need scratch folders of their own.
  const std::string outFile = scratch.file(".tool-out"), errFile = scratch.file(".tool-err");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (stdinFile != nullptr) posix_spawn_file_actions_addopen(&fa, 0, stdinFile, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added: a relative stdinFile is opened before the
  // folder changes.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  ToolResult r;
  pid_t pid = 0;
  if (posix_spawn(&pid, all.front().c_str(), &fa, nullptr, argv.data(), envp) == 0) {
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = scratch.read(".tool-out");
  r.err = scratch.read(".tool-err");
  std::filesystem::remove(outFile);
  std::filesystem::remove(errFile);
  return r;
}

// Links or copies the built tool into folder, and gives folder back.
std::string ToolInto(const std::string& folder) {
  const char* bin = std::getenv("ZORVIK_BIN_DIR");
  const std::filesystem::path tool = std::filesystem::path(bin ? bin : ".") / "zorvik-tool";
  const std::filesystem::path copy = std::filesystem::path(folder) / "zorvik-tool";
  std::error_code ec;
  std::filesystem::create_hard_link(tool, copy, ec);
  // A hard link cannot cross file systems; if the copy fails too, this throws.
  if (ec) std::filesystem::copy_file(tool, copy);
  return folder;
}

}  // namespace

ToolResult RunTool(const TempDir& scratch, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& cwd,
                   const std::string& stdinFile) {
  const char* bin = std::getenv("ZORVIK_BIN_DIR");
  std::vector<std::string> all{std::string(bin ? bin : ".") + "/zorvik-tool"};
  all.insert(all.end(), args.begin(), args.end());

  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    bool replaced = false;
    // The name is compared with its "=", so "A=1" replaces "A=0" but leaves "AB=0" alone.
    for (const auto& n : env) replaced = replaced || v.rfind(n.substr(0, n.find('=') + 1), 0) == 0;
    if (!replaced) vars.push_back(v);
  }
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);

  return Spawn(scratch, std::move(all), envp.data(), cwd,
               stdinFile.empty() ? "/dev/null" : stdinFile.c_str());
}

ToolResult RunProgram(const TempDir& scratch, std::vector<std::string> args,
                      const std::string& cwd) {
  return Spawn(scratch, std::move(args), environ, cwd, nullptr);
}

// ToolInto runs before bin_ is constructed, so it still finds the tool through the old
// ZORVIK_BIN_DIR.
ToolCopy::ToolCopy(const std::string& folder) : bin_("ZORVIK_BIN_DIR", ToolInto(folder)) {}

}  // namespace zorvik::test
