// SPDX-License-Identifier: MIT
#include "mail/pop3.h"

#include <algorithm>

#include "mail/endpoint.h"
#include "text/ascii.h"
#include "text/base64.h"
#include "text/fileutil.h"

namespace zorvik {

namespace {

constexpr std::size_t kMaxStatusLine = std::size_t{64} << 10;
constexpr std::size_t kMaxHeader = 8 << 20;
constexpr std::size_t kMaxUid = 70;  // RFC 1939: 1 to 70 characters 0x21 to 0x7E

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    out.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return out;
}

std::optional<std::uint64_t> Number(std::string_view s) {
  // The largest number of 19 digits, 9999999999999999999, still fits in 64 bits (up to
  // 18446744073709551615), so the sum below cannot overflow; longer input is refused, even with
  // leading zeros.
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

}  // namespace

void ReadPop3Lines(MailConnection& connection, const std::function<void(std::string_view)>& each,
                   std::size_t maxLine) {
  // Ends at a line that is a lone ".", which each does not get. A server doubles a "." at the
  // start of a line, so one is taken off here: "..a" arrives as ".a". The view given to each
  // points into a string that is gone after the call, so a callback that keeps the text must copy
  // it.
  for (;;) {
    const std::string line = connection.ReadLine(maxLine);
    if (line == ".") return;
    std::string_view text(line);
    if (!text.empty() && text.front() == '.') text.remove_prefix(1);
    each(text);
  }
}

Pop3Client::Pop3Client(Socket& socket, const Clock& clock) : connection_(socket, clock) {}

Pop3Client::~Pop3Client() {
  // QUIT goes first so that the transcript written next holds it too. No exception may leave a
  // destructor, hence the catch that swallows a failure.
  if (!busy_) Quit();
  try {
    WriteTranscript();
  } catch (...) {
  }
}

bool Pop3Client::WriteTranscript(std::string* error) const {
  if (LogFile.empty()) return true;
  return WriteFileAtomic(LogFile, Transcript(), error);
}

bool Pop3Client::Offers(std::string_view capability) const {
  return std::any_of(capabilities_.begin(), capabilities_.end(), [&](const std::string& line) {
    const auto words = Words(line);
    return !words.empty() && SameTextNoCase(words[0], capability);
  });
}

bool Pop3Client::OffersSasl(std::string_view mechanism) const {
  return std::any_of(capabilities_.begin(), capabilities_.end(), [&](const std::string& line) {
    const auto words = Words(line);
    return !words.empty() && SameTextNoCase(words[0], "SASL") &&
           std::any_of(words.begin() + 1, words.end(),
                       [&](const std::string& w) { return SameTextNoCase(w, mechanism); });
  });
}

// Wraps the public calls that talk to the server, apart from Quit. A sink that calls back into one
// of them meets Busy, thrown before anything is changed. TimeOut is copied at the start, so a new
// value takes effect with the next call.
void Pop3Client::Run(const std::function<void()>& call) {
  if (busy_) throw MailboxError(MailboxError::Kind::Busy, "the mailbox is being read already");
  busy_ = true;
  connection_.TimeOut = TimeOut;
  try {
    call();
  } catch (...) {
    busy_ = false;
    // An -ERR status has been read to its end, so the session can go on after it. With replyOpen_
    // still set, part of a reply may be unread and would be taken for the answer to the next
    // command, so the connection is closed.
    if (connection_.Broken() || replyOpen_) Close();
    throw;
  }
  busy_ = false;
}

void Pop3Client::Close() noexcept {
  connection_.Close();
  connected_ = loggedIn_ = replyOpen_ = capaKnown_ = false;
  capabilities_.clear();
}

Pop3Client::Reply Pop3Client::ReadStatus() {
  Reply r;
  r.line = connection_.ReadLine(kMaxStatusLine);
  connection_.Note("< " + r.line);
  if (r.line.rfind("+OK", 0) == 0) {
    r.ok = true;
    // "+OK 2 320" gives "2 320"; the min keeps substr in range for a bare "+OK", whose text is "".
    r.text = r.line.substr(std::min<std::size_t>(r.line.size(), 4));
  } else if (r.line.rfind("-ERR", 0) == 0) {
    r.text = r.line.substr(std::min<std::size_t>(r.line.size(), 5));
  } else if (r.line.rfind("+ ", 0) == 0 || r.line == "+") {
    // ok stays false here, so Expect treats a challenge as a refusal unless the caller looks at
    // text first, as Login does.
    r.text.assign(1, '+');  // a SASL challenge; the caller tells it from a status
  } else {
    connection_.Garbled("the server sent a line that is no POP3 reply");
  }
  return r;
}

Pop3Client::Reply Pop3Client::Command(const std::string& line, const std::string& shown,
                                      std::size_t maxReplyBytes) {
  // Set before the command goes out and cleared once the status line is read, so an exception in
  // between leaves it set and Run closes the connection.
  replyOpen_ = true;
  connection_.Send(line, shown, maxReplyBytes);
  Reply r = ReadStatus();
  replyOpen_ = false;
  return r;
}

void Pop3Client::Expect(const Reply& r, MailboxError::Kind kind) {
  if (!r.ok) throw MailboxError(kind, "the server said: " + PrintableText(r.line));
}

void Pop3Client::Lines(const std::function<void(std::string_view)>& each, const char* what) {
  // As in Command, an exception leaves the flag set, even one from a caller's sink, and the unread
  // lines go with the connection.
  replyOpen_ = true;
  std::size_t lines = 0;
  std::size_t bytes = 0;
  ReadPop3Lines(connection_, [&](std::string_view line) {
    ++lines;
    bytes += line.size() + 2;
    each(line);
  });
  replyOpen_ = false;
  std::string note(1, '(');
  note += std::to_string(lines);
  note += " lines, ";
  note += std::to_string(bytes);
  note += " bytes of ";
  note += what;
  note += " left out)";
  connection_.Note(note);
}

void Pop3Client::AskCapabilities() {
  capabilities_.clear();
  const Reply r = Command("CAPA");
  // Told apart from an empty list: after a refused CAPA nothing is known of what is offered, and
  // Open then tries STLS all the same.
  capaKnown_ = r.ok;
  if (!r.ok) return;  // a server of before CAPA: nothing is known
  replyOpen_ = true;
  ReadPop3Lines(connection_, [&](std::string_view line) {
    connection_.Note("< " + std::string(line.substr(0, 200)));
    // Lines past the 200th are still read, to reach the end of the reply, but not kept, which
    // bounds the memory.
    if (capabilities_.size() < 200) capabilities_.push_back(UpperCase(line));
  });
  replyOpen_ = false;
}

void Pop3Client::RequireEncryption() { connection_.RequireEncryption(Account); }

// Stat, Uidl, Top and Retrieve call this first. They do not reconnect or log in by themselves, so
// after a lost connection the caller has to call Login again.
void Pop3Client::RequireLoggedIn() {
  if (!loggedIn_ || !connection_.IsOpen())
    throw MailboxError(MailboxError::Kind::Refused, "the mailbox is not logged in");
  RequireEncryption();
}

void Pop3Client::Open() {
  MailConnection::CheckAccount(Account, "POP3");
  Close();
  connection_.Open(Account);
  const Reply greeting = ReadStatus();
  if (!greeting.ok) {
    connection_.Fail(MailboxError::Kind::Refused,
                     "the server said: " + PrintableText(greeting.line));
  }
  AskCapabilities();
  if (Account.security == MailboxSecurity::StartTls) {
    // A server that has no CAPA may still know STLS; one whose CAPA leaves it out does not.
    if (capaKnown_ && !Offers("STLS"))
      connection_.Fail(MailboxError::Kind::Security, "the server offers no STLS (STARTTLS)");
    const Reply r = Command("STLS");
    if (!r.ok) {
      connection_.Fail(MailboxError::Kind::Security,
                       "the server refused STLS: " + PrintableText(r.line));
    }
    connection_.StartTls();
    AskCapabilities();  // what was offered in clear may have been forged
  }
  RequireEncryption();
  // Set last: if a step above throws, connected_ is still false and the next Connect or Login
  // begins again with Open.
  connected_ = true;
}

void Pop3Client::Connect() {
  Run([this] {
    if (!connected_ || !connection_.IsOpen()) Open();
  });
}

void Pop3Client::Login(const std::string& password) {
  Run([&] {
    // Opens by itself, so Connect beforehand is optional. A second Login on an open session
    // returns without looking at the password.
    if (!connected_ || !connection_.IsOpen()) Open();
    if (loggedIn_) return;
    if (Account.user.empty()) throw MailboxSettingsError("No mailbox user name is set");
    // A line break would end the command early and send the rest as another one, and a NUL would
    // be taken for a separator of PLAIN.
    if (HoldsLineBreakOrNul(password))
      throw MailboxSettingsError("The mailbox password holds a line break");
    RequireEncryption();
    if (OffersSasl("PLAIN")) {
      // PLAIN puts a NUL before the user and another before the password. User "a" with password
      // "b" makes the bytes 00 61 00 62, "AGEAYg==" in base64. The first NUL needs std::string(1,
      // '\0'), since a "\0" literal would convert to an empty string.
      const std::string response =
          EncodeBase64(std::string(1, '\0') + Account.user + '\0' + password);
      Reply r = Command("AUTH PLAIN " + response, "AUTH PLAIN ****");
      if (r.text == "+" && !r.ok) {
        // A challenge: PLAIN has none to answer, so the login is called off.
        r = Command("*");
        connection_.Fail(MailboxError::Kind::Login,
                         "the server did not take the login: " + PrintableText(r.line));
      }
      Expect(r, MailboxError::Kind::Login);
    } else {
      Expect(Command("USER " + Account.user), MailboxError::Kind::Login);
      Expect(Command("PASS " + password, "PASS ****"), MailboxError::Kind::Login);
    }
    loggedIn_ = true;
  });
}

Pop3Stat Pop3Client::Stat() {
  Pop3Stat stat;
  Run([&] {
    RequireLoggedIn();
    const Reply r = Command("STAT");
    Expect(r, MailboxError::Kind::Refused);
    const auto words = Words(r.text);
    const auto count = words.size() >= 2 ? Number(words[0]) : std::nullopt;
    const auto octets = words.size() >= 2 ? Number(words[1]) : std::nullopt;
    if (!count || !octets || *count > 0xFFFFFFFFu)
      connection_.Garbled("the server's STAT reply holds no count");
    stat.count = static_cast<std::uint32_t>(*count);
    stat.octets = *octets;
  });
  return stat;
}

std::vector<Pop3Uid> Pop3Client::Uidl() {
  std::vector<Pop3Uid> uids;
  Run([&] {
    RequireLoggedIn();
    Expect(Command("UIDL"), MailboxError::Kind::Refused);
    Lines(
        [&](std::string_view line) {
          const auto words = Words(line);
          const auto n = words.size() == 2 ? Number(words[0]) : std::nullopt;
          // Mail numbers start at 1, and the cast below needs one that fits in 32 bits. One bad
          // line drops the whole list, as the exception leaves Uidl before it returns.
          const bool good = n && *n > 0 && *n <= 0xFFFFFFFFu && words[1].size() <= kMaxUid &&
                            std::all_of(words[1].begin(), words[1].end(),
                                        [](char c) { return c >= 0x21 && c <= 0x7E; });
          if (!good) connection_.Garbled("the server's UIDL line is no number and unique id");
          uids.push_back({static_cast<std::uint32_t>(*n), words[1]});
        },
        "the list");
  });
  return uids;
}

std::string Pop3Client::Top(std::uint32_t number) {
  std::string header;
  Run([&] {
    RequireLoggedIn();
    Expect(Command("TOP " + std::to_string(number) + " 0"), MailboxError::Kind::Refused);
    bool ended = false;  // a server may send more than asked for: the header ends at a blank
    Lines(
        [&](std::string_view line) {
          // The rest is read but dropped, for the reply has to be read up to its "." before the
          // next command. The empty line itself is part of the result.
          if (ended) return;
          if (header.size() + line.size() + 2 > kMaxHeader)
            connection_.Garbled("the mail's header is larger than " + std::to_string(kMaxHeader) +
                                " bytes");
          header.append(line);
          header += "\r\n";
          ended = line.empty();
        },
        "the header");
  });
  return header;
}

void Pop3Client::Retrieve(std::uint32_t number, const std::function<void(std::string_view)>& sink) {
  Run([&] {
    RequireLoggedIn();
    const Reply r = Command("RETR " + std::to_string(number), "RETR " + std::to_string(number),
                            MaxMessageBytes + kMaxStatusLine + 5);
    Expect(r, MailboxError::Kind::Refused);
    std::size_t got = 0;
    std::string piece;
    try {
      Lines(
          [&](std::string_view line) {
            got += line.size() + 2;
            // Checked before sink gets the line, so sink receives at most MaxMessageBytes in
            // total, CRLFs included. What it got before a failure is an incomplete mail that the
            // caller has to discard.
            if (got > MaxMessageBytes)
              connection_.Garbled("the mail is larger than " + std::to_string(MaxMessageBytes) +
                                  " bytes");
            piece.assign(line);
            piece += "\r\n";
            sink(piece);
          },
          "mail");
    } catch (const MailboxError& e) {
      // A lost connection gets the new wording with the byte count; errors of other kinds go on
      // unchanged.
      if (e.kind() != MailboxError::Kind::Connection) throw;
      throw MailboxError(MailboxError::Kind::Connection,
                         "the connection was lost in the middle of the mail (after " +
                             std::to_string(got) + " bytes): " + e.what());
    }
  });
}

void Pop3Client::Quit() noexcept {
  if (busy_) return;
  if (!connection_.IsOpen()) {
    Close();
    return;
  }
  try {
    if (connection_.Broken()) {
      connection_.Note("! QUIT left out: the connection is broken");
    } else {
      connection_.TimeOut = TimeOut;
      if (!Command("QUIT").ok) connection_.Note("! QUIT refused");
    }
  } catch (const std::exception& e) {
    connection_.Note(std::string("! QUIT failed: ") + e.what());
  } catch (...) {
    connection_.Note("! QUIT failed");
  }
  // Whatever became of QUIT, the client ends closed and can be opened again with Connect or Login.
  Close();
}

}  // namespace zorvik
