// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include <optional>

#include "compose/servers.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "diag/markers.h"
#include "ini/profile.h"
#include "mail/smtp.h"
#include "platform/application.h"
#include "platform/windows.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

// The words of a security key, in the order of Security.
constexpr const char* kSecurityWords[] = {"none", "starttls", "tls"};

// Where an account's fields are kept in the file.
struct AccountKeys {
  const char* section;
  const char* server;
  const char* security;
  const char* user;
  const char* trust;
  const char* passwordCommand;
};
// The initialisers go by position and share one type, so reordering the members of AccountKeys
// would still compile but swap the keys in the file.
constexpr AccountKeys kSmtpKeys{"Servers",  "SMTP",      "SMTPSecurity",
                                "SMTPUser", "SMTPTrust", "PasswordCommand"};

constexpr const char* kDownloadFolderKey = "DownloadFolder";  // in [General]

int PortOf(const ServerAddress& server) { return server.named() ? server.port : 25; }

// The account's fields after its server, which its own setter has read. A missing security
// is the port's default, so a file from before keeps its plain session on port 25.
void ReadAccount(const ini::IniFile& ini, const AccountKeys& keys, MailAccount& account) {
  const std::string word = ini.ReadString(keys.section, keys.security, "");
  account.securityWord.clear();
  try {
    account.security = ParseSmtpSecurity(word).value_or(DefaultSecurity(PortOf(account.server)));
  } catch (const SmtpError&) {
    // The refused word is kept instead of being replaced by a default. ChosenSecurity can then
    // raise the error when the security is needed, and WriteAccount, finding no security, leaves
    // the file's word alone.
    account.security.reset();
    account.securityWord = word;
  }
  account.user = ini.ReadString(keys.section, keys.user, "");
  account.trust = ini.ReadString(keys.section, keys.trust, "");
  account.passwordCommand = ini.ReadString(keys.section, keys.passwordCommand, "");
}

void WriteAccount(ini::IniFile& ini, const AccountKeys& keys, const MailAccount& account) {
  // The server goes out as the text that was typed, not rebuilt from its parsed parts.
  ini.WriteString(keys.section, keys.server, account.server.text);
  // None chosen: the key stays as it is (missing, or a word to be mended).
  if (account.security)
    ini.WriteString(keys.section, keys.security,
                    kSecurityWords[static_cast<int>(*account.security)]);
  ini.WriteString(keys.section, keys.user, account.user);
  ini.WriteString(keys.section, keys.trust, account.trust);
  // Few use it: a file gains the key only when it is set. No value holds a line break, so the
  // break as the default tells a missing key.
  if (!account.passwordCommand.empty() ||
      ini.ReadString(keys.section, keys.passwordCommand, "\n") != "\n")
    ini.WriteString(keys.section, keys.passwordCommand, account.passwordCommand);
}

constexpr const char* kMailboxSection = "Mailbox";

// The text keys of [Mailbox], in the file's order, with their fields.
struct MailboxKey {
  const char* key;
  std::string MailboxSettings::*field;
};
// ReadMailbox and WriteMailbox both walk this table through the member pointers, so a further text
// key needs only one row here to be read and saved.
constexpr MailboxKey kMailboxKeys[] = {
    {"Server", &MailboxSettings::server},
    {"Protocol", &MailboxSettings::protocol},
    {"Security", &MailboxSettings::security},
    {"User", &MailboxSettings::user},
    {"Trust", &MailboxSettings::trust},
    {"Folder", &MailboxSettings::folder},
    {"PasswordCommand", &MailboxSettings::passwordCommand},
};
constexpr const char* kMailboxCheck = "Check";
constexpr const char* kMailboxFrom = "From";
constexpr int kDefaultCheckMinutes = 5;

void ReadMailbox(const ini::IniFile& ini, MailboxSettings& m) {
  for (const MailboxKey& k : kMailboxKeys) m.*k.field = ini.ReadString(kMailboxSection, k.key, "");
  m.check = ini.ReadInteger(kMailboxSection, kMailboxCheck, kDefaultCheckMinutes);
  // Zero or a negative interval counts as unset and becomes 5, the same as a missing key.
  if (m.check < 1) m.check = kDefaultCheckMinutes;
  m.from = ini.ReadString(kMailboxSection, kMailboxFrom, "");
}

// A file that never had a mailbox keeps its form: a key is written only when it says
// something the file does not already say.
void WriteMailbox(ini::IniFile& ini, const MailboxSettings& m) {
  // A missing key reads as empty, so an empty field adds no key, while clearing a field the file
  // holds does write the empty value.
  const auto text = [&ini](const char* key, const std::string& value) {
    if (ini.ReadString(kMailboxSection, key, "") != value)
      ini.WriteString(kMailboxSection, key, value);
  };
  for (const MailboxKey& k : kMailboxKeys) text(k.key, m.*k.field);
  // With no Check key and m.check at 5, both sides are 5 and nothing is written. A file with
  // Check=0 was read as 5, so 0 differs from 5 and the key is corrected on saving.
  if (ini.ReadInteger(kMailboxSection, kMailboxCheck, kDefaultCheckMinutes) != m.check)
    ini.WriteInteger(kMailboxSection, kMailboxCheck, m.check);
  text(kMailboxFrom, m.from);
}

