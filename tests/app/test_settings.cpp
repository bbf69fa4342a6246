// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "app/props.h"
#include "app/settings.h"
#include "core/context.h"
#include "fakes/fakes.h"
#include "fakes/locale.h"
#include "ini/profile.h"
#include "mail/smtp.h"

namespace zorvik {
namespace {

class Settings : public ::testing::Test {
 protected:
  test::FakeEnv env;
  SettingsWindow form{env.ctx};

  void writeIni(const std::string& text) { env.dir.write("config/ZORVIK.INI", text); }
  std::string ini() const { return env.dir.read("config/ZORVIK.INI"); }
  std::string value(const std::string& section, const std::string& key) const {
    return ini::GetPrivateProfileString(section, key, "<missing>", env.ctx.settingsFile());
  }
  // Values that no default equals, so a test sees that LoadSettings set each one.
  void scramble() {
    form.addressEdit.text = "old@x";
    form.smtpServerEdit.text = "old.smtp";
    form.confirmChoice.itemIndex = 0;
    form.enabledChoice.itemIndex = 1;
    form.dontRepeatBox.checked = false;
    form.queueWhenOffBox.checked = true;
    form.queueOnFailureBox.checked = false;
    form.neverQueueBox.checked = true;
    env.ctx.prefBinaryFormat = 2;
    env.ctx.RequestCount = 77;
    env.ctx.ChunkSize = 5;
    env.ctx.Chunks = true;
    env.ctx.TipNumber = 9;
    env.ctx.TipEnabled = false;
    env.ctx.NewsLetterRequest = 3;
    form.securityChoice.itemIndex = 2;
    form.smtpUserEdit.text = "old-user";
    form.SMTPTrust = "old.pem";
    form.SMTPSecurityWord = "old";
  }
};

struct LoadCase {
  const char* name;
  std::string file;  // "<none>": no settings file
  std::function<void(const SettingsWindow&, const Context&)> check;
};

class LoadTest : public Settings, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, ReadsValuesAndRanges) {
  const auto& c = GetParam();
  if (c.file != "<none>") writeIni(c.file);
  scramble();
  LoadSettings(form);
  c.check(form, env.ctx);
  EXPECT_EQ(env.ctx.StepMarker, 1013);
}

// The tool's read: the same values, and the file as it was (not even created).
TEST_P(LoadTest, ReadAloneReadsTheSameAndWritesNothing) {
  const auto& c = GetParam();
  if (c.file != "<none>") writeIni(c.file);
  scramble();
  ReadSettings(form);
  c.check(form, env.ctx);
  EXPECT_EQ(env.ctx.StepMarker, 1013);
  if (c.file != "<none>") {
    EXPECT_EQ(ini(), c.file);
  } else {
    struct stat st {};
    EXPECT_NE(::stat(env.ctx.settingsFile().c_str(), &st), 0);
  }
}

const LoadCase kLoadCases[] = {
    {"NoFileGivesDefaults", "<none>",
     [](const SettingsWindow& f, const Context& ctx) {
       EXPECT_EQ(f.addressEdit.text, "");
       EXPECT_EQ(f.smtpServerEdit.text, "");
       EXPECT_EQ(f.confirmChoice.itemIndex, 2);  // "&Just do it"
       EXPECT_EQ(f.enabledChoice.itemIndex, 0);  // "Y&es"
       EXPECT_FALSE(ctx.NotEnabled);
       EXPECT_EQ(ctx.prefBinaryFormat, 1);  // MIME
       EXPECT_EQ(ctx.RequestCount, 0);
       EXPECT_EQ(ctx.ChunkSize, 60);
       EXPECT_FALSE(ctx.Chunks);
       EXPECT_TRUE(f.dontRepeatBox.checked);
       EXPECT_FALSE(f.queueWhenOffBox.checked);
       EXPECT_TRUE(f.queueOnFailureBox.checked);
       EXPECT_FALSE(f.neverQueueBox.checked);
       EXPECT_EQ(ctx.TipNumber, 0);
       EXPECT_TRUE(ctx.TipEnabled);
       EXPECT_EQ(ctx.NewsLetterRequest, 0);
     }},
    {"StoredValues",
     "[General]\r\nEmail=me@home.example\r\nConfirm=1\r\nprefBinaryFormat=0\r\nRequestCount=12\r\n"
     "ChunkSize=200\r\nChunks=1\r\nEnabled=1\r\nCheckHistory=0\r\nchkNotEnabled=1\r\n"
     "chkOnFailure=0\r\nchkNever=1\r\nTipNumber=4\r\nTipEnabled=0\r\nNewsLetterRequest=2\r\n"
     "[Servers]\r\nSMTP=mail.example:2525\r\n",
     [](const SettingsWindow& f, const Context& ctx) {
       EXPECT_EQ(f.addressEdit.text, "me@home.example");
       EXPECT_EQ(f.smtpServerEdit.text, "mail.example:2525");
       EXPECT_EQ(f.confirmChoice.itemIndex, 1);
       EXPECT_EQ(f.enabledChoice.itemIndex, 1);
       EXPECT_TRUE(ctx.NotEnabled);
       EXPECT_EQ(ctx.prefBinaryFormat, 0);
       EXPECT_EQ(ctx.RequestCount, 12);
       EXPECT_EQ(ctx.ChunkSize, 200);
       EXPECT_TRUE(ctx.Chunks);
       EXPECT_FALSE(f.dontRepeatBox.checked);
       EXPECT_TRUE(f.queueWhenOffBox.checked);
       EXPECT_FALSE(f.queueOnFailureBox.checked);
       EXPECT_TRUE(f.neverQueueBox.checked);
       EXPECT_EQ(ctx.TipNumber, 4);
       EXPECT_FALSE(ctx.TipEnabled);
       EXPECT_EQ(ctx.NewsLetterRequest, 2);
     }},
    {"EnabledAboveOneIsYes", "[General]\r\nEnabled=3\r\n",
     [](const SettingsWindow& f, const Context& ctx) {
       EXPECT_EQ(f.enabledChoice.itemIndex, 0);
       EXPECT_FALSE(ctx.NotEnabled);
     }},
    {"EnabledMinusOneSelectsNothing", "[General]\r\nEnabled=-1\r\n",
     [](const SettingsWindow& f, const Context& ctx) {
       EXPECT_EQ(f.enabledChoice.itemIndex, -1);
       EXPECT_FALSE(ctx.NotEnabled);
     }},
    {"EnabledBelowMinusOneSelectsNothing", "[General]\r\nEnabled=-7\r\n",
     [](const SettingsWindow& f, const Context&) { EXPECT_EQ(f.enabledChoice.itemIndex, -1); }},
    {"ConfirmPastTheLastItemSelectsTheLast", "[General]\r\nConfirm=7\r\n",
     [](const SettingsWindow& f, const Context&) { EXPECT_EQ(f.confirmChoice.itemIndex, 2); }},
    {"NegativeBinaryFormatIsMime", "[General]\r\nprefBinaryFormat=-4\r\n",
     [](const SettingsWindow&, const Context& ctx) { EXPECT_EQ(ctx.prefBinaryFormat, 1); }},
    {"BinaryFormatPastTheRangeIsHeld", "[General]\r\nprefBinaryFormat=9\r\n",
     [](const SettingsWindow&, const Context& ctx) { EXPECT_EQ(ctx.prefBinaryFormat, 9); }},
    {"HexadecimalChunkSize", "[General]\r\nChunkSize=0x3C\r\n",
     [](const SettingsWindow&, const Context& ctx) { EXPECT_EQ(ctx.ChunkSize, 60); }},
    {"ChunkSizeNotANumberIsTheDefault", "[General]\r\nChunkSize=big\r\n",
     [](const SettingsWindow&, const Context& ctx) { EXPECT_EQ(ctx.ChunkSize, 60); }},
    {"BooleanWordIsTheDefault", "[General]\r\nCheckHistory=yes\r\nchkNever=2\r\n",
     [](const SettingsWindow& f, const Context&) {
       EXPECT_TRUE(f.dontRepeatBox.checked);
       EXPECT_TRUE(f.neverQueueBox.checked);  // any non-zero number is true
     }},
    {"LongEmailIsCut", "[General]\r\nEmail=" + std::string(1500, 'e') + "\r\n",
     [](const SettingsWindow& f, const Context&) {
       EXPECT_EQ(f.addressEdit.text, std::string(1023, 'e'));
     }},
    // A file from before the login fields keeps its plain session, and submission ports
    // get what they speak.
    {"NoLoginFieldsOnPort25", "[Servers]\r\nSMTP=mail.example\r\n",
     [](const SettingsWindow& f, const Context&) {
       EXPECT_EQ(f.securityChoice.itemIndex, 0);
       EXPECT_EQ(ChosenSecurity(f, f.smtpServerEdit.text), SmtpSecurity::None);
       EXPECT_EQ(f.smtpUserEdit.text, "");
       EXPECT_EQ(f.SMTPTrust, "");
       EXPECT_EQ(f.SMTPSecurityWord, "");
     }},
    {"NoSecurityOnPort587IsStartTls", "[Servers]\r\nSMTP=mail.example:587\r\n",
     [](const SettingsWindow& f, const Context&) { EXPECT_EQ(f.securityChoice.itemIndex, 1); }},
    {"NoSecurityOnPort465IsTls", "[Servers]\r\nSMTP=mail.example:465\r\n",
     [](const SettingsWindow& f, const Context&) { EXPECT_EQ(f.securityChoice.itemIndex, 2); }},
    {"StoredLogin",
     "[Servers]\r\nSMTP=mail.example:465\r\nSMTPSecurity= StartTLS \r\nSMTPUser=me@example\r\n"
     "SMTPTrust=/home/me/ca.pem\r\n",
     [](const SettingsWindow& f, const Context&) {
       EXPECT_EQ(f.securityChoice.itemIndex, 1);  // the file's word, not the port's
       EXPECT_EQ(f.smtpUserEdit.text, "me@example");
       EXPECT_EQ(f.SMTPTrust, "/home/me/ca.pem");
     }},
    // A typing error must not quietly mean a plain connection: it is kept and refused.
    {"UnknownSecurityWordIsKept", "[Servers]\r\nSMTP=mail.example\r\nSMTPSecurity=ssl\r\n",
     [](const SettingsWindow& f, const Context&) {
       EXPECT_EQ(f.securityChoice.itemIndex, -1);
       EXPECT_EQ(f.SMTPSecurityWord, "ssl");
       EXPECT_THROW(ChosenSecurity(f, f.smtpServerEdit.text), SmtpError);
     }},
};

INSTANTIATE_TEST_SUITE_P(Settings, LoadTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Settings, LoadWritesLocalRootAndCreatesTheFile) {
  LoadSettings(form);
  EXPECT_EQ(value("General", "LocalRoot"), env.ctx.ProgramDir);
  // Not into the program directory.
  struct stat st {};
  EXPECT_NE(::stat(env.dir.file("ZORVIK.INI").c_str(), &st), 0);
}

TEST_F(Settings, LoadShowsTheEnabledChoiceInTheTray) {
  writeIni("[General]\r\nEnabled=1\r\n");
  LoadSettings(form);
  EXPECT_FALSE(env.taskIcon.bright);
  EXPECT_EQ(env.taskIcon.tip, "(Zorvik)");
  writeIni("[General]\r\nEnabled=0\r\n");
  LoadSettings(form);
  EXPECT_TRUE(env.taskIcon.bright);
  EXPECT_EQ(env.taskIcon.tip, "Zorvik");
}

TEST_F(Settings, LoadLeavesPreferencesAndServerListsAlone) {
  form.binaryFormatChoice.itemIndex = 2;
  form.noSplitBox.checked = true;
  form.chunkSizeEdit.text = "33";
  form.showTipsBox.checked = false;
  form.ftpServers.items = {"a", "b"};
  form.ftpServers.itemIndex = 1;
  writeIni("[Servers]\r\nFTP=a\r\n");
  LoadSettings(form);
  EXPECT_EQ(form.binaryFormatChoice.itemIndex, 2);
  EXPECT_TRUE(form.noSplitBox.checked);
  EXPECT_EQ(form.chunkSizeEdit.text, "33");
  EXPECT_FALSE(form.showTipsBox.checked);
  EXPECT_EQ(form.ftpServers.itemIndex, 1);
}

TEST_F(Settings, SaveThenLoadRoundTrips) {
  form.addressEdit.text = "me@home.example";
  form.smtpServerEdit.text = "smtp.example";
  form.confirmChoice.itemIndex = 0;
  form.enabledChoice.itemIndex = -1;
  form.dontRepeatBox.checked = false;
  form.queueOnFailureBox.checked = true;
  form.queueWhenOffBox.checked = true;
  form.neverQueueBox.checked = false;
  env.ctx.prefBinaryFormat = 2;
  env.ctx.RequestCount = 41;
  env.ctx.ChunkSize = 120;
  env.ctx.Chunks = true;
  form.ftpServers.items = {"ftp@a", "ftp@b"};
  form.ftpServers.itemIndex = 1;
  form.binaryServers.items = {"bin@a"};
  form.binaryServers.itemIndex = 0;
  // pagesServers: nothing selected
  SaveSettings(form);
  EXPECT_EQ(env.ctx.StepMarker, 1199);
  EXPECT_EQ(value("General", "Enabled"), "-1");
  EXPECT_EQ(value("General", "CheckHistory"), "0");
  EXPECT_EQ(value("General", "chkNotEnabled"), "1");
  EXPECT_EQ(value("General", "Chunks"), "1");
  EXPECT_EQ(value("Servers", "FTP"), "ftp@b");
  EXPECT_EQ(value("Servers", "HTTPBinary"), "bin@a");
  EXPECT_EQ(value("Servers", "HTTPPages"), "");

  SettingsWindow again(env.ctx);
  env.ctx.RequestCount = 0;
  env.ctx.ChunkSize = 0;
  LoadSettings(again);
  EXPECT_EQ(again.addressEdit.text, "me@home.example");
  EXPECT_EQ(again.smtpServerEdit.text, "smtp.example");
  EXPECT_EQ(again.confirmChoice.itemIndex, 0);
  EXPECT_EQ(again.enabledChoice.itemIndex, -1);
  EXPECT_FALSE(again.dontRepeatBox.checked);
  EXPECT_TRUE(again.queueWhenOffBox.checked);
  EXPECT_EQ(env.ctx.prefBinaryFormat, 2);
  EXPECT_EQ(env.ctx.RequestCount, 41);
  EXPECT_EQ(env.ctx.ChunkSize, 120);
  EXPECT_TRUE(env.ctx.Chunks);
}

TEST_F(Settings, SaveWritesTheLoginAndNoPassword) {
  form.smtpServerEdit.text = "mail.example:2525";
  form.securityChoice.itemIndex = 2;
  form.smtpUserEdit.text = "me@example";
  form.SMTPTrust = "sha256:" + std::string(64, 'b');
  SaveSettings(form);
  EXPECT_EQ(value("Servers", "SMTPSecurity"), "tls");
  EXPECT_EQ(value("Servers", "SMTPUser"), "me@example");
  EXPECT_EQ(value("Servers", "SMTPTrust"), "sha256:" + std::string(64, 'b'));
  EXPECT_EQ(ini().find("assword"), std::string::npos);

  SettingsWindow again(env.ctx);
  LoadSettings(again);
  EXPECT_EQ(again.securityChoice.itemIndex, 2);
  EXPECT_EQ(again.smtpUserEdit.text, "me@example");
  EXPECT_EQ(again.SMTPTrust, form.SMTPTrust);
}

TEST_F(Settings, SaveWithNoSecurityChosenLeavesItsKeyAsItIs) {
  for (const char* file : {"[Servers]\r\nSMTPSecurity=ssl\r\n", "[Servers]\r\nSMTP=x\r\n"}) {
    writeIni(file);
    LoadSettings(form);
    form.securityChoice.itemIndex = -1;
    const std::string before = value("Servers", "SMTPSecurity");
    SaveSettings(form);
    EXPECT_EQ(value("Servers", "SMTPSecurity"), before) << file;
  }
}

TEST_F(Settings, PasswordKeyIsTheUserAtTheHost) {
  EXPECT_EQ(SmtpPasswordKey(" me@example.net ", " SMTP.Example.NET:587 "),
            "me@example.net@smtp.example.net");
  EXPECT_EQ(SmtpPasswordKey("me", "[::1]:2525"), "me@::1");
  EXPECT_THROW(SmtpPasswordKey("me", ""), SmtpError);
}

// The keyring's key is the same whatever the C library's case fold: a Turkish one would turn
// the host's capital I into a dotless small one.
TEST_F(Settings, PasswordKeyIsTheSameUnderATurkishLocale) {
  const test::ScopedCtypeLocale turkish(test::kTurkishLocale);
  if (!turkish.ok()) GTEST_SKIP() << test::kTurkishLocale << " is not there";
  EXPECT_EQ(SmtpPasswordKey("me", "MAIL.EXAMPLE.ORG"), "me@mail.example.org");
}

TEST_F(Settings, SaveKeepsKeysItDoesNotOwn) {
  writeIni("[General]\r\nTipNumber=6\r\nNewsLetterRequest=3\r\nOther=kept\r\n");
  SaveSettings(form);
  EXPECT_EQ(value("General", "TipNumber"), "6");
  EXPECT_EQ(value("General", "NewsLetterRequest"), "3");
  EXPECT_EQ(value("General", "Other"), "kept");
}

// ZORVIK.INI as a directory: no write can replace it.
class RefusedWrite : public Settings {
 protected:
  void SetUp() override { ASSERT_EQ(::mkdir(env.ctx.settingsFile().c_str(), 0700), 0); }
};

TEST_F(RefusedWrite, LoadStopsAtLocalRoot) {
  scramble();
  env.ctx.NewsLetterRequest = 3;
  try {
    LoadSettings(form);
    FAIL() << "no error";
  } catch (const ini::IniWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + env.ctx.settingsFile());
  }
  EXPECT_EQ(env.ctx.StepMarker, 1012);
  EXPECT_EQ(env.ctx.NewsLetterRequest, 3);  // not read
  EXPECT_EQ(env.ctx.TipNumber, 0);          // read before the write
  EXPECT_EQ(form.confirmChoice.itemIndex, 2);
}

