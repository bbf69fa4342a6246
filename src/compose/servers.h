// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "compose/serverdir.h"
#include "core/settings.h"

namespace zorvik {

struct Context;
namespace ini {
class IniFile;
}

enum class ServerRole { Pages, Binary, Ftp };

// Start-up choice of the selected server of each role (FTP, binary, pages), with the one-time
// suggestion step of ProgramDir + "Suggest.Ini". Sets the start-up step markers 90915 to
// 90920 on the way. The caller logs "Loaded Server File" and owns the 90999 clean-up.
// A suggestion that is not an item of its role list, or is a placeholder
// (IsPlaceholderAddress), is not offered. Each role's choice goes into chosen as it is made:
// the stored server when its list holds it, else the suggested one, else the first that is no
// placeholder (empty when there is none). True when a suggestion was accepted; all three were
// then stored.
// Throws ini::IniWriteError when Suggest.Ini or the settings file cannot be written; the tray
// icon is active again either way.
bool SelectRoleServers(Context& ctx, const ServerLists& lists, ServerSelection& chosen);

// The same choice as it comes out once the suggestion has been used: the settings file's
// server, else the suggested one, else the first of the list, placeholders passed over as
// above; no question, the tray icon left
// alone, nothing written (Suggest.Ini keeps its mark as it is). For a tool working beside the
// tray program. The same markers, without those of the question and of the writes.
void SelectRoleServersWithoutAsking(Context& ctx, const ServerLists& lists,
                                    ServerSelection& chosen);

// The settings file's keys of the chosen servers, [Servers] FTP, HTTPBinary and HTTPPages in
// this order (each write may throw ini::IniWriteError).
void WriteGatewayKeys(ini::IniFile& settings, const ServerSelection& gateways);

// The start-up question for one role; sets and logs marker 93900 first. Returns the server to
// select: suggested when the user answers Yes (and accepted is then set), else current.
std::string AskServerSuggestion(Context& ctx, const std::string& current,
                                const std::string& suggested, const std::string& roleLabel,
                                bool& accepted);

// The short part of an Info value: the text before its first back-quote and
// " <click for more info>", or the whole text when it has none.
std::string InfoLabelText(const std::string& info);

// The info label beside each role's list on the Servers page.
struct ServerInfoLabels {
  std::string pages, binary, ftp;
};
// Logs "UDSI" and gives the three info labels of the chosen servers.
ServerInfoLabels ServerInfo(Context& ctx, const ServerSelection& servers);

// The text of the expanded description of a server.
std::string ExpandedServerInfo(const Context& ctx, const std::string& server);

// The click on an info label: the expanded description of the role's chosen server in a
// plain message box.
void ShowExpandedServerInfo(Context& ctx, const std::string& server);

}  // namespace zorvik
