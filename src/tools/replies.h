// SPDX-License-Identifier: MIT
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// What tells a gateway's reply from the rest of the mailbox, read from a mail's header alone.
struct ReplyRules {
  std::set<std::string> domains;     // the gateways' domains, lower case
  std::set<std::string> senders;     // more senders, lower case
  std::set<std::string> requestIds;  // Message-IDs of the requests sent, without <>
};

// The value of the header field name (without its colon) in the mail's header, its folded
// lines joined; any letter case of the name, LF or CR LF line ends. Empty when missing.
std::string HeaderField(std::string_view mail, std::string_view name);
// The address of a From value ("Name <a@b>" or "a@b"), lower case; empty when none.
std::string SenderAddress(std::string_view from);
// The Message-IDs a field names ("<a@b> <c@d>"), without their brackets.
std::vector<std::string> MessageIdsOf(std::string_view field);

// The mail (its header is enough) comes from a gateway, from one of the senders, or answers
// one of the requests.
bool IsReply(const ReplyRules& rules, std::string_view mail);

// The file the program folder keeps the sent requests' Message-IDs in, one a line, each
// with a tab and the request it carried (files written before have the id alone).
std::string SentRequestsFile(const std::string& programDir);
// Adds the Message-ID (with or without its brackets) of a request that went out, and the
// request. Throws FileError when the file cannot be written.
void RecordSentRequest(const std::string& programDir, const std::string& messageId,
                       const std::string& request = {});
// The Message-IDs recorded; none when the file is missing.
std::set<std::string> ReadSentRequests(const std::string& programDir);
// The requests recorded, by Message-ID; empty for an id recorded without one.
std::map<std::string, std::string> ReadSentRequestTexts(const std::string& programDir);
// The Message-IDs a reply answers: In-Reply-To's, then References' from the last (the
// nearest) back.
std::vector<std::string> AnsweredIds(std::string_view mail);

// Where one mail stands in the file it is a part of.
struct ReplyPart {
  std::string series;  // the same for every part of one file
  int number = 1;
  int total = 1;     // 0: not known yet (a message/partial whose last part has not come)
  std::string name;  // what the file is called where that shows: its begin line, or subject
};
// The part a reply is of a split file: a message/partial, or a subject numbered "(k/n)",
// "[k of n]" or "(part k of n)" whose text looks like encoded data. nullopt for a reply that
// stands alone (which the joiner may still find files in).
std::optional<ReplyPart> SplitPartOf(std::string_view mail);

}  // namespace zorvik
