// SPDX-License-Identifier: MIT
// The mailbox's fields of the My Details page: shown from the settings, taken back as typed,
// stored by OK and read back by Cancel; and its Password... button.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/props.h"
#include "app/settings.h"
#include "core/context.h"
#include "fakes/fakecore.h"
#include "fakes/fakekeyring.h"
#include "fakes/fakes.h"

namespace zorvik {
namespace {

// Drives the settings window's mailbox fields over fakes and compares three places: the fields,
// the settings in the context and the INI file. The tests of what is shown write the file first
// and then call LoadSettingsShown, since the window is built before SetUp runs. Assigning to a
// field here reaches nothing else; onMailboxChanged carries the fields into the settings, onOk
// stores them, and onCancel brings the stored values back to both. The two table-driven fixtures
// further down derive from this one and share its setup.
class MailboxFields : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program and the window exist by now, so the fake is found through the context at the
    // time of use, not at construction.
    env.ctx.ports.keyring = &keyring;
    write("");
  }
  // A file with the details OK asks for, and these [Mailbox] lines.
  void write(const std::string& lines) {
    // The mailbox lines come last so that they fall under their own header; with no lines the
    // header is left out too, and the file has no [Mailbox] section at all.
    env.dir.write("config/ZORVIK.INI",
                  "[General]\r\nEmail=me@example.net\r\n[Servers]\r\nSMTP=smtp.example.net\r\n" +
                      (lines.empty() ? std::string() : "[Mailbox]\r\n" + lines));
  }
  std::string ini() const { return env.dir.read("config/ZORVIK.INI"); }

  test::FakeEnv env;
  test::FakeKeyring keyring;
  test::CoreOverFakes program{env};
  SettingsWindow form{program.core};
  // A reference into the context, so a test sees what the form put there before anything is saved.
  MailboxSettings& mailbox = env.ctx.settings.mailbox;
};

TEST_F(MailboxFields, ShownTakenStoredByOkAndReadBackByCancel) {
  write(
      "Server=imap.example:993\r\nProtocol=imap\r\nSecurity=tls\r\nUser=me\r\n"
      "Trust=/etc/ca.pem\r\nFolder=Replies\r\nPasswordCommand=pass show mail\r\nCheck=12\r\n");
  form.LoadSettingsShown();
  EXPECT_EQ(form.mailboxServerEdit.text, "imap.example:993");
  EXPECT_EQ(form.mailboxProtocolChoice.text(), "IMAP");
  EXPECT_EQ(form.mailboxSecurityChoice.text(), "TLS");
  EXPECT_EQ(form.mailboxUserEdit.text, "me");
  EXPECT_EQ(form.mailboxTrustEdit.text, "/etc/ca.pem");
  EXPECT_EQ(form.mailboxFolderEdit.text, "Replies");
  EXPECT_EQ(form.mailboxCommandEdit.text, "pass show mail");
  EXPECT_EQ(form.mailboxCheckEdit.text, "12");

  form.mailboxServerEdit.text = "pop.example";
  // Choices are set by position: protocol 0 is imap and 1 pop3; security 0 is automatic, 1 none, 2
  // starttls and 3 tls.
  form.mailboxProtocolChoice.itemIndex = 1;
  form.mailboxSecurityChoice.itemIndex = 2;
  form.mailboxUserEdit.text = "other";
  form.mailboxFolderEdit.text = "";
  form.mailboxCheckEdit.text = "3";
  form.onMailboxChanged();
  EXPECT_EQ(mailbox.server, "pop.example");  // counts at once, as the SMTP server does
  EXPECT_EQ(mailbox.protocol, "pop3");
  EXPECT_EQ(mailbox.security, "starttls");
  form.onOk();
  const std::string stored = ini();
  // The line end after Folder= matters: without it the old Folder=Replies would match as well. A
  // key the file already has is kept with an empty value.
  for (const char* line : {"Server=pop.example", "Protocol=pop3", "Security=starttls", "User=other",
                           "Folder=\r\n", "Check=3"})
    EXPECT_NE(stored.find(line), std::string::npos) << line << "\n" << stored;

  form.mailboxServerEdit.text = "typed.example";
  form.mailboxCheckEdit.text = "40";
  // The typed values are in the settings before Cancel, so Cancel has to undo them there and not
  // just in the fields. What comes back is what OK stored above, not what the test first wrote.
  form.onMailboxChanged();
  form.onCancel();
  EXPECT_EQ(mailbox.server, "pop.example");
  EXPECT_EQ(form.mailboxServerEdit.text, "pop.example");
  EXPECT_EQ(form.mailboxCheckEdit.text, "3");
}

