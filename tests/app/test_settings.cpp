// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "app/settings.h"
#include "core/context.h"
#include "fakes/fakes.h"
#include "fakes/locale.h"
#include "ini/profile.h"
#include "mail/smtp.h"

namespace zorvik {
namespace {

// Checks how the settings travel between ZORVIK.INI and the Settings object in a context: the full
// load, the read that writes nothing, the save, and the narrower reads and saves of single keys.
// The fixture gives each test its own fake environment; tests put text in the file or values in
// the object, call one of these functions, and compare the other side. StepMarker in the context
// tells how far a load or save came, which matters when a write is refused. Later tests cover
// values derived from the server address: the connection security and the key for the stored
// password.
class SettingsStore : public ::testing::Test {
 protected:
  test::FakeEnv env;
  // Bound to the object inside env, so env has to be declared first. Assigning Settings{} to it in
  // a test resets the context's own settings; it does not make a separate copy.
  Settings& settings = env.ctx.settings;

  // Replaces the whole text of the file, so keys from an earlier call in the same test are gone.
  void writeIni(const std::string& text) { env.dir.write("config/ZORVIK.INI", text); }
  std::string ini() const { return env.dir.read("config/ZORVIK.INI"); }
  // The fallback "<missing>" tells an absent key from an empty one: a page server saved as empty
  // reads back as "", while a key that was never written reads back as "<missing>".
  std::string value(const std::string& section, const std::string& key) const {
    return ini::GetPrivateProfileString(section, key, "<missing>", env.ctx.settingsFile());
  }
  // Values that no default equals, so a test sees that LoadSettings set each one.
  void scramble() {
    settings.address = "old@x";
    settings.smtp.server = ParseServerAddress("old.smtp");
    settings.confirm = 0;
    settings.enabled = 1;
    settings.checkHistory = false;
    settings.queueWhenOff = true;
    settings.queueOnFailure = false;
    settings.neverQueue = true;
    settings.binaryFormat = 2;
    settings.requestCount = 77;
    settings.chunkSize = 5;
    settings.chunks = true;
    settings.tipNumber = 9;
    settings.tipEnabled = false;
    settings.newsLetterRequest = 3;
    settings.smtp.security = Security::Tls;
    settings.smtp.user = "old-user";
    settings.smtp.trust = "old.pem";
    settings.smtp.securityWord = "old";
  }
};

// One settings file and what must be found after reading it. Both LoadTest tests run each row, so
// a row has to hold for LoadSettings and ReadSettings alike.
struct LoadCase {
  const char* name;
  // An empty string would mean a file with no text, which is why the absent file needs a marker of
  // its own.
  std::string file;  // "<none>": no settings file
  // Takes the context as well because NotEnabled is kept there and not in Settings.
  std::function<void(const Settings&, const Context&)> check;
};

class LoadTest : public SettingsStore, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, ReadsValuesAndRanges) {
  const auto& c = GetParam();
  if (c.file != "<none>") writeIni(c.file);
  // Done before the load so that a field the load fails to set keeps its old value and shows up in
  // the check, for example a chunk size of 5 where 60 is expected.
  scramble();
  LoadSettings(env.ctx);
  c.check(settings, env.ctx);
  // 1013 is reached only past the write of LocalRoot; a load that fails at that write leaves 1012.
  EXPECT_EQ(env.ctx.StepMarker, 1013);
}

// The tool's read: the same values, and the file as it was (not even created).
TEST_P(LoadTest, ReadAloneReadsTheSameAndWritesNothing) {
  const auto& c = GetParam();
  if (c.file != "<none>") writeIni(c.file);
  scramble();
  ReadSettings(env.ctx);
  c.check(settings, env.ctx);
  EXPECT_EQ(env.ctx.StepMarker, 1013);
  if (c.file != "<none>") {
    // Compares the whole text, so even a LocalRoot key added by the read, as LoadSettings adds
    // one, would fail here.
    EXPECT_EQ(ini(), c.file);
  } else {
    struct stat st {};
    // A non-zero result means that nothing exists at that path.
    EXPECT_NE(::stat(env.ctx.settingsFile().c_str(), &st), 0);
  }
}

const LoadCase kLoadCases[] = {
    {"NoFileGivesDefaults", "<none>",
     [](const Settings& f, const Context& ctx) {
       EXPECT_EQ(f.address, "");
       EXPECT_EQ(f.smtp.server.text, "");
       EXPECT_EQ(f.confirm, 2);  // "&Just do it"
       EXPECT_EQ(f.enabled, 0);  // "Y&es"
       // Follows from Enabled being 0; NotEnabled has no key of its own in the file.
       EXPECT_FALSE(ctx.NotEnabled);
       EXPECT_EQ(f.binaryFormat, 1);  // MIME
       EXPECT_EQ(f.requestCount, 0);
       EXPECT_EQ(f.chunkSize, 60);
       EXPECT_FALSE(f.chunks);
       EXPECT_TRUE(f.checkHistory);
       EXPECT_FALSE(f.queueWhenOff);
       EXPECT_TRUE(f.queueOnFailure);
       EXPECT_FALSE(f.neverQueue);
       EXPECT_EQ(f.tipNumber, 0);
       EXPECT_TRUE(f.tipEnabled);
       EXPECT_EQ(f.newsLetterRequest, 0);
       EXPECT_EQ(f.downloadFolder, "");
     }},
    {"StoredValues",
     "[General]\r\nEmail=me@home.example\r\nConfirm=1\r\nprefBinaryFormat=0\r\nRequestCount=12\r\n"
     "ChunkSize=200\r\nChunks=1\r\nEnabled=1\r\nCheckHistory=0\r\nchkNotEnabled=1\r\n"
     "chkOnFailure=0\r\nchkNever=1\r\nTipNumber=4\r\nTipEnabled=0\r\nNewsLetterRequest=2\r\n"
     "DownloadFolder=/home/me/Mail files\r\n[Servers]\r\nSMTP=mail.example:2525\r\n",
     [](const Settings& f, const Context& ctx) {
       EXPECT_EQ(f.address, "me@home.example");
       EXPECT_EQ(f.smtp.server.text, "mail.example:2525");
       EXPECT_EQ(f.smtp.server.host, "mail.example");  // parsed as it is read
       EXPECT_EQ(f.smtp.server.port, 2525);
       EXPECT_EQ(f.confirm, 1);
       EXPECT_EQ(f.enabled, 1);
       // Comes from Enabled=1. The similarly named key chkNotEnabled sets queueWhenOff instead.
       EXPECT_TRUE(ctx.NotEnabled);
       EXPECT_EQ(f.binaryFormat, 0);
       EXPECT_EQ(f.requestCount, 12);
       EXPECT_EQ(f.chunkSize, 200);
       EXPECT_TRUE(f.chunks);
       EXPECT_FALSE(f.checkHistory);
       EXPECT_TRUE(f.queueWhenOff);
       EXPECT_FALSE(f.queueOnFailure);
       EXPECT_TRUE(f.neverQueue);
       EXPECT_EQ(f.tipNumber, 4);
       EXPECT_FALSE(f.tipEnabled);
       EXPECT_EQ(f.newsLetterRequest, 2);
       EXPECT_EQ(f.downloadFolder, "/home/me/Mail files");
     }},
    {"EnabledAboveOneIsYes", "[General]\r\nEnabled=3\r\n",
     [](const Settings& f, const Context& ctx) {
       // A value above the last index, 1, does not stop at 1 but becomes 0: Enabled=3 reads as
       // yes. Confirm treats the same situation differently and stops at its last item.
       EXPECT_EQ(f.enabled, 0);
       EXPECT_FALSE(ctx.NotEnabled);
     }},
    {"EnabledMinusOneSelectsNothing", "[General]\r\nEnabled=-1\r\n",
     [](const Settings& f, const Context& ctx) {
       // -1 is a valid stored state, no choice made, and it does not count as switched off:
       // NotEnabled is true for index 1 alone.
       EXPECT_EQ(f.enabled, -1);
       EXPECT_FALSE(ctx.NotEnabled);
     }},
    {"EnabledBelowMinusOneSelectsNothing", "[General]\r\nEnabled=-7\r\n",
     [](const Settings& f, const Context&) { EXPECT_EQ(f.enabled, -1); }},
    {"ConfirmPastTheLastItemSelectsTheLast", "[General]\r\nConfirm=7\r\n",
     [](const Settings& f, const Context&) { EXPECT_EQ(f.confirm, 2); }},
    {"NegativeBinaryFormatIsMime", "[General]\r\nprefBinaryFormat=-4\r\n",
     [](const Settings& f, const Context&) { EXPECT_EQ(f.binaryFormat, 1); }},
    {"BinaryFormatPastTheRangeIsHeld", "[General]\r\nprefBinaryFormat=9\r\n",
     [](const Settings& f, const Context&) { EXPECT_EQ(f.binaryFormat, 9); }},
    {"HexadecimalChunkSize", "[General]\r\nChunkSize=0x3C\r\n",
     [](const Settings& f, const Context&) { EXPECT_EQ(f.chunkSize, 60); }},
    {"ChunkSizeNotANumberIsTheDefault", "[General]\r\nChunkSize=big\r\n",
     [](const Settings& f, const Context&) { EXPECT_EQ(f.chunkSize, 60); }},
    {"BooleanWordIsTheDefault", "[General]\r\nCheckHistory=yes\r\nchkNever=2\r\n",
     [](const Settings& f, const Context&) {
       // "yes" holds no number, so the key counts as unset and the default, true, replaces the
       // scrambled false.
       EXPECT_TRUE(f.checkHistory);
       EXPECT_TRUE(f.neverQueue);  // any non-zero number is true
     }},
    {"LongEmailIsCut", "[General]\r\nEmail=" + std::string(1500, 'e') + "\r\n",
     [](const Settings& f, const Context&) { EXPECT_EQ(f.address, std::string(1023, 'e')); }},
    // A file from before the login fields keeps its plain session, and submission ports
    // get what they speak.
    {"NoLoginFieldsOnPort25", "[Servers]\r\nSMTP=mail.example\r\n",
     [](const Settings& f, const Context&) {
       // With no port and no SMTPSecurity the result is a definite None, not an empty optional, so
       // ChosenSecurity can return it instead of throwing.
       EXPECT_EQ(f.smtp.security, Security::None);
       EXPECT_EQ(ChosenSecurity(f.smtp), Security::None);
       EXPECT_EQ(f.smtp.user, "");
       EXPECT_EQ(f.smtp.trust, "");
       EXPECT_EQ(f.smtp.securityWord, "");
     }},
    {"NoSecurityOnPort587IsStartTls", "[Servers]\r\nSMTP=mail.example:587\r\n",
     [](const Settings& f, const Context&) { EXPECT_EQ(f.smtp.security, Security::StartTls); }},
    {"NoSecurityOnPort465IsTls", "[Servers]\r\nSMTP=mail.example:465\r\n",
     [](const Settings& f, const Context&) { EXPECT_EQ(f.smtp.security, Security::Tls); }},
    {"StoredLogin",
     "[Servers]\r\nSMTP=mail.example:465\r\nSMTPSecurity= StartTLS \r\nSMTPUser=me@example\r\n"
     "SMTPTrust=/home/me/ca.pem\r\n",
     [](const Settings& f, const Context&) {
       // The word is accepted with spaces around it and in mixed case, and it wins over port 465,
       // which by itself would give Tls.
       EXPECT_EQ(f.smtp.security, Security::StartTls);  // the file's word, not the port's
       EXPECT_EQ(f.smtp.user, "me@example");
       EXPECT_EQ(f.smtp.trust, "/home/me/ca.pem");
       EXPECT_EQ(f.smtp.passwordCommand, "");
     }},
    {"PasswordCommand", "[Servers]\r\nSMTP=mail.example\r\nPasswordCommand=pass show mail/smtp\r\n",
     [](const Settings& f, const Context&) {
       EXPECT_EQ(f.smtp.passwordCommand, "pass show mail/smtp");
     }},
    // A typing error must not quietly mean a plain connection: it is kept and refused.
    {"UnknownSecurityWordIsKept", "[Servers]\r\nSMTP=mail.example\r\nSMTPSecurity=ssl\r\n",
     [](const Settings& f, const Context&) {
       // An empty optional is different from None: None is a chosen plain session, while empty
       // makes ChosenSecurity throw, so no session type can be taken from it.
       EXPECT_EQ(f.smtp.security, std::nullopt);
       EXPECT_EQ(f.smtp.securityWord, "ssl");
       EXPECT_THROW(ChosenSecurity(f.smtp), SmtpError);
     }},
};

// The row's name becomes the last part of the test name, so names must be unique and made of
// letters and digits as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(SettingsStore, LoadTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Loading is also a write: LocalRoot is set to the program directory each time, which brings the
// file into being on a first run.
TEST_F(SettingsStore, LoadWritesLocalRootAndCreatesTheFile) {
  LoadSettings(env.ctx);
  EXPECT_EQ(value("General", "LocalRoot"), env.ctx.ProgramDir);
  // Not into the program directory.
  struct stat st {};
  EXPECT_NE(::stat(env.dir.file("ZORVIK.INI").c_str(), &st), 0);
}

// Two loads in one environment, so the second has to undo the dimmed icon and the bracketed tip
// left by the first.
TEST_F(SettingsStore, LoadShowsTheEnabledChoiceInTheTray) {
  writeIni("[General]\r\nEnabled=1\r\n");
  LoadSettings(env.ctx);
  EXPECT_FALSE(env.taskIcon.bright);
  EXPECT_EQ(env.taskIcon.tip, "(Zorvik)");
  writeIni("[General]\r\nEnabled=0\r\n");
  LoadSettings(env.ctx);
  EXPECT_TRUE(env.taskIcon.bright);
  EXPECT_EQ(env.taskIcon.tip, "Zorvik");
}

// The chosen servers are the server step's: a load leaves them as they are.
TEST_F(SettingsStore, LoadLeavesTheChosenServersAlone) {
  // The order in the braces is pages, binary, ftp. The saved keys come in the reverse order: FTP,
  // HTTPBinary, HTTPPages.
  settings.gateways = {"p@x", "b@x", "f@x"};
  writeIni("[Servers]\r\nFTP=a\r\nHTTPPages=b\r\n");
  LoadSettings(env.ctx);
  EXPECT_EQ(settings.gateways.pages, "p@x");
  EXPECT_EQ(settings.gateways.ftp, "f@x");
}

TEST_F(SettingsStore, SaveThenLoadRoundTrips) {
  settings.address = "me@home.example";
  settings.smtp.server = ParseServerAddress("smtp.example");
  settings.confirm = 0;
  settings.enabled = -1;
  settings.checkHistory = false;
  settings.queueOnFailure = true;
  settings.queueWhenOff = true;
  settings.neverQueue = false;
  settings.binaryFormat = 2;
  settings.requestCount = 41;
  settings.chunkSize = 120;
  settings.chunks = true;
  settings.gateways = {"", "bin@a", "ftp@b"};  // no page server chosen
  settings.downloadFolder = "~/Received";
  SaveSettings(env.ctx);
  // 1199 marks a save that came to its end; one refused at its first keys leaves 1102.
  EXPECT_EQ(env.ctx.StepMarker, 1199);
  EXPECT_EQ(value("General", "Enabled"), "-1");
  EXPECT_EQ(value("General", "CheckHistory"), "0");
  EXPECT_EQ(value("General", "chkNotEnabled"), "1");
  EXPECT_EQ(value("General", "Chunks"), "1");
  EXPECT_EQ(value("Servers", "FTP"), "ftp@b");
  EXPECT_EQ(value("Servers", "HTTPBinary"), "bin@a");
  // A server that is not chosen is still written, as an empty value.
  EXPECT_EQ(value("Servers", "HTTPPages"), "");

  // A fresh environment on the same settings directory: its Settings start at the defaults, so
  // what is read here can only have come from the file. The gateways are not compared, since a
  // load does not touch them.
  test::FakeEnv again;
  again.ctx.SettingsDir = env.ctx.SettingsDir;
  LoadSettings(again.ctx);
  const Settings& read = again.ctx.settings;
  EXPECT_EQ(read.address, "me@home.example");
  EXPECT_EQ(read.smtp.server.text, "smtp.example");
  EXPECT_EQ(read.confirm, 0);
  EXPECT_EQ(read.enabled, -1);
  EXPECT_FALSE(read.checkHistory);
  EXPECT_TRUE(read.queueWhenOff);
  EXPECT_EQ(read.binaryFormat, 2);
  EXPECT_EQ(read.requestCount, 41);
  EXPECT_EQ(read.chunkSize, 120);
  EXPECT_TRUE(read.chunks);
  EXPECT_EQ(read.downloadFolder, "~/Received");
}

// The keys, in the order the file has always had them.
TEST_F(SettingsStore, SaveWritesTheKeysInTheFilesOrder) {
  settings.address = "me@x";
  settings.smtp.server = ParseServerAddress("smtp.x:587");
  settings.smtp.security = Security::StartTls;
  settings.gateways = {"p@x", "b@x", "f@x"};
  SaveSettings(env.ctx);
  // The whole file is compared, so a key added, dropped or moved by SaveSettings fails here.
  // DownloadFolder and PasswordCommand are absent because they are empty and the file does not
  // have them yet.
  EXPECT_EQ(ini(),
            "[General]\r\nEmail=me@x\r\nConfirm=2\r\nprefBinaryFormat=1\r\nEnabled=0\r\n"
            "CheckHistory=1\r\nchkOnFailure=1\r\nchkNotEnabled=0\r\nchkNever=0\r\nchkSendByItself="
            "1\r\nchkNotifications=1\r\n"
            "RequestCount=0\r\nChunkSize=60\r\nChunks=0\r\n"
            "[Servers]\r\nSMTP=smtp.x:587\r\nSMTPSecurity=starttls\r\nSMTPUser=\r\nSMTPTrust=\r\n"
            "FTP=f@x\r\nHTTPBinary=b@x\r\nHTTPPages=p@x\r\n");
}

// After the other keys of [General] that OK writes; a file gains it only once it is set, and
// keeps it when it is cleared.
TEST_F(SettingsStore, SaveWritesTheDownloadFolderAfterChunksWhenItIsSet) {
  settings.downloadFolder = "~/Mail files";
  SaveSettings(env.ctx);
  // The neighbouring keys are part of the search text, which pins the position as well as the
  // value.
  EXPECT_NE(ini().find("Chunks=0\r\nDownloadFolder=~/Mail files\r\n[Servers]"), std::string::npos)
      << ini();
  // Clears the object so that the folder found after the load must come from the file.
  settings = Settings{};
  LoadSettings(env.ctx);
  EXPECT_EQ(settings.downloadFolder, "~/Mail files");
  settings.downloadFolder.clear();
  SaveSettings(env.ctx);
  // The key is in the file by now, so the empty value is written over it. Leaving the key out of
  // the save would let the old folder come back at the next load.
  EXPECT_NE(ini().find("Chunks=0\r\nDownloadFolder=\r\n"), std::string::npos) << ini();
}

// The tool's read of the one key it needs: what LoadSettings reads, nothing else changed.
TEST_F(SettingsStore, DownloadFolderAloneIsReadAsTheWholeReadReadsIt) {
  const std::string file = "[General]\r\nEmail=me@x\r\nDownloadFolder= /data/in \r\n";
  writeIni(file);
  scramble();
  // A copy, unlike the fixture's reference, so it keeps the values from before the read.
  const Settings before = settings;
  ReadDownloadFolder(env.ctx);
  EXPECT_EQ(settings.downloadFolder, "/data/in");
  EXPECT_EQ(settings.address, before.address);
  EXPECT_EQ(ini(), file);
  // The file's Email differs from the scrambled address, and a full load would log that change;
  // reading the one key logs nothing.
  EXPECT_TRUE(env.logLines().empty());
  LoadSettings(env.ctx);
  EXPECT_EQ(settings.downloadFolder, "/data/in");
}

// After the login's keys; a file gains it only once it is set, and keeps it when it is cleared.
TEST_F(SettingsStore, SaveWritesThePasswordCommandAfterTheLoginWhenItIsSet) {
  settings.smtp.server = ParseServerAddress("smtp.x:587");
  settings.smtp.security = Security::StartTls;
  settings.smtp.user = "me";
  settings.smtp.passwordCommand = "pass show mail/smtp";
  settings.gateways = {"p@x", "b@x", "f@x"};
  SaveSettings(env.ctx);
  const std::string servers =
      "[Servers]\r\nSMTP=smtp.x:587\r\nSMTPSecurity=starttls\r\nSMTPUser=me\r\nSMTPTrust=\r\n"
      "PasswordCommand=pass show mail/smtp\r\nFTP=f@x\r\nHTTPBinary=b@x\r\nHTTPPages=p@x\r\n";
  EXPECT_NE(ini().find(servers), std::string::npos) << ini();

  settings = Settings{};
  LoadSettings(env.ctx);
  EXPECT_EQ(settings.smtp.passwordCommand, "pass show mail/smtp");
  settings.smtp.passwordCommand.clear();
  SaveSettings(env.ctx);
  // As with the download folder, an empty value must replace the old command, or the command would
  // return at the next load.
  EXPECT_NE(ini().find("SMTPTrust=\r\nPasswordCommand=\r\nFTP="), std::string::npos) << ini();
}

TEST_F(SettingsStore, SaveWritesTheLoginAndNoPassword) {
  settings.smtp.server = ParseServerAddress("mail.example:2525");
  settings.smtp.security = Security::Tls;
  settings.smtp.user = "me@example";
  settings.smtp.trust = "sha256:" + std::string(64, 'b');
  SaveSettings(env.ctx);
  EXPECT_EQ(value("Servers", "SMTPSecurity"), "tls");
  EXPECT_EQ(value("Servers", "SMTPUser"), "me@example");
  EXPECT_EQ(value("Servers", "SMTPTrust"), "sha256:" + std::string(64, 'b'));
  // Without its first letter the word matches in either case. It would also match the
  // PasswordCommand key, so this holds only while no command is set.
  EXPECT_EQ(ini().find("assword"), std::string::npos);

  settings = Settings{};
  LoadSettings(env.ctx);
  EXPECT_EQ(settings.smtp.security, Security::Tls);
  EXPECT_EQ(settings.smtp.user, "me@example");
  EXPECT_EQ(settings.smtp.trust, "sha256:" + std::string(64, 'b'));
}

TEST_F(SettingsStore, SaveWithNoSecurityChosenLeavesItsKeyAsItIs) {
  // One file has a word that is not known, the other has no key at all; after loading, the first
  // gives an empty security and the second None.
  for (const char* file : {"[Servers]\r\nSMTPSecurity=ssl\r\n", "[Servers]\r\nSMTP=x\r\n"}) {
    writeIni(file);
    LoadSettings(env.ctx);
    // Needed for the second file, whose load has just chosen None; a save with None chosen is not
    // the case under test.
    settings.smtp.security.reset();
    // "ssl" for the first file and "<missing>" for the second, so the test covers both keeping a
    // word and not adding a key.
    const std::string before = value("Servers", "SMTPSecurity");
    SaveSettings(env.ctx);
    EXPECT_EQ(value("Servers", "SMTPSecurity"), before) << file;
  }
}

TEST_F(SettingsStore, PasswordKeyIsTheUserAtTheHost) {
  // Spaces around both parts are dropped, the host is put in small letters and the port is left
  // out. A change of port or of the host's capitals therefore still finds the same stored
  // password.
  EXPECT_EQ(SmtpPasswordKey(" me@example.net ", ParseServerAddress(" SMTP.Example.NET:587 ")),
            "me@example.net@smtp.example.net");
  // An IPv6 host enters the key without its brackets.
  EXPECT_EQ(SmtpPasswordKey("me", ParseServerAddress("[::1]:2525")), "me@::1");
  // Without a host there is no key to build: an empty address throws instead of giving "me@".
  EXPECT_THROW(SmtpPasswordKey("me", ParseServerAddress("")), SmtpError);
  EXPECT_THROW(SmtpPasswordKey("me", ServerAddress{}), SmtpError);
}

// The security follows the port it last followed: typed a character at a time, a half-typed
// port says nothing yet; a choice that is no port's default stays.
TEST_F(SettingsStore, SecurityFollowsThePortUntilAnotherIsChosen) {
  MailAccount account;
  FollowServer(account, "mail.example.net");
  EXPECT_EQ(account.security, std::nullopt);  // none chosen: nothing to follow
  // None is the default for an address without a port, so from here the security counts as
  // following the port.
  account.security = Security::None;
  for (const char* typed :
       {"mail.example.net:", "mail.example.net:5", "mail.example.net:58", "mail.example.net:587"})
    FollowServer(account, typed);
  // None was still the default last followed, so port 587 moves it on to StartTls; the half-typed
  // 5 and 58 have not broken the link.
  EXPECT_EQ(account.security, Security::StartTls);
  FollowServer(account, "mail.example.net:465");
  EXPECT_EQ(account.security, Security::Tls);
  FollowServer(account, "bad host:587");
  // The text ends in :587, but an address that cannot be read changes nothing, so the Tls from
  // port 465 stays.
  EXPECT_EQ(account.security, Security::Tls);
  EXPECT_FALSE(account.server.named());
  EXPECT_NE(account.server.problem.find("is not a host name"), std::string::npos);
  FollowServer(account, "mail.example.net");
  // Tls is still the default of the last port followed, 465, because the bad address did not
  // replace it. Taking the port away therefore leads back to None.
  EXPECT_EQ(account.security, Security::None);
  account.security = Security::Tls;
  FollowServer(account, "mail.example.net:587");
  // Tls was set by hand while the address had no port, whose default is None. It no longer
  // matches, so it counts as a choice and port 587 does not change it to StartTls.
  EXPECT_EQ(account.security, Security::Tls);
}

// The keyring's key is the same whatever the C library's case fold: a Turkish one would turn
// the host's capital I into a dotless small one.
TEST_F(SettingsStore, PasswordKeyIsTheSameUnderATurkishLocale) {
  const test::ScopedCtypeLocale turkish(test::kTurkishLocale);
  if (!turkish.ok()) GTEST_SKIP() << test::kTurkishLocale << " is not there";
  EXPECT_EQ(SmtpPasswordKey("me", ParseServerAddress("MAIL.EXAMPLE.ORG")), "me@mail.example.org");
}

TEST_F(SettingsStore, SaveKeepsKeysItDoesNotOwn) {
  writeIni("[General]\r\nTipNumber=6\r\nNewsLetterRequest=3\r\nOther=kept\r\n");
  // Nothing was loaded, so tipNumber is 0 in memory while the file has 6. The file keeps 6 because
  // SaveSettings does not write the tip and newsletter keys; SaveTipState and SaveNewsLetterState
  // do.
  SaveSettings(env.ctx);
  EXPECT_EQ(value("General", "TipNumber"), "6");
  EXPECT_EQ(value("General", "NewsLetterRequest"), "3");
  EXPECT_EQ(value("General", "Other"), "kept");
}

// ZORVIK.INI as a directory: no write can replace it.
class RefusedWrite : public SettingsStore {
 protected:
  // mkdir makes one level only, so it also relies on the environment having created the config
  // directory.
  void SetUp() override { ASSERT_EQ(::mkdir(env.ctx.settingsFile().c_str(), 0700), 0); }
};

// Shows the order inside a load: most values first, then the write of LocalRoot, then the
// newsletter state. A refused write leaves the settings partly read, with newsLetterRequest still
// at its old value.
TEST_F(RefusedWrite, LoadStopsAtLocalRoot) {
  scramble();
  settings.newsLetterRequest = 3;
  try {
    LoadSettings(env.ctx);
    FAIL() << "no error";
  } catch (const ini::IniWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + env.ctx.settingsFile());
  }
  EXPECT_EQ(env.ctx.StepMarker, 1012);
  EXPECT_EQ(settings.newsLetterRequest, 3);  // not read
  EXPECT_EQ(settings.tipNumber, 0);          // read before the write
  EXPECT_EQ(settings.confirm, 2);
}

