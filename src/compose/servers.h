// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "core/controls.h"

namespace zorvik {

struct Context;

// The Servers page: one role list and one info label per role.
struct ServersPage {
  ListControl pagesServers;
  ListControl binaryServers;
  ListControl ftpServers;
  LabelControl pagesServerInfo;
  LabelControl binaryServerInfo;
  LabelControl ftpServerInfo;
};

enum class ServerRole { Pages, Binary, Ftp };

// Start-up choice of the selected server of each role (FTP, binary, pages), with the one-time
// suggestion step of ProgramDir + "Suggest.Ini". Sets the start-up step markers 90915 to
// 90920 on the way. The caller logs "Loaded Server File" and owns the 90999 clean-up.
// A suggestion that is not an item of its role list is not offered.
// Throws ini::IniWriteError when Suggest.Ini or the settings file cannot be written; the tray
// icon is active again either way.
void SelectRoleServers(Context& ctx, ListControl& pages, ListControl& binary, ListControl& ftp);

// The same choice as it comes out once the suggestion has been used: the settings file's
// server, else the suggested one, else the first of the list; no question, the tray icon left
// alone, nothing written (Suggest.Ini keeps its mark as it is). For a tool working beside the
// tray program. The same markers, without those of the question and of the writes.
void SelectRoleServersWithoutAsking(Context& ctx, ListControl& pages, ListControl& binary,
                                    ListControl& ftp);

// The start-up question for one role; sets and logs marker 93900 first. Returns the server to
// select: suggested when the user answers Yes (and SuggestionAccepted is then set), else current.
std::string AskServerSuggestion(Context& ctx, const std::string& current,
                                const std::string& suggested, const std::string& roleLabel);

// The short part of an Info value: the text before its first back-quote and
// " <click for more info>", or the whole text when it has none.
std::string InfoLabelText(const std::string& info);

// Logs "UDSI" and fills the three info labels from the selected servers.
void RefreshServerInfo(Context& ctx, ServersPage& page);

// The text of the expanded description of a server.
std::string ExpandedServerInfo(const Context& ctx, const std::string& server);

// The click on an info label: the expanded description of the role's selected server in a
// plain message box.
void ShowExpandedServerInfo(Context& ctx, const ServersPage& page, ServerRole role);

}  // namespace zorvik