TEST_F(RefusedWrite, ReadAloneGoesOnToTheEnd) {
  scramble();
  ReadSettings(form);
  EXPECT_EQ(env.ctx.StepMarker, 1013);
  EXPECT_EQ(env.ctx.NewsLetterRequest, 0);
}

TEST_F(RefusedWrite, SaveStopsAtTheFirstKey) {
  EXPECT_THROW(SaveSettings(form), ini::IniWriteError);
  EXPECT_EQ(env.ctx.StepMarker, 1102);
}

TEST_F(RefusedWrite, TipAndNewsLetterStateRaiseTheError) {
  env.ctx.TipEnabled = false;
  form.showTipsBox.checked = true;
  EXPECT_THROW(SaveTipState(form), ini::IniWriteError);
  EXPECT_TRUE(form.showTipsBox.checked);  // stopped before it
  EXPECT_THROW(SaveNewsLetterState(env.ctx), ini::IniWriteError);
}

TEST_F(Settings, SaveStopsAtAValueTheFileCannotHold) {
  form.addressEdit.text = "me@home.example";
  form.smtpServerEdit.text = "smtp.example\r\n[General]";
  EXPECT_THROW(SaveSettings(form), ini::IniWriteError);
  EXPECT_EQ(env.ctx.StepMarker, 1102);
  EXPECT_EQ(value("General", "Email"), "me@home.example");
  EXPECT_EQ(value("Servers", "SMTP"), "<missing>");
  EXPECT_EQ(value("General", "Confirm"), "<missing>");
}