TEST_F(RefusedWrite, ReadAloneGoesOnToTheEnd) {
  scramble();
  ReadSettings(env.ctx);
  EXPECT_EQ(env.ctx.StepMarker, 1013);
  // The read without a write has nothing to stop it, so it gets as far as the newsletter state and
  // replaces the scrambled 3 with the default.
  EXPECT_EQ(settings.newsLetterRequest, 0);
}

TEST_F(RefusedWrite, SaveStopsAtTheFirstKey) {
  EXPECT_THROW(SaveSettings(env.ctx), ini::IniWriteError);
  EXPECT_EQ(env.ctx.StepMarker, 1102);
}

// Neither function swallows a failed write; callers have to handle IniWriteError.
TEST_F(RefusedWrite, TipAndNewsLetterStateRaiseTheError) {
  EXPECT_THROW(SaveTipState(env.ctx), ini::IniWriteError);
  EXPECT_THROW(SaveNewsLetterState(env.ctx), ini::IniWriteError);
}

TEST_F(SettingsStore, SaveStopsAtAValueTheFileCannotHold) {
  settings.address = "me@home.example";
  // Written as it stands, the line break would end the SMTP value and start a second [General]
  // section.
  settings.smtp.server = ParseServerAddress("smtp.example\r\n[General]");
  EXPECT_THROW(SaveSettings(env.ctx), ini::IniWriteError);
  // The same marker as when the very first key is refused, although Email has been written by now:
  // 1102 does not tell the two keys apart.
  EXPECT_EQ(env.ctx.StepMarker, 1102);
  // A failed save is not rolled back. Email is written before SMTP and stays, while Confirm comes
  // after SMTP and is never reached, even though it stands ahead of SMTP in the file.
  EXPECT_EQ(value("General", "Email"), "me@home.example");
  EXPECT_EQ(value("Servers", "SMTP"), "<missing>");
  EXPECT_EQ(value("General", "Confirm"), "<missing>");
}