// Missing keys show as the defaults and stay missing; a word that names no item shows none
// and is kept until an item is chosen.
struct ChoiceCase {
  const char* name;
  // Lines added after Server= in [Mailbox]; empty means that both keys are missing.
  const char* file;
  // Item positions; -1 is a choice with no item selected.
  int protocolShown, securityShown;
  int protocolChosen, securityChosen;  // -2: left as shown
  // The setting's text after the change, and again after saving and reading the file.
  const char* protocolKept;
  const char* securityKept;
};
// GoogleTest finds this by argument-dependent lookup and names the row in its messages instead of
// dumping the struct's bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

// MailboxFields is a test class already, so just the parameter interface is added; TestWithParam
// would bring in a second Test base.
class MailboxChoices : public MailboxFields, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(MailboxChoices, ShowAndKeepWhatTheFileSays) {
  const ChoiceCase& c = GetParam();
  write(std::string("Server=m.example\r\n") + c.file);
  form.LoadSettingsShown();
  EXPECT_EQ(form.mailboxProtocolChoice.itemIndex, c.protocolShown);
  EXPECT_EQ(form.mailboxSecurityChoice.itemIndex, c.securityShown);
  // -2 marks "leave it", because -1 is itself a valid position.
  if (c.protocolChosen != -2) form.mailboxProtocolChoice.itemIndex = c.protocolChosen;
  if (c.securityChosen != -2) form.mailboxSecurityChoice.itemIndex = c.securityChosen;
  form.mailboxUserEdit.text = "me";  // another field's change takes every field
  form.onMailboxChanged();
  EXPECT_EQ(mailbox.protocol, c.protocolKept);
  EXPECT_EQ(mailbox.security, c.securityKept);
  form.onOk();
  // Reading replaces the settings in memory, so the same two checks now speak for the file.
  ReadSettings(env.ctx);  // the file says the same
  EXPECT_EQ(mailbox.protocol, c.protocolKept);
  EXPECT_EQ(mailbox.security, c.securityKept);
  if (*c.file == 0) {  // and gains no key for them
    // The leading line feed ties the match to the start of a line, where a key stands.
    EXPECT_EQ(ini().find("\nProtocol="), std::string::npos) << ini();
    EXPECT_EQ(ini().find("\nSecurity="), std::string::npos) << ini();
  }
}

