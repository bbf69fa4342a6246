// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mailbox.h"
#include "mail/mailconn.h"

namespace zorvik {

class Clock;
class Socket;

struct Pop3Stat {
  std::uint32_t count = 0;
  std::uint64_t octets = 0;
};

// A mail of the maildrop: its number in this session and its unique id across sessions.
struct Pop3Uid {
  std::uint32_t number = 0;
  std::string uid;
};

// Longest line of a multi-line reply that is taken.
inline constexpr std::size_t kMaxPop3Line = 1 << 20;

// The lines of a multi-line POP3 reply after its "+OK" line, up to the line "." that ends it,
// each without its line end and with the dot that stuffs it taken off. The connection's reply
// limits hold; a line longer than maxLine ends the connection.
void ReadPop3Lines(MailConnection& connection, const std::function<void(std::string_view)>& each,
                   std::size_t maxLine = kMaxPop3Line);

// A POP3 client (RFC 1939, STLS of RFC 2595, CAPA of RFC 2449, AUTH of RFC 5034) over the
// Socket port, that only reads: nothing is ever deleted (no DELE). Each call blocks, letting
// window messages run while it waits, and throws MailboxError; after a failure of the
// connection or a garbled reply the connection is closed. The security rules are the IMAP
// client's (imap.h), STLS for STARTTLS.
class Pop3Client {
 public:
  Pop3Client(Socket& socket, const Clock& clock);
  // QUIT when connected (failures go to the transcript), the transcript over LogFile; never
  // throws.
  ~Pop3Client();
  Pop3Client(const Pop3Client&) = delete;
  Pop3Client& operator=(const Pop3Client&) = delete;

  MailboxAccount Account;  // protocol and folder are not looked at
  int TimeOut = 120;       // seconds for each reply
  std::size_t MaxMessageBytes = 1ull << 30;
  std::string LogFile;

  // Connects, reads the greeting, CAPA, and STLS as Account.security asks. Nothing when
  // connected.
  void Connect();
  // Connects when needed; AUTH PLAIN where CAPA offers it, else USER and PASS. A refusal is
  // Kind::Login, with the server's words.
  void Login(const std::string& password);
  Pop3Stat Stat();
  // Every mail's number and unique id (UIDL), in the server's order.
  std::vector<Pop3Uid> Uidl();
  // The mail's header, the empty line after it included, CR LF line ends (TOP n 0).
  std::string Top(std::uint32_t number);
  // The whole mail (RETR), line by line with CR LF, handed to sink as it comes; never held
  // whole. Returns only when the mail came whole.
  void Retrieve(std::uint32_t number, const std::function<void(std::string_view)>& sink);
  // QUIT and close; failures go to the transcript only.
  void Quit() noexcept;
  void Close() noexcept;

  bool Connected() const { return connected_; }
  bool LoggedIn() const { return loggedIn_; }
  bool Busy() const { return busy_; }
  // A CAPA line starts with this word ("STLS", "TOP", "SASL").
  bool Offers(std::string_view capability) const;
  const std::vector<std::string>& Capabilities() const { return capabilities_; }

  std::string Transcript() const { return connection_.Transcript(); }
  std::size_t TranscriptLinesNoted() const { return connection_.TranscriptLinesNoted(); }
  bool WriteTranscript(std::string* error = nullptr) const;

 private:
  struct Reply {
    bool ok = false;
    std::string text;  // after "+OK " or "-ERR "
    std::string line;  // as it came
  };
  void Run(const std::function<void()>& call);
  void Open();
  Reply ReadStatus();
  Reply Command(const std::string& line, const std::string& shown,
                std::size_t maxReplyBytes = MailConnection::kDefaultReplyBytes);
  Reply Command(const std::string& line) { return Command(line, line); }
  static void Expect(const Reply& r, MailboxError::Kind kind);
  // The lines of the multi-line rest of the reply; the transcript gets their count only.
  void Lines(const std::function<void(std::string_view)>& each, const char* what);
  void AskCapabilities();
  bool OffersSasl(std::string_view mechanism) const;
  void RequireEncryption();
  void RequireLoggedIn();

  MailConnection connection_;
  bool connected_ = false;
  bool loggedIn_ = false;
  bool busy_ = false;
  bool replyOpen_ = false;
  bool capaKnown_ = false;
  std::vector<std::string> capabilities_;  // CAPA's lines, upper case
};

}  // namespace zorvik
