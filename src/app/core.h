// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "app/dispatch.h"
#include "app/lists.h"
#include "app/sender.h"
#include "compose/serverdir.h"
#include "mail/message.h"
#include "mail/smtp.h"

namespace zorvik {

struct Context;
class Socket;

// What both programs run on: the settings (ctx.settings), the request lists, the server
// directory and the choice of servers, the message and SMTP component, and the sending road
// over them. The tray program's owner (app/program.h) adds the windows and their events;
// zorvik-tool adds the terminal's ports and calls the operations below.
class Core {
 public:
  enum class Role {
    // The tray program: the lists are read from and written to their files, a request that
    // cannot go now waits in the queue, and the newsletter state is stored.
    Program,
    // Beside the tray program, whose files are only read: the lists start empty and are never
    // written, and a request that cannot go now is refused.
    Tool,
    // The tool in the tray program's stead (it is not running): the lists are read and written
    // as the tray program's, with nothing asked of a user who may not be there.
    ToolWithLists,
  };

  Core(Context& ctx, Socket& socket, Role role);
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  Context& ctx() { return ctx_; }
  Settings& settings();
  RequestLists& lists() { return lists_; }
  const RequestLists& lists() const { return lists_; }
  const ServerLists& servers() const { return servers_; }
  Message& message() { return message_; }
  SmtpClient& smtp() { return smtp_; }
  RequestSender& sender() { return sender_; }
  Dispatcher& dispatcher() { return dispatcher_; }

  // The server directory's role lists; throws FileError when it cannot be read (the lists are
  // then empty).
  void LoadServerDirectory();
  // Each role's server into settings.gateways (compose/servers.h). At start-up a due
  // suggestion is offered and marked used, and accepted ones are stored; else nothing is
  // asked or written.
  void ChooseServers(bool atStartUp);

  // The tool's start: the server directory, the choice without asking, the settings read
  // without writing, and the preferences taken as the settings window takes them at the tray
  // program's start (a format past Btoa is Btoa; the chosen servers' information looked up; a
  // split without a chunk size above 0 is told). Throws FileError when the server directory
  // cannot be read.
  void StartBesideProgram();
  // A split without a chunk size above 0: the error dialog. True when the size is legal.
  bool CheckChunkSize();

  // The request mail for text less the blanks and line ends around it, composed into
  // message(); nothing is sent. Null when the text is no request (RefusalReason says why).
  const Message* Compose(const std::string& text);
  // Composes and mails text as Compose takes it (see RequestSender::SendRequest).
  SendResult Send(const std::string& text);
  const std::string& RefusalReason() const { return sender_.RefusalReason(); }
  const std::string& FailureReason() const { return sender_.FailureReason(); }

 private:
  Context& ctx_;
  RequestLists lists_;
  ServerLists servers_;
  Message message_;
  SmtpClient smtp_;
  RequestSender sender_;
  Dispatcher dispatcher_;
};

}  // namespace zorvik