// A shown item does not rewrite its word: POP3 selects item 1 and stays POP3, not pop3. Choosing
// does: over Protocol=smtp, which shows -1, item 0 gives imap. Security=tls shows 3, and choosing
// 0 empties the setting, so the port decides again.
INSTANTIATE_TEST_SUITE_P(
    Table, MailboxChoices,
    ::testing::Values(ChoiceCase{"MissingIsImapAndAutomatic", "", 0, 0, -2, -2, "", ""},
                      ChoiceCase{"WordsInAnyCase", "Protocol=POP3\r\nSecurity=StartTLS\r\n", 1, 2,
                                 -2, -2, "POP3", "StartTLS"},
                      ChoiceCase{"UnknownWordsKept", "Protocol=smtp\r\nSecurity=ssl\r\n", -1, -1,
                                 -2, -2, "smtp", "ssl"},
                      ChoiceCase{"ChosenOverAnUnknownWord", "Protocol=smtp\r\nSecurity=ssl\r\n", -1,
                                 -1, 0, 1, "imap", "none"},
                      ChoiceCase{"AutomaticChosenDropsTheWord", "Security=tls\r\n", 0, 3, -2, 0, "",
                                 ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MailboxFields, CheckMinutesBelowOneAreTheDefault) {
  // 12 goes first so that the empty field has a value to replace: 5 then shows the default, where
  // a field that was ignored would leave 12. 1 is the smallest value taken as typed.
  const std::pair<const char*, int> cases[] = {{"12", 12}, {"", 5}, {"0", 5}, {"1", 1}};
  for (const auto& [typed, minutes] : cases) {
    form.mailboxCheckEdit.text = typed;
    form.onMailboxChanged();
    EXPECT_EQ(mailbox.check, minutes) << typed;
  }
}

struct MailboxPasswordCase {
  const char* name;
  const char* server;
  const char* protocol;
  const char* user;
  bool asked;
  // The keyring's whole call log, so an extra call fails the row as much as a missing one.
  std::vector<std::string> calls;
  const char* says;  // part of the message box; empty: none
};
void PrintTo(const MailboxPasswordCase& c, std::ostream* os) { *os << c.name; }

class MailboxPasswordButton : public MailboxFields,
                              public ::testing::WithParamInterface<MailboxPasswordCase> {};

TEST_P(MailboxPasswordButton, KeepsItUnderTheMailboxKeyOnly) {
  const MailboxPasswordCase& c = GetParam();
  form.mailboxServerEdit.text = c.server;
  form.mailboxUserEdit.text = c.user;
  // With no item selected, onMailboxChanged leaves the protocol setting alone. That is how a word
  // such as smtp, which has no item, gets through to the button.
  form.mailboxProtocolChoice.itemIndex = -1;
  mailbox.protocol = c.protocol;
  form.onMailboxChanged();
  std::string prompt;
  // Stands in for the password prompt. It notes the text it was given, so an empty prompt
  // afterwards means that nobody was asked.
  form.onMailboxPassword([&](const std::string& p) -> std::optional<std::string> {
    prompt = p;
    return std::string("s3cret");
  });
  EXPECT_EQ(!prompt.empty(), c.asked);
  if (c.asked) {
    // User and host appear as the key has them: " me " is trimmed, and IMAP.Example:143 is in
    // lower case without its port.
    EXPECT_NE(prompt.find("me at imap.example"), std::string::npos) << prompt;
  }
  EXPECT_EQ(keyring.calls, c.calls);
  if (*c.says == 0) {
    EXPECT_TRUE(env.dialogs.shown.empty());
  } else {
    ASSERT_EQ(env.dialogs.shown.size(), 1u);
    EXPECT_NE(env.dialogs.shown[0].text.find(c.says), std::string::npos)
        << env.dialogs.shown[0].text;
  }
  // Saving comes before the search, so the password would show up if OK wrote it out with the
  // other fields.
  form.onOk();
  for (const char* f : {"config/ZORVIK.INI", "DebugLog.Txt"})
    EXPECT_EQ(env.dir.read(f).find("s3cret"), std::string::npos) << f;
}

// The three refused rows stop before the prompt: no question, no keyring call, one message naming
// what is wrong. A server of one blank counts as none.
INSTANTIATE_TEST_SUITE_P(
    Table, MailboxPasswordButton,
    ::testing::Values(
        MailboxPasswordCase{
            "Stored", "IMAP.Example:143", "", " me ", true, {"write Zorvik me@imap.example"}, ""},
        MailboxPasswordCase{"NoUser", "imap.example", "", "", false, {}, "user name"},
        MailboxPasswordCase{"NoServer", " ", "", "me", false, {}, "mailbox server"},
        MailboxPasswordCase{"WrongField", "imap.example", "smtp", "me", false, {}, "smtp"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zorvik
