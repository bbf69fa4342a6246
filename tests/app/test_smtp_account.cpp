// SPDX-License-Identifier: MIT
// The login of the My Details page: the security that follows the port, the Password...
// button and the secret store, and what the sender makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/props.h"
#include "app/sender.h"
#include "app/settings.h"
#include "core/context.h"
#include "fakes/base64.h"
#include "fakes/fakecore.h"
#include "fakes/fakekeyring.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "mail/message.h"
#include "mail/smtp.h"

namespace zorvik {
namespace {

using Strings = std::vector<std::string>;

// Item indexes in the form's security list, compared with securityChoice.itemIndex. Index 2 is the
// one that arrives in the account as Security::Tls.
constexpr int kNone = 0, kStartTls = 1, kTls = 2;

// Member order matters: program is built from env, form from program.core, and account refers into
// env, so env has to be constructed first and destroyed last.
class Account : public ::testing::Test {
 protected:
  // The port is a plain pointer to the fixture's own fake, so a test can swap in nullptr
  // afterwards to play a system without a keyring.
  void SetUp() override { env.ctx.ports.keyring = &keyring; }
  test::FakeEnv env;
  test::FakeKeyring keyring;
  test::CoreOverFakes program{env};
  SettingsWindow form{program.core};
  // An alias, not a copy: what the form writes into the settings shows up here at once, and what a
  // test sets here is what the sender reads.
  MailAccount& account = env.ctx.settings.smtp;
};

TEST_F(Account, SecurityFollowsThePortUntilAnotherIsChosen) {
  // The file names a server with neither a port nor a security, which has to load as no security.
  env.dir.write("config/ZORVIK.INI", "[Servers]\r\nSMTP=mail.example.net\r\n");
  form.LoadSettingsShown();
  EXPECT_EQ(form.securityChoice.itemIndex, kNone);
  // Typed a character at a time: the half-typed port says nothing yet.
  for (const char* typed :
       {"mail.example.net:", "mail.example.net:5", "mail.example.net:58", "mail.example.net:587"})
    form.setTxtSMTP(typed);
  EXPECT_EQ(form.securityChoice.itemIndex, kStartTls);
  form.setTxtSMTP("mail.example.net:465");
  EXPECT_EQ(form.securityChoice.itemIndex, kTls);
  form.setTxtSMTP("mail.example.net");
  EXPECT_EQ(form.securityChoice.itemIndex, kNone);

  // A choice that is no port's default stays whatever the port.
  form.securityChoice.itemIndex = kTls;
  // Setting itemIndex alone only moves the selection. The handler is called by hand, after the
  // index is set, to play the user's choice.
  form.onSecurityChosen();
  // Port 587 moved the choice to STARTTLS further up; now that the user has chosen TLS, neither it
  // nor 2525 may do so.
  form.setTxtSMTP("mail.example.net:587");
  form.setTxtSMTP("mail.example.net:2525");
  EXPECT_EQ(form.securityChoice.itemIndex, kTls);
  // The account is checked as well as the list, since that is what a send goes by.
  EXPECT_EQ(account.security, Security::Tls);
  EXPECT_EQ(account.server.port, 2525);
}

// One press of the Password... button. A failing store (failure set) and a missing one
// (keyringThere false) are separate cases because they end in different calls and messages.
struct PasswordCase {
  const char* name;
  std::string user, smtp;
  std::optional<std::string> typed;  // nullopt: the dialog is cancelled
  std::optional<std::string> failure;
  bool keyringThere;
  bool asked;
  // The fake's whole call log, in order, so an extra read or write fails the row too.
  Strings calls;
  // Never null, as the test dereferences it to see whether a message is expected.
  const char* says;  // part of the message box; empty: none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PasswordCase. Failures then show the row's name instead of a dump of its bytes.
void PrintTo(const PasswordCase& row, std::ostream* os) { *os << row.name; }

// Account already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class PasswordButton : public Account, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordButton, KeepsThePasswordInTheSecretStoreOnly) {
  const PasswordCase& c = GetParam();
  keyring.failure = c.failure;
  if (!c.keyringThere) env.ctx.ports.keyring = nullptr;
  // An older password is there beforehand, so a delete has something to remove. Putting it
  // straight into the map leaves no entry in keyring.calls.
  keyring.secrets[{"Zorvik", "me@mail.example.net"}] = "old";
  form.setSmtpUser(c.user);
  form.setTxtSMTP(c.smtp);
  // Stays empty unless the form runs the callback, which is how the test tells whether the user
  // was asked.
  std::string prompt;
  form.onPassword([&](const std::string& p) {
    prompt = p;
    return c.typed;
  });
  EXPECT_EQ(!prompt.empty(), c.asked);
  if (c.asked) {
    // The question names the cleaned-up account: " me " at "Mail.Example.NET:587" also has to read
    // as "me at mail.example.net".
    EXPECT_NE(prompt.find("me at mail.example.net"), std::string::npos) << prompt;
  }
  EXPECT_EQ(keyring.calls, c.calls);
  if (*c.says == 0) {
    EXPECT_TRUE(env.dialogs.shown.empty());
  } else {
    // ASSERT rather than EXPECT, because the next line indexes the first dialog.
    ASSERT_EQ(env.dialogs.shown.size(), 1u);
    EXPECT_NE(env.dialogs.shown[0].text.find(c.says), std::string::npos)
        << env.dialogs.shown[0].text;
  }
  // Nothing of it reaches a file.
  SaveSettings(env.ctx);
  // The settings are saved first, so the INI file is searched as it stands after the password was
  // handled. The log is searched because a failed store could have been written there.
  for (const char* f : {"config/ZORVIK.INI", "DebugLog.Txt"}) {
    EXPECT_EQ(env.dir.read(f).find("pa55"), std::string::npos) << f;
  }
}

// The fake logs the verb, the service and the key, but not the secret. A write that fails is
// logged as well, so the Stored and SecretStoreFails rows share this.
const Strings kWrite = {"write Zorvik me@mail.example.net"};

// A {} in the failure column is nullopt, and in the calls column an empty list. A user name of one
// blank counts as none, and the checks for user and server come before the question, hence asked
// is false there. A missing store is only reported after the user was asked. The row names become
// test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordButton,
    ::testing::Values(
        // The key holds the host in lower case and without its port.
        PasswordCase{"Stored", " me ", "Mail.Example.NET:587", "pa55", {}, true, true, kWrite, ""},
        PasswordCase{"CancelledChangesNothing",
                     "me",
                     "mail.example.net",
                     std::nullopt,
                     {},
                     true,
                     true,
                     {},
                     ""},
        PasswordCase{"EmptyTakesTheStoredOneAway",
                     "me",
                     "mail.example.net",
                     "",
                     {},
                     true,
                     true,
                     {"delete Zorvik me@mail.example.net"},
                     ""},
        PasswordCase{
            "NoUserName", " ", "mail.example.net", "pa55", {}, true, false, {}, "user name"},
        PasswordCase{"NoServer", "me", "", "pa55", {}, true, false, {}, "SMTP server"},
        PasswordCase{"SecretStoreFails", "me", "mail.example.net", "pa55",
                     "no secret store is running (The name is not activatable)", true, true, kWrite,
                     "cannot be kept: no secret store is running (The name"},
        PasswordCase{"NoSecretStoreAtAll",
                     "me",
                     "mail.example.net",
                     "pa55",
                     {},
                     false,
                     true,
                     {},
                     "no secret store"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Account, PasswordStoredThenFoundUnderTheSameKey) {
  form.setSmtpUser("me");
  form.setTxtSMTP("MAIL.example.net:465");
  form.onPassword([](const std::string&) { return std::string("pa55"); });
  EXPECT_EQ(keyring.readSecret(kKeyringService,
                               SmtpPasswordKey("me ", ParseServerAddress("mail.example.NET"))),
            "pa55");
}

// A direct mail-server request needs no server directory.
const std::string kRequest =
    "mailserver:gw@example.org\x9f"
    "Fetch\x9f"
    "send http://host/page";

// Adds a complete account that can log in, so each test changes just the one thing it is about.
// The values are set directly, without the form.
class AccountSender : public Account {
 protected:
  void SetUp() override {
    // This override hides the base version, so it has to be called, or the keyring port would not
    // point at the fake.
    Account::SetUp();
    env.ctx.settings.address = "me@example.net";
    account.server = ParseServerAddress("mail.example.net:587");
    account.security = Security::StartTls;
    account.user = "me";
    keyring.secrets[{"Zorvik", "me@mail.example.net"}] = "pa55";
  }
  // A submission server: STARTTLS, then the login and the mail.
  void scriptSubmission() {
    // A dash after the code means more lines follow, so the three 250 lines are one answer to
    // EHLO. The 220 after them accepts STARTTLS.
    socket.reply("220 ready");
    socket.reply("250-fake");
    socket.reply("250-STARTTLS");
    socket.reply("250 AUTH PLAIN LOGIN");
    socket.reply("220 go ahead");
    // Held back until the connection is encrypted. The client has to greet again there, so the
    // first two lines answer a second EHLO; the rest answer the login, sender, recipient, DATA,
    // the message and QUIT, in that order.
    for (const char* r : {"250-fake", "250 AUTH PLAIN LOGIN", "235 ok", "250 sender ok",
                          "250 recipient ok", "354 go ahead", "250 queued", "221 bye"})
      socket.replyAfterTls(r);
  }
  // What the login gave the server, or "" when there was none.
  std::string plainLogin() const {
    // "AUTH PLAIN " is 11 characters long; what follows on the same line is the base64 of the
    // login.
    for (const std::string& c : socket.commands())
      if (c.rfind("AUTH PLAIN ", 0) == 0) return test::DecodeBase64(c.substr(11));
    return "";
  }

  // References into the program of the base fixture, which is already constructed when these
  // initialisers run.
  test::FakeSocket& socket = program.socket;
  SmtpClient& smtp = program.core.smtp();
  RequestSender& sender = program.core.sender();
};

TEST_F(AccountSender, PasswordComesFromTheSecretStoreAtSendTime) {
  scriptSubmission();
  // The settings carry the "sha256:" prefix, while the socket has to be given the 64 hex digits
  // alone.
  account.trust = "sha256:" + std::string(64, 'a');
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Mailed) << sender.FailureReason();
  EXPECT_EQ(keyring.calls, Strings{"read Zorvik me@mail.example.net"});
  // PLAIN is an empty authorisation name, NUL, user, NUL, password. The NULs call for an explicit
  // length: 1 + 2 + 1 + 4 = 8.
  EXPECT_EQ(plainLogin(), std::string("\0me\0pa55", 8));
  EXPECT_EQ(socket.lastTrust.sha256Pin, std::string(64, 'a'));
  EXPECT_EQ(smtp.Password, "");  // not held after the send
  EXPECT_EQ(env.log().find("pa55"), std::string::npos);
}

TEST_F(AccountSender, TheProgramsOwnMailsLogInToo) {
  // Mail the program writes itself takes another entry point than a request, yet has to log in
  // with the same stored password and drop it afterwards.
  scriptSubmission();
  EXPECT_TRUE(sender.SendAuxMail(false, "friend@example.org", "Hi", "text"));
  EXPECT_EQ(plainLogin(), std::string("\0me\0pa55", 8));
  EXPECT_EQ(smtp.Password, "");
}

TEST_F(AccountSender, PasswordSourceStandsInForTheSecretStore) {
  scriptSubmission();
  // All three sources are set at once: this one, the settings' command and the password seeded in
  // the keyring. The first has to win, and the keyring must not even be read.
  sender.PasswordSource = [] { return std::string("from-command"); };
  account.passwordCommand = "printf from-settings";  // the option goes first
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Mailed) << sender.FailureReason();
  EXPECT_TRUE(keyring.calls.empty());
  EXPECT_EQ(plainLogin(), std::string("\0me\0from-command", 16));
}

// The settings' command, run without a shell: its first line, the keyring not asked.
TEST_F(AccountSender, PasswordCommandOfTheSettingsStandsInForTheSecretStore) {
  scriptSubmission();
  // Split at blanks only, so the quotes reach printf as ordinary characters and it prints them.
  // The first line of its output is therefore 'pa55; with the opening quote, which a shell would
  // have removed.
  account.passwordCommand = " printf  'pa55;\\n\\nsecond\\n' ";
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Mailed) << sender.FailureReason();
  EXPECT_TRUE(keyring.calls.empty());
  EXPECT_EQ(plainLogin(), std::string("\0me\0", 4) + "'pa55;");
  EXPECT_EQ(smtp.Password, "");
}

