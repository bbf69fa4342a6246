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
inline void SetUpShippedProgram(FakeEnv& env, TfrmProps& props) {
  CopyShippedData(env.dir.path());
  LoadServerDirectory(env.ctx, props.cboHTTPServersPages, props.cboHTTPServersBinary,
                      props.cboFTPservers);
  props.cboHTTPServersPages.itemIndex = 0;
  props.cboHTTPServersBinary.itemIndex = 0;
  props.cboFTPservers.itemIndex = 0;
  props.txtEmail.text = "me@example.net";
  props.txtSMTP.text = "smtp.example.net";
}

// The settings' defaults for dispatch: enabled, no question asked, the history checked, a
// failed request queued, chunks of 60 KB.
inline void SetDispatchDefaults(TfrmProps& props) {
  props.optEnabled.select(0);
  props.optConfirm.select(2);
  props.chkCheckHistory.checked = true;
  props.chkOnFailure.checked = true;
  props.medChunksize.text = "60";
}

// The main window's state with the real sending road and dispatcher over the fakes, for a
// fixture to inherit.
struct SendingRoad {
  FakeEnv env;
  TfrmProps props{env.ctx};
  RequestFiles files;
  FakeSocket socket;
  Message message;
  SmtpClient smtp{socket, env.clock};
  RequestSender sender{env.ctx, SenderWindowOf(props, files), message, smtp};
  Dispatcher dispatch{props, sender};
};

}  // namespace zorvik::test
