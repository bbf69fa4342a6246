// SPDX-License-Identifier: MIT
#include "mail/imap.h"

#include <algorithm>
#include <array>

#include "mail/imaptext.h"
#include "text/ascii.h"
#include "text/base64.h"
#include "text/fileutil.h"

namespace zorvik {

namespace {

constexpr std::size_t kMaxUidSet = 900;    // bytes of one command's UID set
constexpr std::size_t kHeaderBatch = 100;  // mails whose headers one FETCH asks for
constexpr int kIdleSliceMs = 1000;         // how often an IDLE looks at stop()
constexpr int kMostIdleSeconds = 29 * 60;  // RFC 2177: servers may end an IDLE after 30 min

// "UIDVALIDITY 3857529045" of a status code: the number, 0 when it is not this code.
std::uint32_t CodeNumber(const std::string& code, std::string_view name) {
  if (!StartsWithNoCase(code, name) || code.size() <= name.size() || code[name.size()] != ' ')
    return 0;
  ImapValue v;
  v.text = code.substr(name.size() + 1);
  const auto n = v.Number();
  return n && *n <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(*n) : 0;
}

// The value of a FETCH item ("UID", "BODY[]") in the response's list; nullptr when missing.
const ImapValue* FetchItem(const ImapResponse& r, std::string_view name) {
  if (r.name != "FETCH" || r.data.size() != 1 || r.data[0].kind != ImapValue::Kind::List)
    return nullptr;
  const auto& items = r.data[0].items;
  for (std::size_t i = 0; i + 1 < items.size(); i += 2)
    if (items[i].IsAtom(name)) return &items[i + 1];
  return nullptr;
}

std::uint32_t FetchUid(const ImapResponse& r) {
  const ImapValue* v = FetchItem(r, "UID");
  const auto n = v ? v->Number() : std::nullopt;
  return n && *n <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(*n) : 0;
}

}  // namespace

ImapClient::ImapClient(Socket& socket, const Clock& clock) : connection_(socket, clock) {}

ImapClient::~ImapClient() {
  if (!busy_) Logout();
  try {
    WriteTranscript();
  } catch (...) {
  }
}

bool ImapClient::WriteTranscript(std::string* error) const {
  if (LogFile.empty()) return true;
  return WriteFileAtomic(LogFile, Transcript(), error);
}

bool ImapClient::Offers(std::string_view capability) const {
  return std::any_of(capabilities_.begin(), capabilities_.end(),
                     [&](const std::string& c) { return SameTextNoCase(c, capability); });
}

std::string ImapClient::NextTag() {
  // Appended, not "Z" + ...: GCC 12 at -O3 warns wrongly of an overlapping copy there.
  std::string tag(1, 'Z');
  tag += std::to_string(++tags_);
  return tag;
}

void ImapClient::Run(const std::function<void()>& call) {
  if (busy_) throw MailboxError(MailboxError::Kind::Busy, "the mailbox is being read already");
  busy_ = true;
  connection_.TimeOut = TimeOut;
  try {
    call();
  } catch (...) {
    busy_ = false;
    if (connection_.Broken() || replyOpen_) Close();
    throw;
  }
  busy_ = false;
}

void ImapClient::Close() noexcept {
  connection_.Close();
  connected_ = loggedIn_ = selected_ = replyOpen_ = loggingOut_ = newMail_ = false;
  exists_ = 0;
  idleTag_.clear();
}

void ImapClient::TakeCapabilities(const std::string& words) {
  ++capabilityLists_;
  capabilities_.clear();
  std::size_t at = 0;
  while (at < words.size()) {
    const std::size_t start = words.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(words.find(' ', start), words.size());
    capabilities_.push_back(UpperCase(words.substr(start, end - start)));
    at = end;
  }
}

void ImapClient::Untagged(const ImapResponse& r) {
  if (r.status == "BYE" && !loggingOut_)
    connection_.Fail(MailboxError::Kind::Connection, "the server ended the session: " + r.Said());
  if (!r.status.empty()) {
    if (StartsWithNoCase(r.code, "CAPABILITY ")) TakeCapabilities(r.code.substr(11));
    return;
  }
  if (r.name == "CAPABILITY") {
    std::string words;
    for (const auto& v : r.data) words += v.text + " ";
    TakeCapabilities(words);
  } else if (r.name == "EXISTS" && r.number) {
    if (*r.number > exists_) newMail_ = true;
    exists_ = *r.number;
  } else if (r.name == "EXPUNGE" && exists_ > 0) {
    --exists_;
  }
}

void ImapClient::Expect(const ImapResponse& r, MailboxError::Kind kind) {
  if (r.status != "OK") throw MailboxError(kind, "the server said: " + r.Said());
}

ImapResponse ImapClient::Await(const std::string& tag, const DataHandler& onData,
                               const ImapStream* stream,
                               const std::function<void(const ImapResponse&)>& onContinue) {
  replyOpen_ = true;
  for (;;) {
    ImapResponse r = reader_.Read(stream);
    switch (r.kind) {
      case ImapResponse::Kind::Tagged:
        if (r.tag != tag) connection_.Garbled("the server answered a command it was not given");
        replyOpen_ = false;
        if (StartsWithNoCase(r.code, "CAPABILITY ")) TakeCapabilities(r.code.substr(11));
        return r;
      case ImapResponse::Kind::Continuation:
        if (!onContinue) connection_.Garbled("the server asks for more than the command holds");
        onContinue(r);
        break;
      case ImapResponse::Kind::Untagged:
        Untagged(r);
        if (onData) onData(r);
        break;
    }
  }
}

ImapResponse ImapClient::Command(const std::string& line, const std::string& shown,
                                 const DataHandler& onData, const ImapStream* stream,
                                 std::size_t maxReplyBytes) {
  EndIdleNow();  // the server takes no command while it idles
  const std::string tag = NextTag();
  replyOpen_ = true;
  connection_.Send(tag + " " + line, tag + " " + shown, maxReplyBytes);
  return Await(tag, onData, stream);
}

void ImapClient::AskCapabilities() { Expect(Command("CAPABILITY"), MailboxError::Kind::Refused); }

void ImapClient::RequireEncryption() { connection_.RequireEncryption(Account); }

void ImapClient::RequireSelected() {
  if (!selected_ || !connection_.IsOpen())
    throw MailboxError(MailboxError::Kind::Refused, "no folder is open (Select first)");
  RequireEncryption();
}

void ImapClient::Open() {
  MailConnection::CheckAccount(Account, "IMAP");
  Close();
  capabilities_.clear();
  connection_.Open(Account);
  const ImapResponse greeting = reader_.Read();
  if (greeting.kind != ImapResponse::Kind::Untagged || greeting.status.empty())
    connection_.Garbled("the server's greeting is no status");
  if (greeting.status == "BYE")
    connection_.Fail(MailboxError::Kind::Refused, "the server said: " + greeting.Said());
  if (greeting.status != "OK" && greeting.status != "PREAUTH")
    connection_.Garbled("the server's greeting is no OK");
  const bool preauth = greeting.status == "PREAUTH";
  if (preauth && !connection_.Encrypted() && Account.security != MailboxSecurity::None) {
    // Logged in already, the session can no longer start TLS: someone may have cut it out.
    connection_.Fail(MailboxError::Kind::Security,
                     "the server logged in before the connection was encrypted (PREAUTH)");
  }
  if (StartsWithNoCase(greeting.code, "CAPABILITY "))
    TakeCapabilities(greeting.code.substr(11));
  else
    AskCapabilities();
  if (Account.security == MailboxSecurity::StartTls) {
    if (!Offers("STARTTLS"))
      connection_.Fail(MailboxError::Kind::Security, "the server offers no STARTTLS");
    const ImapResponse r = Command("STARTTLS");
    if (r.status != "OK")
      connection_.Fail(MailboxError::Kind::Security, "the server refused STARTTLS: " + r.Said());
    connection_.StartTls();
    AskCapabilities();  // what was offered in clear may have been forged
  }
  RequireEncryption();
  connected_ = true;
  loggedIn_ = preauth;
}

void ImapClient::Connect() {
  Run([this] {
    if (!connected_ || !connection_.IsOpen()) Open();
  });
}

void ImapClient::Authenticate(const std::string& password) {
  const std::string response = EncodeBase64(std::string(1, '\0') + Account.user + '\0' + password);
  const std::string tag = NextTag();
  bool sent = false;
  bool cancelled = false;
  replyOpen_ = true;
  if (Offers("SASL-IR")) {
    connection_.Send(tag + " AUTHENTICATE PLAIN " + response, tag + " AUTHENTICATE PLAIN ****");
    sent = true;
  } else {
    connection_.Send(tag + " AUTHENTICATE PLAIN");
  }
  const ImapResponse r = Await(tag, {}, nullptr, [&](const ImapResponse&) {
    if (!sent) {
      connection_.Send(response, "****");
      sent = true;
    } else if (!cancelled) {
      connection_.Send("*");  // PLAIN has one step: whatever else it wants, it does not get
      cancelled = true;
    } else {
      connection_.Garbled("the server keeps asking for more of the login");
    }
  });
  Expect(r, MailboxError::Kind::Login);
}

void ImapClient::PlainLogin(const std::string& password) {
  const std::string tag = NextTag();
  const bool nonSynchronizing = Offers("LITERAL+");
  const auto user = ImapQuoted(Account.user);
  std::string line = tag + " LOGIN";
  bool noted = false;
  replyOpen_ = true;
  const std::array<const std::string*, 2> args = {&Account.user, &password};
  for (const std::string* arg : args) {
    const auto quoted = ImapQuoted(*arg);
    if (quoted) {
      line += " " + *quoted;
      continue;
    }
    // A literal: its size, and its bytes once the server is ready for them.
    line += " {" + std::to_string(arg->size()) + (nonSynchronizing ? "+}" : "}");
    if (nonSynchronizing) {
      line += "\r\n" + *arg;
      continue;
    }
    connection_.Send(line, noted ? "" : tag + " LOGIN " + user.value_or("{...}") + " ****");
    noted = true;
    for (;;) {
      const ImapResponse r = reader_.Read();
      if (r.kind == ImapResponse::Kind::Continuation) break;
      if (r.kind == ImapResponse::Kind::Tagged) {
        if (r.tag != tag) connection_.Garbled("the server answered a command it was not given");
        replyOpen_ = false;
        Expect(r, MailboxError::Kind::Login);
        connection_.Garbled("the server took the login before its end");
      }
      Untagged(r);
    }
    line = *arg;
  }
  connection_.Send(line, noted ? "" : tag + " LOGIN " + user.value_or("{...}") + " ****");
  Expect(Await(tag, {}), MailboxError::Kind::Login);
}

void ImapClient::Login(const std::string& password) {
  Run([&] {
    if (!connected_ || !connection_.IsOpen()) Open();
    if (loggedIn_) return;
    if (Account.user.empty()) throw MailboxSettingsError("No mailbox user name is set");
    if (HoldsLineBreakOrNul(password))
      throw MailboxSettingsError("The mailbox password holds a line break");
    RequireEncryption();
    const unsigned told = capabilityLists_;
    if (Offers("AUTH=PLAIN")) {
      Authenticate(password);
    } else if (Offers("LOGINDISABLED")) {
      connection_.Fail(MailboxError::Kind::Security,
                       "the server allows no login on this connection (LOGINDISABLED)");
    } else {
      PlainLogin(password);
    }
    loggedIn_ = true;
    // After the login a server may offer more (IDLE, say); ask when its reply did not tell.
    if (capabilityLists_ == told) AskCapabilities();
  });
}

ImapFolder ImapClient::Select(bool readOnly) {
  ImapFolder folder;
  Run([&] {
    if (!loggedIn_ || !connection_.IsOpen())
      throw MailboxError(MailboxError::Kind::Refused, "the mailbox is not logged in");
    RequireEncryption();
    selected_ = false;
    exists_ = 0;
    const std::string name = ImapQuoted(ImapFolderName(Account.folder)).value_or("\"INBOX\"");
    const ImapResponse r =
        Command((readOnly ? "EXAMINE " : "SELECT ") + name,
                (readOnly ? "EXAMINE " : "SELECT ") + name, [&](const ImapResponse& d) {
                  if (d.status != "OK") return;
                  if (const auto v = CodeNumber(d.code, "UIDVALIDITY")) folder.uidValidity = v;
                  if (const auto v = CodeNumber(d.code, "UIDNEXT")) folder.uidNext = v;
                });
    Expect(r, MailboxError::Kind::Refused);
    folder.exists = exists_;
    folder.readOnly = readOnly || SameTextNoCase(r.code, "READ-ONLY");
    selected_ = true;
    newMail_ = false;
  });
  return folder;
}

std::vector<std::uint32_t> ImapClient::Search(ImapSearch which) {
  std::vector<std::uint32_t> uids;
  Run([&] {
    RequireSelected();
    newMail_ = false;  // what comes during the search may be after it: it counts as new
    const ImapResponse r =
        Command(std::string("UID SEARCH ") + (which == ImapSearch::All ? "ALL" : "UNSEEN"),
                std::string("UID SEARCH ") + (which == ImapSearch::All ? "ALL" : "UNSEEN"),
                [&](const ImapResponse& d) {
                  if (d.name != "SEARCH") return;
                  for (const auto& v : d.data) {
                    const auto n = v.Number();
                    if (!n || *n == 0 || *n > 0xFFFFFFFFu)
                      connection_.Garbled("the server's search result holds no UID");
                    uids.push_back(static_cast<std::uint32_t>(*n));
                  }
                });
    Expect(r, MailboxError::Kind::Refused);
  });
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  return uids;
}

void ImapClient::FetchHeaders(const std::vector<std::uint32_t>& uids,
                              const std::function<void(const ImapHeader&)>& each) {
  std::vector<std::uint32_t> wanted = uids;
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  Run([&] {
    RequireSelected();
    for (std::size_t from = 0; from < wanted.size(); from += kHeaderBatch) {
      const std::vector<std::uint32_t> batch(
          wanted.begin() + static_cast<long>(from),
          wanted.begin() + static_cast<long>(std::min(wanted.size(), from + kHeaderBatch)));
      for (const std::string& set : ImapUidSets(batch, kMaxUidSet)) {
        const std::string line = "UID FETCH " + set + " (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER])";
        const ImapResponse r = Command(
            line, line,
            [&](const ImapResponse& d) {
              const ImapValue* header = FetchItem(d, "BODY[HEADER]");
              ImapHeader h;
              h.uid = FetchUid(d);
              if (header == nullptr || !std::binary_search(batch.begin(), batch.end(), h.uid))
                return;  // news of another mail's flags, or of no mail asked for
              h.header = header->text;
              if (const ImapValue* size = FetchItem(d, "RFC822.SIZE"))
                h.size = size->Number().value_or(0);
              if (const ImapValue* flags = FetchItem(d, "FLAGS"))
                for (const auto& f : flags->items) h.seen = h.seen || f.IsAtom("\\Seen");
              each(h);
            },
            nullptr, MailConnection::kDefaultReplyBytes + kHeaderBatch * (1u << 20));
        Expect(r, MailboxError::Kind::Refused);
      }
    }
  });
}

void ImapClient::FetchMessage(std::uint32_t uid,
                              const std::function<void(std::string_view)>& sink) {
  Run([&] {
    RequireSelected();
    std::size_t announced = 0;
    std::size_t got = 0;
    int bodies = 0;
    std::uint32_t bodyUid = 0;
    ImapStream stream;
    stream.item = "BODY[]";
    stream.most = MaxMessageBytes;
    stream.start = [&](std::size_t size) {
      if (++bodies > 1) connection_.Garbled("the server sent the mail twice");
      announced = size;
    };
    stream.sink = [&](std::string_view piece) {
      got += piece.size();
      sink(piece);
    };
    const std::string line = "UID FETCH " + std::to_string(uid) + " (UID BODY.PEEK[])";
    ImapResponse r;
    try {
      r = Command(
          line, line,
          [&](const ImapResponse& d) {
            const ImapValue* body = FetchItem(d, "BODY[]");
            if (body != nullptr && body->streamed) bodyUid = FetchUid(d);
          },
          &stream, MaxMessageBytes + MailConnection::kDefaultReplyBytes);
    } catch (const MailboxError& e) {
      if (bodies == 0 || got >= announced || e.kind() != MailboxError::Kind::Connection) throw;
      throw MailboxError(MailboxError::Kind::Connection,
                         "the connection was lost in the middle of the mail (" +
                             std::to_string(got) + " of " + std::to_string(announced) +
                             " bytes): " + e.what());
    }
    Expect(r, MailboxError::Kind::Refused);
    if (bodies == 0)
      throw MailboxError(MailboxError::Kind::Refused,
                         "the folder holds no mail of UID " + std::to_string(uid));
    if (bodyUid != uid) connection_.Garbled("the server sent another mail than the one asked for");
  });
}

void ImapClient::MarkSeen(const std::vector<std::uint32_t>& uids) {
  Run([&] {
    RequireSelected();
    for (const std::string& set : ImapUidSets(uids, kMaxUidSet))
      Expect(Command("UID STORE " + set + " +FLAGS (\\Seen)"), MailboxError::Kind::Refused);
  });
}

bool ImapClient::Idle(int seconds, const std::function<bool()>& stop) {
  if (!BeginIdle()) return newMail_;
  Run([&] {
    const double end = connection_.Now() + std::clamp(seconds, 1, kMostIdleSeconds);
    while (!idleTag_.empty() && !newMail_ && !(stop && stop())) {
      const double left = end - connection_.Now();
      if (left <= 0) break;
      IdleLines(static_cast<int>(std::min<double>(left * 1000, kIdleSliceMs)));
    }
    EndIdleNow();
  });
  return newMail_;
}

bool ImapClient::BeginIdle() {
  Run([&] {
    RequireSelected();
    if (!CanIdle()) throw MailboxError(MailboxError::Kind::Refused, "the server offers no IDLE");
    if (!idleTag_.empty() || newMail_) return;
    const std::string tag = NextTag();
    replyOpen_ = true;
    connection_.Send(tag + " IDLE");
    for (;;) {  // until the server idles
      const ImapResponse r = reader_.Read();
      if (r.kind == ImapResponse::Kind::Continuation) break;
      if (r.kind == ImapResponse::Kind::Tagged) {
        if (r.tag != tag) connection_.Garbled("the server answered a command it was not given");
        replyOpen_ = false;
        Expect(r, MailboxError::Kind::Refused);
        return;
      }
      Untagged(r);
    }
    idleTag_ = tag;
  });
  return !idleTag_.empty();
}

bool ImapClient::PollIdle(int waitMs) {
  Run([&] {
    if (idleTag_.empty()) return;
    IdleLines(waitMs);
  });
  return newMail_;
}

void ImapClient::IdleLines(int waitMs) {
  std::string line;
  while (!newMail_ && connection_.WaitLine(waitMs, ImapReader::kMaxLine, line)) {
    const ImapResponse r = reader_.Continue(line);
    if (r.kind == ImapResponse::Kind::Continuation)
      connection_.Garbled("the server asks for more while idling");
    if (r.kind == ImapResponse::Kind::Tagged) {  // the server ended the IDLE itself
      if (r.tag != idleTag_) connection_.Garbled("the server answered a command it was not given");
      replyOpen_ = false;
      idleTag_.clear();
      Expect(r, MailboxError::Kind::Refused);
      return;
    }
    Untagged(r);
    waitMs = 1;  // what else came with it, without waiting for more
  }
}

void ImapClient::EndIdle() {
  Run([&] { EndIdleNow(); });
}

void ImapClient::EndIdleNow() {
  if (idleTag_.empty()) return;
  const std::string tag = idleTag_;
  idleTag_.clear();
  connection_.Send("DONE");
  Expect(Await(tag, {}), MailboxError::Kind::Refused);
}

void ImapClient::Logout() noexcept {
  if (busy_) return;
  if (!connection_.IsOpen()) {
    Close();
    return;
  }
  try {
    if (connection_.Broken()) {
      connection_.Note("! LOGOUT left out: the connection is broken");
    } else {
      busy_ = true;
      loggingOut_ = true;
      connection_.TimeOut = TimeOut;
      const ImapResponse r = Command("LOGOUT");
      if (r.status != "OK") connection_.Note("! LOGOUT refused");
    }
  } catch (const std::exception& e) {
    connection_.Note(std::string("! LOGOUT failed: ") + e.what());
  } catch (...) {
    connection_.Note("! LOGOUT failed");
  }
  busy_ = false;
  Close();
}

}  // namespace zorvik