// No secret store to ask: the user types the password once a run, and it is kept in memory
// only; a cancel or a refused login asks again next time.
class NoSecretStore : public AccountSender {
 protected:
  // Sends one request against a server that takes the login; true when it went.
  bool Send() {
    // Replies left over from a send that stopped early would be taken for answers to this one, so
    // both queues are emptied first. Clearing written lets a test judge this send alone.
    Unscripted();
    scriptSubmission();
    socket.written.clear();
    return sender.SendRequest(kRequest) == SendResult::Mailed;
  }
  void Unscripted() {
    socket.incoming.clear();
    socket.afterTls.clear();
  }
  int Questions() const {
    // Failure reports land in the same list as password questions, so the entries are filtered by
    // kind.
    return static_cast<int>(std::count_if(env.dialogs.shown.begin(), env.dialogs.shown.end(),
                                          [](const auto& s) { return s.kind == "password"; }));
  }
};

// No keyring port at all, or one that finds no store running.
class NoStoreFound : public NoSecretStore, public ::testing::WithParamInterface<bool> {};

TEST_P(NoStoreFound, AskedOnceARunAndKeptInMemoryOnly) {
  // The two ways to have no store: a port whose calls fail with the kind NoStore, and no port at
  // all. The user must not notice a difference.
  if (GetParam()) {
    keyring.failure = "no secret store is running (The name is not activatable)";
    keyring.failureKind = KeyringError::Kind::NoStore;
  } else {
    env.ctx.ports.keyring = nullptr;
  }
  env.dialogs.passwords = {"typed-pa55"};
  // Mixed case and a port on purpose: the question expected below shows the host in lower case and
  // without its port.
  env.ctx.settings.smtp.server = ParseServerAddress("Mail.Example.NET:587");
  ASSERT_TRUE(Send()) << sender.FailureReason();
  EXPECT_EQ(plainLogin(), std::string("\0me\0typed-pa55", 14));
  ASSERT_EQ(Questions(), 1);
  EXPECT_EQ(env.dialogs.shown[0].text,
            "Password of me at mail.example.net (no secret store is running: it is kept until "
            "Zorvik ends)");
  // The next mails of the run, the program's own too, take it without a question.
  ASSERT_TRUE(Send());
  EXPECT_EQ(plainLogin(), std::string("\0me\0typed-pa55", 14));
  // SendAuxMail does not go through Send(), which would queue the replies, so they are queued
  // here.
  scriptSubmission();
  EXPECT_TRUE(sender.SendAuxMail(false, "friend@example.org", "Hi", "text"));
  EXPECT_EQ(Questions(), 1);
  // The password remembered for the run is not held in the SMTP client, which is empty again after
  // each send.
  EXPECT_EQ(smtp.Password, "");
  // No call without a port, one with a store that is not running. Three mails have gone out by
  // now, so a second call would mean the result was not remembered.
  EXPECT_TRUE(keyring.calls.size() <= 1u) << "the store is not asked again once it was missing";
  // Never in a file.
  SaveSettings(env.ctx);
  // The transcript covers the login, so it is written out and searched along with the other files.
  smtp.LogFile = env.dir.file("SMTP.LOG");
  ASSERT_TRUE(smtp.WriteTranscript());
  for (const char* f : {"config/ZORVIK.INI", "DebugLog.Txt", "SMTP.LOG"})
    EXPECT_EQ(env.dir.read(f).find("typed-pa55"), std::string::npos) << f;
}