TEST_F(SettingsStore, TipStateWritesBothKeys) {
  settings.tipNumber = 17;
  settings.tipEnabled = false;
  SaveTipState(env.ctx);
  EXPECT_EQ(value("General", "TipNumber"), "17");
  EXPECT_EQ(value("General", "TipEnabled"), "0");
  settings.tipEnabled = true;
  SaveTipState(env.ctx);
  EXPECT_EQ(value("General", "TipEnabled"), "1");
}

TEST_F(SettingsStore, NewsLetterStateWritesOnlyItsKey) {
  settings.newsLetterRequest = 2;
  // The address and tip number also have values in memory, but this save must not bring their keys
  // into a file that lacks them.
  SaveNewsLetterState(env.ctx);
  EXPECT_EQ(value("General", "NewsLetterRequest"), "2");
  EXPECT_EQ(value("General", "Email"), "<missing>");
  EXPECT_EQ(value("General", "TipNumber"), "<missing>");
}

TEST_F(SettingsStore, TrayIconFollowsTheEnabledChoice) {
  struct Row {
    int index;
    bool notEnabled;
  };
  // Index -1, nothing selected, shows the same bright icon as yes; index 1 alone dims it.
  for (const Row r : {Row{0, false}, Row{1, true}, Row{-1, false}}) {
    settings.enabled = r.index;
    // Sets NotEnabled in the context along with the icon and its tip, so code that changes
    // settings.enabled must call this to keep the three in step.
    RefreshTrayIcon(env.ctx);
    EXPECT_EQ(env.ctx.NotEnabled, r.notEnabled) << r.index;
    EXPECT_EQ(env.taskIcon.bright, !r.notEnabled) << r.index;
    EXPECT_EQ(env.taskIcon.tip, r.notEnabled ? "(Zorvik)" : "Zorvik") << r.index;
  }
}

TEST_F(SettingsStore, LoadLogsTheFieldsItChanges) {
  writeIni("[General]\r\nEmail=me@home.example\r\n[Servers]\r\nSMTP=smtp.example\r\n");
  LoadSettings(env.ctx);
  const auto lines = env.logLines();
  // Both fields start empty, so each of the two texts is a change and gives one line, the address
  // first. The LocalRoot write is not logged.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Email: me@home.example");
  EXPECT_EQ(lines[1], "SMTP: smtp.example");
  LoadSettings(env.ctx);  // same texts: no change, no line
  EXPECT_EQ(env.logLines().size(), 2u);
}

}  // namespace
}  // namespace zorvik
