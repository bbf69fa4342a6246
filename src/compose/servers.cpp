// SPDX-License-Identifier: MIT
#include "compose/servers.h"

#include <algorithm>

#include "compose/hicombo.h"
#include "compose/serverdir.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "diag/markers.h"
#include "diag/messager.h"
#include "ini/profile.h"
#include "platform/application.h"
#include "text/fileutil.h"
#include "text/replace.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

// Chooses the server for each role and builds the texts that describe the chosen ones. Both
// selection calls go through ChooseRoleServers, which runs ChooseRole for FTP, binary and pages in
// that order, with one accepted flag shared by all three. The settings file is written only after
// every role is chosen, and only when a suggestion was accepted. Along the way ctx.StepMarker is
// set before it is logged, so it tells how far the choice got. The info texts are read from the
// server directory on each call.
void Mark(Context& ctx, long long marker) {
  ctx.StepMarker = marker;
  LogStepMarker(ctx);
}

// Step markers of one role; 0 where that role sets none.
struct RoleSteps {
  // Names the value both in Suggest.Ini and in the settings file, under [Servers] in each.
  const char* key;
  const char* label;
  // Only beforeSuggested and afterCurrent are tested for 0; the other four are marked
  // unconditionally, so each role must give them a real marker.
  long long beforeSuggested, afterSuggested, afterCurrent, afterAsk, afterSelect, afterFirst;
};

