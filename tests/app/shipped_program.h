// SPDX-License-Identifier: MIT
#pragma once
#include <gtest/gtest.h>

#include "app/dispatch.h"
#include "app/props.h"
#include "app/sender.h"
#include "app/sending.h"
#include "compose/serverdir.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "mail/message.h"
#include "mail/smtp.h"
#include "records/records.h"

namespace zorvik::test {

// The fake program folder holds the files that ship with the program, its server directory is
// loaded with the first gateway of each role chosen, and the reply address and SMTP server are
// filled in.
inline void SetUpShippedProgram(FakeEnv& env, SettingsWindow& props) {
  CopyShippedData(env.dir.path());
  LoadServerDirectory(env.ctx, props.pagesServers, props.binaryServers, props.ftpServers);
  props.pagesServers.itemIndex = 0;
  props.binaryServers.itemIndex = 0;
  props.ftpServers.itemIndex = 0;
  props.addressEdit.text = "me@example.net";
  props.smtpServerEdit.text = "smtp.example.net";
}

// The settings' defaults for dispatch: enabled, no question asked, the history checked, a
// failed request queued, chunks of 60 KB.
inline void SetDispatchDefaults(SettingsWindow& props) {
  props.enabledChoice.select(0);
  props.confirmChoice.select(2);
  props.dontRepeatBox.checked = true;
  props.queueOnFailureBox.checked = true;
  props.chunkSizeEdit.text = "60";
}

// The main window's state with the real sending road and dispatcher over the fakes, for a
// fixture to inherit.
struct SendingRoad {
  FakeEnv env;
  SettingsWindow props{env.ctx};
  RequestFiles files;
  FakeSocket socket;
  Message message;
  SmtpClient smtp{socket, env.clock};
  RequestSender sender{env.ctx, SenderWindowOf(props, files), message, smtp};
  Dispatcher dispatch{props, sender};
};

}  // namespace zorvik::test
