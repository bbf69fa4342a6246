// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "app/mailboxlogin.h"
#include "app/settings.h"
#include "core/context.h"
#include "fakes/fakekeyring.h"
#include "fakes/fakes.h"
#include "ini/profile.h"

namespace zorvik {
namespace {

// Checks the way of the [Mailbox] settings from the INI file to a usable account and its password.
// ReadSettings and SaveSettings move the text between the file and the context; MailboxAccountOf
// turns that text into host, port and security, and throws on a word it does not know.
// MailboxPassword then finds the password for the account's key. The tests change the context's
// settings in place, so a read that should prove something about the file is preceded by resetting
// or spoiling the values in memory.
class MailboxSettingsStore : public ::testing::Test {
 protected:
  test::FakeEnv env;
  Settings& settings = env.ctx.settings;

  void writeIni(const std::string& text) { env.dir.write("config/ZORVIK.INI", text); }
  std::string ini() const { return env.dir.read("config/ZORVIK.INI"); }
};

TEST_F(MailboxSettingsStore, ReadsEveryKeyAndTheDefaultsFollowThePort) {
  writeIni(
      "[Mailbox]\r\nServer=imap.example:993\r\nProtocol=IMAP\r\nUser=me\r\n"
      "Trust=sha256:" +
      std::string(64, 'a') +
      "\r\nFolder=Replies\r\nPasswordCommand=pass show mail\r\nCheck=12\r\n"
      "From=Robot@Gate.example, other@x.example\r\n");
  ReadSettings(env.ctx);
  const MailboxSettings& m = settings.mailbox;
  // The setting keeps the text as written, port included; the split into imap.example and 993
  // happens in MailboxAccountOf.
  EXPECT_EQ(m.server, "imap.example:993");
  EXPECT_EQ(m.passwordCommand, "pass show mail");
  EXPECT_EQ(m.check, 12);
  const MailboxAccount a = MailboxAccountOf(m);
  EXPECT_EQ(a.host, "imap.example");
  EXPECT_EQ(a.port, 993);
  EXPECT_EQ(a.security, Security::Tls);  // no Security key: the port's
  EXPECT_EQ(a.folder, "Replies");
  EXPECT_EQ(MailboxPasswordKey(a), "me@imap.example");
  // The list is split at the comma, the blank after it dropped and the addresses put in lower
  // case.
  EXPECT_EQ(MailboxFromList(m),
            (std::vector<std::string>{"robot@gate.example", "other@x.example"}));
}

TEST_F(MailboxSettingsStore, MissingOrWrongValuesTakeTheDefaults) {
  for (const char* file : {"", "[Mailbox]\r\nCheck=0\r\n", "[Mailbox]\r\nCheck=soon\r\n"}) {
    writeIni(file);
    // Neither the default nor a value from the files, so a read that left the field alone would
    // show as 99.
    settings.mailbox.check = 99;
    ReadSettings(env.ctx);
    EXPECT_EQ(settings.mailbox.check, 5) << file;
  }
  settings.mailbox.server = "pop.example";
  settings.mailbox.protocol = "pop3";
  const MailboxAccount a = MailboxAccountOf(settings.mailbox);
  // No port in the server and no security word: pop3 alone gives 110 and STARTTLS.
  EXPECT_EQ(a.port, 110);
  EXPECT_EQ(a.security, Security::StartTls);
  settings.mailbox.security = "ssl";  // a typing error never quietly means plain text
  EXPECT_THROW(MailboxAccountOf(settings.mailbox), MailboxError);
}

TEST_F(MailboxSettingsStore, SaveRoundTripsAndNeverAddsASectionNobodySet) {
  writeIni("[General]\r\nEmail=me@x\r\n");
  ReadSettings(env.ctx);
  SaveSettings(env.ctx);
  EXPECT_EQ(ini().find("[Mailbox]"), std::string::npos);

  // The folder is empty and the file has no Folder key, so the save below adds none.
  settings.mailbox = {.server = "mail.example",
                      .protocol = "pop3",
                      .security = "tls",
                      .user = "me",
                      .trust = "/ca.pem",
                      .folder = "",
                      .passwordCommand = "pw",
                      .check = 3,
                      .from = "a@b"};
  SaveSettings(env.ctx);
  // One unbroken match pins the order of the keys too, and that no Folder line stands between
  // Trust and PasswordCommand.
  EXPECT_NE(ini().find("[Mailbox]\r\nServer=mail.example\r\nProtocol=pop3\r\nSecurity=tls\r\n"
                       "User=me\r\nTrust=/ca.pem\r\nPasswordCommand=pw\r\nCheck=3\r\nFrom=a@b\r\n"),
            std::string::npos)
      << ini();
  const MailboxSettings saved = settings.mailbox;
  // Cleared first, so that the values compared below can come from nowhere but the file.
  settings.mailbox = {};
  ReadSettings(env.ctx);
  EXPECT_EQ(settings.mailbox.server, saved.server);
  EXPECT_EQ(settings.mailbox.protocol, saved.protocol);
  EXPECT_EQ(settings.mailbox.security, saved.security);
  EXPECT_EQ(settings.mailbox.user, saved.user);
  EXPECT_EQ(settings.mailbox.trust, saved.trust);
  EXPECT_EQ(settings.mailbox.passwordCommand, saved.passwordCommand);
  EXPECT_EQ(settings.mailbox.check, 3);
  EXPECT_EQ(settings.mailbox.from, "a@b");
  // PasswordCommand= does not match this, as the equals sign must follow Password directly.
  EXPECT_EQ(ini().find("Password="), std::string::npos);  // no password is ever kept

  // Emptied again: the keys say so.
  settings.mailbox = {};
  SaveSettings(env.ctx);
  // The fallback text tells a key with an empty value from one that is gone. Unlike the first
  // save, which added no section, this one has keys to overwrite; left as they were, they would
  // bring the old mailbox back at the next read.
  EXPECT_EQ(ini::GetPrivateProfileString("Mailbox", "Server", "<missing>", env.ctx.settingsFile()),
            "");
}

// The password command wins, then the secret store, then the user, asked once per run.
TEST_F(MailboxSettingsStore, PasswordSourcesInTurn) {
  test::FakeKeyring keyring;
  env.ctx.ports.keyring = &keyring;
  settings.mailbox.server = "Mail.Example";
  settings.mailbox.user = " me ";
  // Made once and used throughout; the command is taken from the settings passed to Get, so
  // changing it later needs no new account. The key has the user trimmed and the host in lower
  // case.
  const MailboxAccount a = MailboxAccountOf(settings.mailbox);
  MailboxPassword password(env.ctx);
  int asked = 0;
  password.Ask = [&asked](const std::string& key) -> std::optional<std::string> {
    ++asked;
    EXPECT_EQ(key, "me@mail.example");
    return "typed";
  };
  EXPECT_EQ(password.Get(settings.mailbox, a), "typed");
  // The second Get answers from memory, and the count stays at 1.
  EXPECT_EQ(password.Get(settings.mailbox, a), "typed");
  EXPECT_EQ(asked, 1);
  // Drops the typed password, so that the next Get has to look for one again.
  password.Forget();
  keyring.secrets[{"Zorvik", "me@mail.example"}] = "kept";
  EXPECT_EQ(password.Get(settings.mailbox, a), "kept");
  const std::string script = env.dir.file("pw.sh");
  // echo ends its output with a line feed, which is not part of the password.
  env.dir.write("pw.sh", "#!/bin/sh\necho 'from command'\n");
  ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
  settings.mailbox.passwordCommand = script;
  // There is no Forget before this, and the store still holds "kept": the command goes before
  // both.
  EXPECT_EQ(password.Get(settings.mailbox, a), "from command");
  EXPECT_EQ(asked, 1);

  env.dir.write("pw.sh", "#!/bin/sh\nexit 3\n");
  // Caught by hand to look at the kind and the text. The store could still answer "kept" here, so
  // this also shows that a failing command ends the search instead of falling through to the next
  // source.
  try {
    password.Get(settings.mailbox, a);
    ADD_FAILURE() << "a failing command gave a password";
  } catch (const MailboxError& e) {
    EXPECT_EQ(e.kind(), MailboxError::Kind::Login);
    EXPECT_NE(std::string(e.what()).find("exit status 3"), std::string::npos) << e.what();
  }
  settings.mailbox.passwordCommand.clear();
  keyring.secrets.clear();
  password.Ask = {};
  password.Forget();
  // With no command, an empty store, nobody to ask and nothing remembered, Get throws rather than
  // returning an empty password.
  EXPECT_THROW(password.Get(settings.mailbox, a), MailboxError);
}

}  // namespace
}  // namespace zorvik