INSTANTIATE_TEST_SUITE_P(Cases, NoStoreFound, ::testing::Values(false, true), [](const auto& row) {
  return std::string(row.param ? "StoreNotRunning" : "NoKeyringPort");
});

TEST_F(NoSecretStore, CancelledOrRefusedItIsAskedForAgain) {
  env.ctx.ports.keyring = nullptr;
  // One answer for each question, in order: cancelled, a wrong password, the right one.
  env.dialogs.passwords = {std::nullopt, "wrong", "right"};
  // The scripted server would take the mail, so the cancel alone makes this fail, and before
  // anything is written to the socket.
  EXPECT_FALSE(Send());
  EXPECT_EQ(sender.FailureReason(),
            "no password for me@mail.example.net: no secret store is running");
  EXPECT_TRUE(socket.written.empty());

  // Typed wrong: the server refuses the login, and the password is not kept.
  Unscripted();
  // The cancelled send left its script untouched, hence the clearing above. This server refuses
  // the login with 535, so the only reply after that is the one to QUIT.
  socket.reply("220 ready");
  socket.reply("250-fake");
  socket.reply("250-STARTTLS");
  socket.reply("250 AUTH PLAIN LOGIN");
  socket.reply("220 go ahead");
  for (const char* r : {"250-fake", "250 AUTH PLAIN LOGIN", "535 no", "221 bye"})
    socket.replyAfterTls(r);
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Failed);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(sender.FailureReason().rfind("The login was refused", 0), 0u) << sender.FailureReason();
  EXPECT_EQ(Questions(), 2);

  ASSERT_TRUE(Send()) << sender.FailureReason();
  EXPECT_EQ(plainLogin(), std::string("\0me\0right", 9));
  EXPECT_EQ(Questions(), 3);
  // The server accepted "right", so it is kept and the next mail goes without a fourth question.
  ASSERT_TRUE(Send());
  EXPECT_EQ(Questions(), 3);

  // A failure that is no refusal keeps it.
  Unscripted();
  // The connection fails before any login, which says nothing about the password. The setting
  // stays until it is reset, so it is taken back before the next send.
  socket.connectFailure = SocketError::Kind::Refused;
  EXPECT_FALSE(sender.SendRequest(kRequest) == SendResult::Mailed);
  socket.connectFailure.reset();
  ASSERT_TRUE(Send());
  EXPECT_EQ(Questions(), 3);
}

