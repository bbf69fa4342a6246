// SPDX-License-Identifier: MIT
#include "app/core.h"

#include "app/settings.h"
#include "compose/servers.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "platform/dialogs.h"
#include "platform/windows.h"
#include "text/strutil.h"

namespace zorvik {

Core::Core(Context& ctx, Socket& socket, Role role)
    : ctx_(ctx),
      lists_(ctx, role != Role::Tool),
      smtp_(socket, *ctx.ports.clock),
      sender_(ctx, lists_, message_, smtp_),
      dispatcher_(ctx, lists_, sender_) {
  if (role == Role::Tool) {
    sender_.SetHolder(nullptr);  // no queue of its own: what cannot go now is refused
  } else if (role == Role::Program) {
    sender_.NewsLetterStateChanged = [this] { SaveNewsLetterState(ctx_); };
    sender_.AskForPassword = true;
  }
}

Settings& Core::settings() { return ctx_.settings; }

void Core::LoadServerDirectory() { zorvik::LoadServerDirectory(ctx_, servers_); }

void Core::ChooseServers(bool atStartUp) {
  if (atStartUp)
    SelectRoleServers(ctx_, servers_, ctx_.settings.gateways);
  else
    SelectRoleServersWithoutAsking(ctx_, servers_, ctx_.settings.gateways);
}

void Core::StartBesideProgram() {
  LoadServerDirectory();
  ChooseServers(false);
  WriteDebugLog(ctx_, "Loaded Server File");
  ReadSettings(ctx_);
  Settings& s = ctx_.settings;
  s.binaryFormat = ChoiceInRange(s.binaryFormat, 3);
  // The chosen servers' information is looked up as the tray program's start does, so the
  // debug logs of the two read alike.
  (void)ServerInfo(ctx_, s.gateways);
  CheckChunkSize();
}

bool Core::CheckChunkSize() {
  if (ChunkSizeLegal(ctx_.settings)) return true;
  if (ctx_.ports.dialogs)
    ctx_.ports.dialogs->messageDlg(kChunkSizeNotLegal, DlgType::Error, mbRetry, 0);
  if (ctx_.ports.windows) ctx_.ports.windows->setMainVisible(true);
  return false;
}

// The blanks and line ends around a text, as a terminal's copy or a here-document leaves
// them, are no part of the request.
const Message* Core::Compose(const std::string& text) {
  return sender_.PrepareRequest(Trim(text)) ? &message_ : nullptr;
}

SendResult Core::Send(const std::string& text) { return sender_.SendRequest(Trim(text)); }

}  // namespace zorvik
