// SPDX-License-Identifier: MIT
#pragma once
#include "app/core.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"

namespace zorvik::test {

// The program's core over env's fakes and a scripted socket, for the tests of what is built
// on it (the windows, the pages, the dispatch).
struct CoreOverFakes {
  explicit CoreOverFakes(FakeEnv& env, Core::Role role = Core::Role::Program)
      : core(env.ctx, socket, role) {}
  FakeSocket socket;
  Core core;
};

}  // namespace zorvik::test
