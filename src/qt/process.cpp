// SPDX-License-Identifier: MIT
#include "qt/process.h"

#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace zorvik::qt {

bool PosixProcess::startDetached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string arg0 = program;
  argv.push_back(arg0.data());
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return false;
  // Its own session: a terminal or desktop that ends this copy's group leaves it alone.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc == 0;
}

void PosixProcess::exitNow(int status) { ::_exit(status); }

}  // namespace zorvik::qt
