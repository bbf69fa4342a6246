// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "core/settings.h"

namespace zorvik {

struct Context;

// The settings store: ctx.settings read from the settings file ctx.settingsFile() (ZORVIK.INI
// in ctx.SettingsDir) and written back, key by key in the file's order. Every routine opens
// and closes the file itself. A refused write throws ini::IniWriteError ("Unable to write to
// <file>") at that key, so the keys after it are not written. No password is ever among them:
// a command gives it, or the secret store keeps it (SmtpPasswordKey).

// Reads the keys of My Details, General, Queued Requests and Preferences, and the counters,
// into ctx.settings, writes ProgramDir to General/LocalRoot, and shows the Enabled choice in
// the tray. The chosen servers are the server step's (compose/servers.h). Step markers 1001 to
// 1013; a refused LocalRoot write leaves what was read before it in ctx.settings.
void LoadSettings(Context& ctx);

// LoadSettings without the LocalRoot write: the file is left exactly as it is (not even
// created), for a tool that works beside the tray program.
void ReadSettings(Context& ctx);

// DownloadFolder alone, read as LoadSettings reads it: for a command that needs no other
// setting and writes no log.
void ReadDownloadFolder(Context& ctx);

// Writes ctx.settings back, the chosen servers included. Step markers 1101 to 1199.
void SaveSettings(Context& ctx);

// Writes TipNumber and TipEnabled.
void SaveTipState(Context& ctx);

// Writes NewsLetterRequest alone.
void SaveNewsLetterState(Context& ctx);

// NotEnabled from settings.enabled ("No" chosen), shown as the dim or bright icon and tool tip.
void RefreshTrayIcon(Context& ctx);

// A choice of count items keeps an index within its range: past the last chooses the last,
// below -1 is -1 (nothing chosen).
int ChoiceInRange(int index, int count);

// Splitting binary files needs a chunk size above 0.
inline bool ChunkSizeLegal(const Settings& s) { return !s.chunks || s.chunkSize > 0; }
inline constexpr const char* kChunkSizeNotLegal = "The Chunksize is not legal";

// The fields the user types, each change written to the debug log ("Email: ", "SMTP: " and
// the whole new text); the same text again changes nothing and logs nothing.
void SetReplyAddress(Context& ctx, const std::string& text);
void SetSmtpServer(Context& ctx, const std::string& text);

// The account's server becomes text, parsed once. When it names a port, the security goes
// along to that port's default if it was the default of the port followed last, so a server
// typed as host:587 or host:465 needs no second choice; a half-typed one changes nothing yet.
void FollowServer(MailAccount& account, const std::string& text);

// The security the account asks for: the chosen one, else the default of its server's port
// (25 for a server that names none). Throws SmtpError for the file's word that names none.
Security ChosenSecurity(const MailAccount& account);

// Where the SMTP password is kept in the secret store: this service, and the key
// "USER@host" (the user without the blanks around it, the host in lower case, no port).
inline constexpr const char* kKeyringService = "Zorvik";
// Throws SmtpError (the server's problem) for a server that names no host.
std::string SmtpPasswordKey(const std::string& user, const ServerAddress& server);

}  // namespace zorvik