TEST_F(Settings, TipStateWritesBothKeysAndTheBox) {
  env.ctx.TipNumber = 17;
  env.ctx.TipEnabled = false;
  form.showTipsBox.checked = true;
  SaveTipState(form);
  EXPECT_EQ(value("General", "TipNumber"), "17");
  EXPECT_EQ(value("General", "TipEnabled"), "0");
  EXPECT_FALSE(form.showTipsBox.checked);
  env.ctx.TipEnabled = true;
  SaveTipState(form);
  EXPECT_EQ(value("General", "TipEnabled"), "1");
  EXPECT_TRUE(form.showTipsBox.checked);
}

TEST_F(Settings, NewsLetterStateWritesOnlyItsKey) {
  env.ctx.NewsLetterRequest = 2;
  SaveNewsLetterState(env.ctx);
  EXPECT_EQ(value("General", "NewsLetterRequest"), "2");
  EXPECT_EQ(value("General", "Email"), "<missing>");
  EXPECT_EQ(value("General", "TipNumber"), "<missing>");
}

TEST_F(Settings, TrayIconFollowsTheEnabledChoice) {
  struct Row {
    int index;
    bool notEnabled;
  };
  for (const Row r : {Row{0, false}, Row{1, true}, Row{-1, false}}) {
    form.enabledChoice.itemIndex = r.index;
    RefreshTrayIcon(form);
    EXPECT_EQ(env.ctx.NotEnabled, r.notEnabled) << r.index;
    EXPECT_EQ(env.taskIcon.bright, !r.notEnabled) << r.index;
    EXPECT_EQ(env.taskIcon.tip, r.notEnabled ? "(Zorvik)" : "Zorvik") << r.index;
  }
}

TEST_F(Settings, LoadLogsTheFieldsItChanges) {
  writeIni("[General]\r\nEmail=me@home.example\r\n[Servers]\r\nSMTP=smtp.example\r\n");
  LoadSettings(form);
  const auto lines = env.logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Email: me@home.example");
  EXPECT_EQ(lines[1], "SMTP: smtp.example");
  LoadSettings(form);  // same texts: no change, no line
  EXPECT_EQ(env.logLines().size(), 2u);
}

}  // namespace
}  // namespace zorvik
