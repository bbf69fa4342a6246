// SPDX-License-Identifier: MIT
#include "app/dispatch.h"

#include "app/props.h"

namespace zorvik {

Dispatcher::Dispatcher(TfrmProps& props, RequestSender& sender) : props_(props), sender_(sender) {
  sender_.SetHolder(this);
}

Dispatcher::~Dispatcher() { sender_.SetHolder(nullptr); }

void Dispatcher::DispatchURL(const std::string&) {}
bool Dispatcher::FoundInList(const std::string&, RequestList) { return false; }
void Dispatcher::QueueRequest(const std::string&) {}
void Dispatcher::RemoveFromQueue(const std::string&) {}
void Dispatcher::SendQueue() {}
void Dispatcher::btnGoClick() {}
void Dispatcher::btnSendClick() {}
bool Dispatcher::Hold(const std::string&, Unsendable) { return false; }
void Dispatcher::HeldMayGo() {}
bool Dispatcher::InTransit(const std::string&) const { return false; }
void Dispatcher::Append(const std::string&) {}
void Dispatcher::SaveQueue() {}
void Dispatcher::Notice(const std::string&) {}

}  // namespace zorvik