// Beside the tray program (the command line) nobody is asked: the send fails with the reason.
TEST_F(NoSecretStore, TheToolsSenderDoesNotAsk) {
  env.ctx.ports.keyring = nullptr;
  // An answer is ready, so a count of zero questions shows that the tool did not ask, not that
  // nobody replied.
  env.dialogs.passwords = {"typed"};
  // A second core over the same environment but with its own socket, which is why the greeting is
  // scripted on tool.socket.
  test::CoreOverFakes tool{env, Core::Role::Tool};
  tool.socket.reply("220 ready");
  EXPECT_EQ(tool.core.Send(kRequest), SendResult::Failed);
  EXPECT_EQ(tool.core.FailureReason(),
            "no password for me@mail.example.net: no secret store is running");
  EXPECT_EQ(Questions(), 0);
}

// One way to spoil an account that would otherwise work. arrange runs after SetUp, and
// keyringCalls shows how far the sender got: an empty list means it stopped before asking the
// store.
struct Unsent {
  const char* name;
  std::function<void(MailAccount&, test::FakeKeyring&, Context&)> arrange;
  const char* reason;  // part of FailureReason
  Strings keyringCalls;
};

void PrintTo(const Unsent& row, std::ostream* os) { *os << row.name; }

class AccountSenderFails : public AccountSender, public ::testing::WithParamInterface<Unsent> {};

