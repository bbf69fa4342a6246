// SPDX-License-Identifier: MIT
#include "app/sending.h"

#include "app/props.h"
#include "app/settings.h"
#include "records/records.h"

namespace zorvik {

// Binds the sender to the main window. The controls are passed as references and the callbacks
// capture props and files by reference, so both must outlive the returned SenderWindow;
// stepRecorded stays empty.
SenderWindow SenderWindowOf(TfrmProps& props, const RequestFiles& files) {
  return SenderWindow{
      props.txtEmail,
      props.txtSMTP,
      props.lstHistory,
      props.lstQueue,
      props.chkNever,
      [&props] { return props.selectedServers(); },
      [&props, &files] { SaveHistoryFile(props.ctx(), props.lstHistory, files); },
      [&props, &files] { SaveQueueFile(props.ctx(), props.lstQueue, files); },
      [&props] { SaveNewsLetterState(props.ctx()); },
      nullptr,
      &props,
  };
}

}  // namespace zorvik