// Common body of LoadSettings and ReadSettings. StepMarker moves on after each group, so when a
// step throws it still names the last group that was finished.
void ReadSettingsFile(Context& ctx, bool recordProgramDir) {
  Settings& s = ctx.settings;
  ctx.StepMarker = marker::kReadBegin;
  auto ini = ini::IniFile::ReadingOnce(ctx.settingsFile());
  ctx.StepMarker = marker::kReadOpen;
  SetReplyAddress(ctx, ini.ReadString("General", "Email", ""));
  SetSmtpServer(ctx, ini.ReadString(kSmtpKeys.section, kSmtpKeys.server, ""));
  // This has to follow SetSmtpServer: a missing security word takes the default of the port in
  // account.server. It also overrides whatever security FollowServer derived from the new server,
  // so the file's own word wins.
  ReadAccount(ini, kSmtpKeys, s.smtp);
  ctx.StepMarker = marker::kReadAccount;
  // Three choices leave the range -1 to 2: a stored 7 becomes 2, a stored -5 becomes -1, and a
  // missing key gives 2.
  s.confirm = ChoiceInRange(ini.ReadInteger("General", "Confirm", 2), 3);
  s.binaryFormat = ini.ReadInteger("General", "prefBinaryFormat", 1);
  if (s.binaryFormat < 0) s.binaryFormat = 1;
  s.requestCount = ini.ReadInteger("General", "RequestCount", 0);
  s.chunkSize = ini.ReadInteger("General", "ChunkSize", 60);
  s.chunks = ini.ReadBool("General", "Chunks", false);
  s.downloadFolder = ini.ReadString("General", kDownloadFolderKey, "");
  s.desktopNotifications = ini.ReadBool("General", "chkNotifications", true);
  ctx.StepMarker = marker::kReadChoices;
  int enabled = ini.ReadInteger("General", "Enabled", 0);
  // Too large a value must become 0 before the clamp below. ChoiceInRange alone would turn a
  // stored 7 into 1, which RefreshTrayIcon takes as not enabled.
  if (enabled > 1) enabled = 0;
  s.enabled = ChoiceInRange(enabled, 2);
  // Needs s.enabled in its final form, since NotEnabled and the icon are both derived from it.
  RefreshTrayIcon(ctx);
  ctx.StepMarker = marker::kReadEnabled;
  s.checkHistory = ini.ReadBool("General", "CheckHistory", true);
  s.queueWhenOff = ini.ReadBool("General", "chkNotEnabled", false);
  s.queueOnFailure = ini.ReadBool("General", "chkOnFailure", true);
  s.neverQueue = ini.ReadBool("General", "chkNever", false);
  s.sendQueueByItself = ini.ReadBool("General", "chkSendByItself", true);
  ctx.StepMarker = marker::kReadSwitches;
  s.tipNumber = ini.ReadInteger("General", "TipNumber", 0);
  s.tipEnabled = ini.ReadBool("General", "TipEnabled", true);
  ctx.StepMarker = marker::kReadTips;
  if (recordProgramDir) ini.WriteString("General", "LocalRoot", ctx.ProgramDir);
  s.newsLetterRequest = ini.ReadInteger("General", "NewsLetterRequest", 0);
  ReadMailbox(ini, s.mailbox);
  ctx.StepMarker = marker::kReadDone;
  // The windows port is optional, so a run without it skips this. It is told last, when the
  // settings read here are all in place.
  if (ctx.ports.windows) ctx.ports.windows->mainStateChanged();
}

}  // namespace

// A count of 0 turns every index into -1: index 0 is first lowered to 0 - 1, and the second test
// leaves that as it is.
int ChoiceInRange(int index, int count) {
  if (index >= count) index = count - 1;
  if (index < -1) index = -1;
  return index;
}

void SetReplyAddress(Context& ctx, const std::string& text) {
  if (ctx.settings.address == text) return;
  ctx.settings.address = text;
  WriteDebugLog(ctx, "Email: " + text);
}

void SetSmtpServer(Context& ctx, const std::string& text) {
  MailAccount& account = ctx.settings.smtp;
  if (account.server.text == text) return;
  account.server.text = text;
  WriteDebugLog(ctx, "SMTP: " + text);
  FollowServer(account, text);
}