TEST_P(AccountSenderFails, ReportsAndConnectsNowhere) {
  // A server that would accept everything is scripted, so only what arrange changed can make the
  // send fail.
  scriptSubmission();
  GetParam().arrange(account, keyring, env.ctx);
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Failed);
  EXPECT_NE(sender.FailureReason().find(GetParam().reason), std::string::npos)
      << sender.FailureReason();
  EXPECT_EQ(keyring.calls, GetParam().keyringCalls);
  EXPECT_TRUE(socket.written.empty());
  ASSERT_FALSE(env.dialogs.shown.empty());  // the usual failure report
  EXPECT_NE(env.dialogs.shown.back().text.find("Request Failed"), std::string::npos);
}

const Strings kRead = {"read Zorvik me@mail.example.net"};

// Only the first two rows reach the keyring. The command row relies on the standard false program,
// which prints nothing and exits with 1. The last three rows are settings the sender has to refuse
// before it looks for a password.
INSTANTIATE_TEST_SUITE_P(
    Table, AccountSenderFails,
    ::testing::Values(Unsent{"NoPasswordStored", [](auto&, auto& k, auto&) { k.secrets.clear(); },
                             "no password for me@mail.example.net in the keyring", kRead},
                      Unsent{
                          "SecretStoreFails",
                          [](auto&, auto& k, auto&) { k.failure = "no secret store is running"; },
                          "no password for me@mail.example.net: no secret store is running", kRead},
                      Unsent{"NoSecretStoreAtAll",
                             [](auto&, auto&, auto& ctx) { ctx.ports.keyring = nullptr; },
                             "no secret store",
                             {}},
                      Unsent{"PasswordCommandFails",
                             [](auto& a, auto&, auto&) { a.passwordCommand = "false"; },
                             "the password command false failed with exit status 1",
                             {}},
                      // Never a login in clear: the secret store is not even asked.
                      Unsent{"UserOnAPlainConnection",
                             [](auto& a, auto&, auto&) { a.security = Security::None; },
                             "needs an encrypted connection",
                             {}},
                      Unsent{"UnknownSecurityWord",
                             [](auto& a, auto&, auto&) {
                               // An empty security together with the word as written stands for a
                               // setting that was not understood; the report has to quote that
                               // word.
                               a.security.reset();
                               a.securityWord = "ssl";
                             },
                             "Unknown SMTP security \"ssl\"",
                             {}},
                      Unsent{"PinThatIsNoDigest",
                             [](auto& a, auto&, auto&) { a.trust = "sha256:abc"; },
                             "is not sha256: and 64 hex digits",
                             {}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zorvik
