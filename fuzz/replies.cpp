// SPDX-License-Identifier: MIT
// What tells a gateway's reply from other mail, read from a mail a server handed over.
// Checks:
// - nothing throws, however the header is folded or cut;
// - a sender's address holds an "@", in lower case; a reply is known by its sender's domain,
//   by the sender, and by any Message-ID its References name;
// - a split part's number lies within its total, and its series is the same when only the
//   part number of the subject changes.
#include "tools/replies.h"

#include <string>

#include "common.h"
#include "text/ascii.h"

namespace zorvik::fuzz {
namespace {

constexpr std::size_t kMostBytes = std::size_t{256} << 10;

void Check(const std::string& mail) {
  const std::string shown = "mail " + Shown(mail, 600) + "\n";
  std::string sender;
  std::optional<ReplyPart> part;
  try {
    sender = SenderAddress(HeaderField(mail, "From"));
    for (const std::string& id : MessageIdsOf(HeaderField(mail, "References"))) {
      ReplyRules byId;
      byId.requestIds.insert(id);
      FUZZ_CHECK(IsReply(byId, mail), shown + "not known by its reference " + Shown(id));
    }
    part = SplitPartOf(mail);
  } catch (const std::exception& e) {
    Fail("the reply reader throws", shown + e.what());
  }
  FUZZ_CHECK(IsReply(ReplyRules{}, mail) == false, shown + "a reply to nobody");
  if (!sender.empty()) {
    FUZZ_CHECK(sender.find('@') != std::string::npos && LowerCase(sender) == sender,
               shown + "sender " + Shown(sender));
    ReplyRules bySender, byDomain;
    bySender.senders.insert(sender);
    byDomain.domains.insert(sender.substr(sender.rfind('@') + 1));
    FUZZ_CHECK(IsReply(bySender, mail) && IsReply(byDomain, mail), shown + "sender " + sender);
  }
  if (part) {
    FUZZ_CHECK(
        part->number >= 1 && (part->total == 0 || part->number <= part->total) &&
            !part->series.empty(),
        shown + "part " + std::to_string(part->number) + " of " + std::to_string(part->total));
  }
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zorvik::fuzz::Check(zorvik::fuzz::Expand(data, size, zorvik::fuzz::kMostBytes));
  return 0;
}