void FollowServer(MailAccount& account, const std::string& text) {
  account.server = ParseServerAddress(text);
  if (!account.server.named()) return;  // half typed: the port it will have is not known yet
  // An empty security equals no default, so a refused word from the file is not replaced here.
  // With port 25 followed and its default chosen, typing host:465 switches to the default of 465;
  // any other choice stays.
  if (account.security == DefaultSecurity(account.followedPort))
    account.security = DefaultSecurity(account.server.port);
  // Recorded even when the security was kept, so the next change is compared with the port just
  // left. A text that names no port returns earlier and leaves this value standing.
  account.followedPort = account.server.port;
}

Security ChosenSecurity(const MailAccount& account) {
  // A set security wins even while securityWord still holds a refused word, so choosing one is
  // enough to mend the account.
  if (account.security) return *account.security;
  // The word is refused again here, with its reason.
  if (!account.securityWord.empty()) (void)ParseSmtpSecurity(account.securityWord);
  return DefaultSecurity(PortOf(account.server));
}

std::string SmtpPasswordKey(const std::string& user, const ServerAddress& server) {
  const std::string host = LowerCase(EndpointOf(server).host);
  return Trim(user) + "@" + host;
}

void ReadDownloadFolder(Context& ctx) {
  ctx.settings.downloadFolder =
      ini::IniFile(ctx.settingsFile()).ReadString("General", kDownloadFolderKey, "");
}

void LoadSettings(Context& ctx) { ReadSettingsFile(ctx, true); }

void ReadSettings(Context& ctx) { ReadSettingsFile(ctx, false); }

// TipNumber, TipEnabled and NewsLetterRequest are left out because SaveTipState and
// SaveNewsLetterState write them; LocalRoot is written by LoadSettings.
void SaveSettings(Context& ctx) {
  const Settings& s = ctx.settings;
  ctx.StepMarker = marker::kWriteBegin;
  ini::IniFile ini(ctx.settingsFile());
  ctx.StepMarker = marker::kWriteOpen;
  ini.WriteString("General", "Email", s.address);
  WriteAccount(ini, kSmtpKeys, s.smtp);
  ctx.StepMarker = marker::kWriteAccount;
  ini.WriteInteger("General", "Confirm", s.confirm);
  ini.WriteInteger("General", "prefBinaryFormat", s.binaryFormat);
  ctx.StepMarker = marker::kWriteChoices;
  ini.WriteInteger("General", "Enabled", s.enabled);
  ctx.StepMarker = marker::kWriteEnabled;
  ini.WriteBool("General", "CheckHistory", s.checkHistory);
  ini.WriteBool("General", "chkOnFailure", s.queueOnFailure);
  ini.WriteBool("General", "chkNotEnabled", s.queueWhenOff);
  ini.WriteBool("General", "chkNever", s.neverQueue);
  ini.WriteBool("General", "chkSendByItself", s.sendQueueByItself);
  ini.WriteBool("General", "chkNotifications", s.desktopNotifications);
  ini.WriteInteger("General", "RequestCount", s.requestCount);
  ini.WriteInteger("General", "ChunkSize", s.chunkSize);
  ini.WriteBool("General", "Chunks", s.chunks);
  // As PasswordCommand: a file gains the key only once it is set, and keeps it when cleared.
  if (!s.downloadFolder.empty() || ini.ReadString("General", kDownloadFolderKey, "\n") != "\n")
    ini.WriteString("General", kDownloadFolderKey, s.downloadFolder);
  ctx.StepMarker = marker::kWriteSwitches;
  // ReadSettingsFile does not fill s.gateways, so the server step must have loaded them before a
  // save; they are written as they stand in memory.
  WriteGatewayKeys(ini, s.gateways);
  WriteMailbox(ini, s.mailbox);
  ctx.StepMarker = marker::kWriteDone;
}

// Opens the file for these two keys alone, so other settings changed in memory but not yet saved
// stay out of it.
void SaveTipState(Context& ctx) {
  ini::IniFile ini(ctx.settingsFile());
  ini.WriteInteger("General", "TipNumber", ctx.settings.tipNumber);
  ini.WriteBool("General", "TipEnabled", ctx.settings.tipEnabled);
}

// SenderWindowOf passes this to the request sender as a callback, so it too writes its one key
// without saving the other settings.
void SaveNewsLetterState(Context& ctx) {
  ini::IniFile ini(ctx.settingsFile());
  ini.WriteInteger("General", "NewsLetterRequest", ctx.settings.newsLetterRequest);
}

void RefreshTrayIcon(Context& ctx) {
  // Only 1 means off: both 0 and -1 (nothing chosen) leave the program enabled. The flag is set
  // before the icon is looked up, so it is right even when there is no tray icon.
  ctx.NotEnabled = ctx.settings.enabled == 1;
  if (TaskIcon* tray = ctx.ports.taskIcon) {
    tray->setBright(!ctx.NotEnabled);
    tray->setToolTip(ctx.NotEnabled ? "(Zorvik)" : "Zorvik");
  }
}

}  // namespace zorvik