bool Listed(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// The first server of the list that is no placeholder; -1 when there is none.
int FirstReachable(const std::vector<std::string>& list) {
  // The test sees the listed name itself, so a server counts as a placeholder by the domain in its
  // name.
  const auto it = std::find_if_not(list.begin(), list.end(), IsPlaceholderAddress);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Settles one role in a fixed order: suggestion, stored value, question, then lookup in the list.
// The list has the last word, so neither a stored nor a suggested name that it lacks can end up in
// chosen.
void ChooseRole(Context& ctx, const RoleSteps& steps, const std::vector<std::string>& list,
                std::string& chosen, bool due, bool& accepted, const ini::IniFile& suggest,
                const ini::IniFile& settings) {
  if (steps.beforeSuggested) Mark(ctx, steps.beforeSuggested);
  // A placeholder is never chosen for the user: suggested, it counts as no suggestion.
  std::string suggested = suggest.ReadString("Servers", steps.key, "");
  // Cleared before the settings are read, because suggested is also the default there; otherwise a
  // user with no stored server would get the placeholder as the current one.
  if (IsPlaceholderAddress(suggested)) suggested.clear();
  Mark(ctx, steps.afterSuggested);
  // A stored one is the user's own choice, and stays.
  std::string current = settings.ReadString("Servers", steps.key, suggested);
  if (steps.afterCurrent) Mark(ctx, steps.afterCurrent);
  if (due) {
    // Offering a server the list does not hold would only select the first one instead.
    current = AskServerSuggestion(ctx, current, Listed(list, suggested) ? suggested : "",
                                  steps.label, accepted);
  }
  Mark(ctx, steps.afterAsk);
  // The -1 keeps "not listed" apart from index 0, which is a valid selection.
  const int index = IndexOfText(list, current, -1);
  Mark(ctx, steps.afterSelect);
  // With a placeholder first and a real server second, an unlisted name selects index 1. A list of
  // placeholders alone gives -1, and chosen becomes empty. A stored placeholder that the list
  // holds keeps its own index.
  const int selected = index >= 0 ? index : FirstReachable(list);
  chosen = selected < 0 ? std::string() : list[static_cast<std::size_t>(selected)];
  Mark(ctx, steps.afterFirst);
}

// atStartUp: the suggestion may be offered, and it is marked used.
bool ChooseRoleServers(Context& ctx, const ServerLists& lists, ServerSelection& chosen,
                       bool atStartUp) {
  auto settings = ini::IniFile::ReadingOnce(ctx.settingsFile());
  // Update files may bring the name in any letter case.
  auto suggest = ini::IniFile::ReadingOnce(FindFileNoCase(ctx.ProgramDir, "Suggest.Ini"));
  // ChooseRole can only set this to true, so one Yes for any role survives the roles after it.
  bool accepted = false;
  // A missing Used key reads as 0, so the suggestion is due until the key is written.
  const bool due = atStartUp && suggest.ReadInteger("Servers", "Used", 0) == 0;
  Mark(ctx, marker::kServersChoiceBegin);
  TaskIcon* tray = ctx.ports.taskIcon;
  if (due) {
    Mark(ctx, marker::kServersSuggestionDue);
    // The icon is inactive while the questions are open; every way out below has to make it active
    // again.
    if (tray) tray->setActive(false);
  }
  // Covers the questions and the write of Used, since an exception from either would otherwise
  // leave the icon inactive.
  try {
    static constexpr RoleSteps kFtp{"FTP",
                                    "Ftp Server",
                                    marker::kServersFtpBegin,
                                    marker::kServersFtpSuggestionRead,
                                    0,
                                    marker::kServersFtpAsked,
                                    marker::kServersFtpSelected,
                                    marker::kServersFtpDone};
    static constexpr RoleSteps kBinary{"HTTPBinary",
                                       "Http Binary Server",
                                       0,
                                       marker::kServersBinarySuggestionRead,
                                       marker::kServersBinaryCurrentRead,
                                       marker::kServersBinaryAsked,
                                       marker::kServersBinarySelected,
                                       marker::kServersBinaryDone};
    static constexpr RoleSteps kPages{"HTTPPages",
                                      "Http Page Server",
                                      0,
                                      marker::kServersPagesSuggestionRead,
                                      marker::kServersPagesCurrentRead,
                                      marker::kServersPagesAsked,
                                      marker::kServersPagesSelected,
                                      marker::kServersPagesDone};
    ChooseRole(ctx, kFtp, lists.ftp, chosen.ftp, due, accepted, suggest, settings);
    ChooseRole(ctx, kBinary, lists.binary, chosen.binary, due, accepted, suggest, settings);
    ChooseRole(ctx, kPages, lists.pages, chosen.pages, due, accepted, suggest, settings);
    if (atStartUp) {
      // Written only after all three roles are through: if a question throws, Used stays as it was
      // and the suggestion is still due at the next start.
      suggest.WriteInteger("Servers", "Used", 1);
      Mark(ctx, marker::kServersSuggestionUsed);
    }
  } catch (...) {
    // Without its tray icon the program could not be reached again.
    if (due && tray) tray->setActive(true);
    throw;
  }
  if (due) {
    Mark(ctx, marker::kServersTrayBack);
    if (tray) tray->setActive(true);
  }
  Mark(ctx, marker::kServersChosen);
  // Stores all three roles, including those that fell back to the first usable server. Without an
  // accepted suggestion such a fallback is not stored, and is worked out again next time. The icon
  // is already active here, so a failing write cannot leave it off.
  if (accepted) {
    WriteGatewayKeys(settings, chosen);
    Mark(ctx, marker::kServersAcceptedStored);
  }
  return accepted;
}

}  // namespace

bool SelectRoleServers(Context& ctx, const ServerLists& lists, ServerSelection& chosen) {
  return ChooseRoleServers(ctx, lists, chosen, true);
}

// The result can be dropped: with atStartUp false no question is asked, so accepted stays false.
void SelectRoleServersWithoutAsking(Context& ctx, const ServerLists& lists,
                                    ServerSelection& chosen) {
  ChooseRoleServers(ctx, lists, chosen, false);
}

void WriteGatewayKeys(ini::IniFile& settings, const ServerSelection& gateways) {
  // A role without a server is written as an empty value, which replaces whatever the key held.
  settings.WriteString("Servers", "FTP", gateways.ftp);
  settings.WriteString("Servers", "HTTPBinary", gateways.binary);
  settings.WriteString("Servers", "HTTPPages", gateways.pages);
}

std::string AskServerSuggestion(Context& ctx, const std::string& current,
                                const std::string& suggested, const std::string& roleLabel,
                                bool& accepted) {
  Mark(ctx, marker::kServerSuggestionQuestion);
  // An empty suggestion is how ChooseRole says that the list lacks it. The marker above is set
  // even when no question follows.
  if (suggested.empty() || suggested == current) return current;
  const std::string text = "The " + roleLabel + " is set to " + current + " but we believe " +
                           suggested + " is better right now.\r\n\n" +
                           "Press Yes to accept this change. Press No to continue using " + current;
  // No owner: at start-up the main window is hidden and must stay so.
  const int answer = TopmostMessageDlg(ctx, text, DlgType::Information, mbYes | mbNo, false, 0);
  // Any answer but Yes keeps the current server and leaves accepted untouched, so an earlier
  // role's Yes still counts.
  if (answer != mrYes) return current;
  accepted = true;
  return suggested;
}

std::string InfoLabelText(const std::string& info) {
  // "Fast`Runs daily" gives "Fast <click for more info>"; a text that starts with the back-quote
  // gives the suffix alone.
  const auto quote = info.find('`');
  if (quote == std::string::npos) return info;
  return info.substr(0, quote) + " <click for more info>";
}

ServerInfoLabels ServerInfo(Context& ctx, const ServerSelection& servers) {
  WriteDebugLog(ctx, "UDSI");
  // A role with no server gets an empty label without a lookup in the directory.
  auto label = [&ctx](const std::string& server) {
    return server.empty() ? std::string() : InfoLabelText(ReadServerValue(ctx, server, "Info"));
  };
  // Filled by position, so the order must match the fields of ServerInfoLabels; a swap would still
  // compile, since all three are strings.
  return {label(servers.pages), label(servers.binary), label(servers.ftp)};
}

std::string ExpandedServerInfo(const Context& ctx, const std::string& server) {
  // Each back-quote becomes a line break, so "a`b" shows on two lines. The server's name is still
  // shown when there is no info.
  const std::string info = server.empty()
                               ? std::string()
                               : ReplaceAll("`", ReadServerValue(ctx, server, "Info"), "\r\n");
  return "Expanded information (if any) about " + UpperCase(server) + " is shown below:\r\n\n" +
         info;
}

void ShowExpandedServerInfo(Context& ctx, const std::string& server) {
  MessageBoxByKind(ctx, ExpandedServerInfo(ctx, server), IconKind::None, kButtonsOk);
}

}  // namespace zorvik
