// SPDX-License-Identifier: MIT
#pragma once
#include <gtest/gtest.h>

#include "app/core.h"
#include "app/pages.h"
#include "app/props.h"
#include "core/context.h"
#include "fakes/fakecore.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"

namespace zorvik::test {

// The fake program folder holds the files that ship with the program, with the templates'
// gateways given addresses of the user's own (OwnGateways), its server directory is loaded
// with the first gateway of each role chosen, and the reply address and SMTP server are
// filled in.
inline void SetUpShippedProgram(FakeEnv& env, Core& core) {
  CopyShippedData(env.dir.path());
  OwnGateways(env.dir.path());
  core.LoadServerDirectory();
  const ServerLists& servers = core.servers();
  const auto first = [](const std::vector<std::string>& list) {
    return list.empty() ? std::string() : list.front();
  };
  Settings& s = env.ctx.settings;
  s.gateways = {first(servers.pages), first(servers.binary), first(servers.ftp)};
  s.address = "me@example.net";
  s.smtp.server = ParseServerAddress("smtp.example.net");
}

// The settings' defaults for dispatch: enabled, no question asked, the history checked, a
// failed request queued.
inline void SetDispatchDefaults(Settings& s) {
  s.enabled = 0;
  s.confirm = 2;
  s.checkHistory = true;
  s.queueOnFailure = true;
}

// The core over the fakes with the main window's state and pages over it, wired as the
// program wires them, for a fixture to inherit.
struct SendingRoad {
  SendingRoad() {
    dispatch.QueueShown = [this] { props.RefreshWindowState(); };
    props.chunkSizeEdit.text = "60";  // what a refresh takes, splitting on
  }
  ~SendingRoad() { dispatch.QueueShown = nullptr; }

  FakeEnv env;
  CoreOverFakes program{env};
  Core& core = program.core;
  FakeSocket& socket = program.socket;
  Settings& settings = env.ctx.settings;
  RequestLists& lists = core.lists();
  RequestSender& sender = core.sender();
  Dispatcher& dispatch = core.dispatcher();
  SettingsWindow props{core};
  RequestPages pages{props, core};
};

}  // namespace zorvik::test
