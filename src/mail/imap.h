// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/imapreader.h"
#include "mail/mailbox.h"
#include "mail/mailconn.h"

namespace zorvik {

class Clock;
class Socket;

// The folder as SELECT or EXAMINE found it.
struct ImapFolder {
  std::uint32_t uidValidity = 0;  // 0: the server named none (no UID can be trusted then)
  std::uint32_t uidNext = 0;      // 0: not named
  std::uint32_t exists = 0;
  bool readOnly = false;
};

// A mail's header, fetched without marking the mail read.
struct ImapHeader {
  std::uint32_t uid = 0;
  bool seen = false;
  std::uint64_t size = 0;  // of the whole mail, as the server counts it
  std::string header;      // as the server keeps it, CR LF line ends, the empty line included
};

enum class ImapSearch { All, Unseen };

// An IMAP4rev1 client (RFC 3501, with IDLE of RFC 2177) over the Socket port, for reading
// one folder. Each call blocks, letting window messages run while it waits, and throws
// MailboxError on failure; after a failure of the connection or a garbled reply the
// connection is closed and Connect starts again. Nothing of the mail is changed but by
// MarkSeen: headers and mails are fetched with BODY.PEEK, and nothing is ever deleted.
//
// Security: with a User or a Security other than None, no credential and no mail goes over a
// connection that is not encrypted and whose certificate has not been checked against
// Account.trust; StartTls refuses a server that offers no STARTTLS, and a server that logs
// in before TLS (PREAUTH) over a plain connection; what the server said before TLS is
// forgotten. The password is given to Login and kept nowhere.
class ImapClient {
 public:
  ImapClient(Socket& socket, const Clock& clock);
  // LOGOUT when connected (failures go to the transcript), then the transcript over LogFile
  // (when set); never throws.
  ~ImapClient();
  ImapClient(const ImapClient&) = delete;
  ImapClient& operator=(const ImapClient&) = delete;

  MailboxAccount Account;                    // protocol is not looked at
  int TimeOut = 120;                         // seconds for each reply
  std::size_t MaxMessageBytes = 1ull << 30;  // a larger mail fails its FetchMessage
  std::string LogFile;                       // transcript file, replaced by WriteTranscript

  // Connects, reads the greeting, the capabilities, and STARTTLS as Account.security asks.
  // Nothing when connected.
  void Connect();
  // Connects when needed, then AUTHENTICATE PLAIN where offered, else LOGIN. Nothing when
  // logged in (PREAUTH too). A refusal is Kind::Login, with the server's words.
  void Login(const std::string& password);
  // SELECT (EXAMINE when readOnly) of Account.folder.
  ImapFolder Select(bool readOnly = false);
  // UID SEARCH ALL or UNSEEN in the selected folder; the UIDs in rising order.
  std::vector<std::uint32_t> Search(ImapSearch which);
  // The headers of these mails (BODY.PEEK[HEADER]: none is marked read), each handed to each
  // as it comes; UIDs the folder does not hold (any more) are left out.
  void FetchHeaders(const std::vector<std::uint32_t>& uids,
                    const std::function<void(const ImapHeader&)>& each);
  // The whole mail (BODY.PEEK[]), handed to sink in pieces as it comes, never held whole.
  // Returns only when the mail came whole; on any failure what sink got is no mail. A mail
  // the folder does not hold (any more) is Kind::Refused.
  void FetchMessage(std::uint32_t uid, const std::function<void(std::string_view)>& sink);
  // UID STORE +FLAGS (\Seen).
  void MarkSeen(const std::vector<std::uint32_t>& uids);
  // The server offers IDLE (known once logged in).
  bool CanIdle() const { return Offers("IDLE"); }
  // IDLE until the folder has new mail (true), or seconds pass or stop() says so (false),
  // then DONE. True at once when the server told of new mail since the last Search. Throws
  // Kind::Refused when the server offers no IDLE.
  bool Idle(int seconds, const std::function<bool()>& stop = {});
  // The same in steps, for a caller that must not wait long: BeginIdle sends IDLE (false when
  // there is news already, or the server ended it at once), PollIdle reads what came within
  // waitMs and says whether new mail has been told, EndIdle says DONE. Any other command
  // ends the IDLE first. Throws as Idle does.
  bool BeginIdle();
  bool PollIdle(int waitMs);
  void EndIdle();
  bool Idling() const { return !idleTag_.empty(); }
  // The caller has read the folder since the news: the next IDLE waits for newer mail.
  void ForgetNews() { newMail_ = false; }
  // LOGOUT and close; failures go to the transcript only. Nothing when not connected.
  void Logout() noexcept;
  // Drops the connection at once.
  void Close() noexcept;

  bool Connected() const { return connected_; }
  bool LoggedIn() const { return loggedIn_; }
  // A call is running (a window message handled meanwhile must not start another).
  bool Busy() const { return busy_; }
  // The capability is offered (upper case, "AUTH=PLAIN").
  bool Offers(std::string_view capability) const;
  const std::vector<std::string>& Capabilities() const { return capabilities_; }

  // Commands and replies of every connection so far: no password, no mail.
  std::string Transcript() const { return connection_.Transcript(); }
  std::size_t TranscriptLinesNoted() const { return connection_.TranscriptLinesNoted(); }
  // Replaces LogFile with the transcript, atomically. False (and *error) on failure.
  bool WriteTranscript(std::string* error = nullptr) const;

 private:
  using DataHandler = std::function<void(const ImapResponse&)>;

  // Runs a call: refused while another runs; the connection closed when the call fails in
  // the middle of a reply or with the connection broken.
  void Run(const std::function<void()>& call);
  void Open();
  // A command (the tag put before it) and its responses up to the tagged one, which is
  // returned whatever its status.
  ImapResponse Command(const std::string& line, const std::string& shown,
                       const DataHandler& onData = {}, const ImapStream* stream = nullptr,
                       std::size_t maxReplyBytes = MailConnection::kDefaultReplyBytes);
  ImapResponse Command(const std::string& line) { return Command(line, line); }
  // Responses up to the tagged one of tag; a continuation request goes to onContinue
  // (when empty, it breaks the protocol).
  ImapResponse Await(const std::string& tag, const DataHandler& onData,
                     const ImapStream* stream = nullptr,
                     const std::function<void(const ImapResponse&)>& onContinue = {});
  // What every untagged response says of the session.
  void Untagged(const ImapResponse& r);
  // The lines the server sends while idling, up to waitMs for the first.
  void IdleLines(int waitMs);
  void EndIdleNow();
  // Throws unless the status is OK: "the server said: NO ..." of kind.
  static void Expect(const ImapResponse& r, MailboxError::Kind kind);
  void RequireEncryption();
  void RequireSelected();
  void AskCapabilities();
  void TakeCapabilities(const std::string& words);
  void Authenticate(const std::string& password);
  void PlainLogin(const std::string& password);
  std::string NextTag();

  MailConnection connection_;
  ImapReader reader_{connection_};
  bool connected_ = false;
  bool loggedIn_ = false;
  bool selected_ = false;
  bool busy_ = false;
  bool loggingOut_ = false;
  bool newMail_ = false;
  bool replyOpen_ = false;  // a command's tagged response has not come yet
  std::uint32_t exists_ = 0;
  std::string idleTag_;  // the IDLE command's tag while the server idles
  unsigned tags_ = 0;
  unsigned capabilityLists_ = 0;  // how many the server has sent
  std::vector<std::string> capabilities_;
};

}  // namespace zorvik
