// SPDX-License-Identifier: MIT
#include "app/sending.h"

#include "app/props.h"
#include "app/settings.h"
#include "records/records.h"

namespace zorvik {

// Hands the request sender the window's fields and lists, plus callbacks that save history, queue
// and newsletter state when called. The callbacks capture props and files by reference, so both
// must outlive the result.
SenderWindow SenderWindowOf(SettingsWindow& props, const RequestFiles& files) {
  return SenderWindow{
      props.addressEdit,
      props.smtpServerEdit,
      props.historyList,
      props.queueList,
      props.neverQueueBox,
      [&props] { return props.selectedServers(); },
      [&props, &files] { SaveHistoryFile(props.ctx(), props.historyList, files); },
      [&props, &files] { SaveQueueFile(props.ctx(), props.queueList, files); },
      [&props] { SaveNewsLetterState(props.ctx()); },
      nullptr,
      &props,
  };
}

}  // namespace zorvik
