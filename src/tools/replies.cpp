// SPDX-License-Identifier: MIT
#include "tools/replies.h"

#include <cstdio>
#include <fstream>
#include <regex>

#include "mail/mime.h"
#include "text/ascii.h"
#include "text/readastr.h"
#include "text/strutil.h"
#include "tools/joined.h"

namespace zorvik {

namespace {

// The header: up to the first empty line.
std::string_view HeaderOf(std::string_view mail) {
  // Lines are cut at LF and keep their CR, so a lone CR is an empty line too. The view returned
  // still holds the last field's line end; a mail without an empty line is taken as all header.
  for (std::size_t at = 0; at < mail.size();) {
    const std::size_t lf = mail.find('\n', at);
    const std::string_view line = mail.substr(at, lf == std::string_view::npos ? lf : lf - at);
    if (line.empty() || line == "\r") return mail.substr(0, at);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return mail;
}

// Each line of text without its line end.
template <typename Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
  // Stops as soon as fn returns false. Text that ends in LF gives no extra empty line after it,
  // and a last line without LF is still passed on, since at then becomes size() + 1 and ends the
  // loop.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view line = text.substr(at, lf - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!fn(line)) return;
    at = lf + 1;
  }
}

std::string DomainOf(const std::string& address) {
  const std::size_t at = address.rfind('@');
  return at == std::string::npos ? std::string() : address.substr(at + 1);
}

// The brackets go only as a pair, so "<a@b>" and "a@b" are recorded alike and match what
// MessageIdsOf takes out of a reply.
std::string Bare(std::string id) {
  id = Trim(id);
  if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
  return id;
}

// "(k/n)", "[k of n]" or "(part k of n)" in a subject, the last one written.
const std::regex& PartMarker() {
  // Built once, on the first call. At most six digits are matched for each number, which keeps
  // std::stoi in SplitPartOf from overflowing.
  static const std::regex re(
      R"([\(\[]\s*(?:part\s+)?(\d{1,6})\s*(?:/|\s+of\s+)\s*(\d{1,6})\s*[\)\]])", std::regex::icase);
  return re;
}

// Part 1 has to show where a file begins; a later part needs just one line that could be encoded
// data.
bool LooksLikeData(std::string_view mail, int number) {
  bool found = false;
  ForEachLine(mail, [&](std::string_view line) {
    if (number == 1) {
      found = StartsWithNoCase(line, "begin ") || line.substr(0, 11) == "xbtoa Begin";
    } else {
      // A UU data line, or one long word as other encodings write them.
      found = IsJoinedDataLine(line) || line.substr(0, 9) == "xbtoa End" ||
              (line.size() >= 60 && line.find(' ') == std::string_view::npos);
    }
    // Returning false at the first hit ends the walk, so the next line cannot overwrite found.
    return !found;
  });
  return found;
}

}  // namespace

std::string HeaderField(std::string_view mail, std::string_view name) {
  std::string value;
  bool in = false;
  ForEachLine(HeaderOf(mail), [&](std::string_view line) {
    // A folded line is tested before any field name, as it continues the field above: "Subject: a"
    // followed by a line of tab and "b" gives "a b". Folded lines of other fields are passed over.
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      if (in) {
        value += ' ';
        value += Trim(std::string(line));
      }
      return true;
    }
    // The next unfolded line ends the value, so the first field of that name wins.
    if (in) return false;
    // The size test has to come first: it keeps line[name.size()] inside the line.
    if (line.size() > name.size() && line[name.size()] == ':' &&
        SameTextNoCase(line.substr(0, name.size()), name)) {
      in = true;
      value = Trim(std::string(line.substr(name.size() + 1)));
    }
    return true;
  });
  return value;
}

std::string SenderAddress(std::string_view from) {
  std::string f(from);
  const std::size_t open = f.rfind('<');
  if (open != std::string::npos) {
    const std::size_t close = f.find('>', open);
    f = f.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  } else {
    // "a@b (Name)"
    const std::size_t paren = f.find('(');
    if (paren != std::string::npos) f = f.substr(0, paren);
  }
  f = LowerCase(Trim(f));
  return f.find('@') == std::string::npos ? std::string() : f;
}

// Text outside the brackets is passed over, and a "<" that is never closed ends the search.
std::vector<std::string> MessageIdsOf(std::string_view field) {
  std::vector<std::string> ids;
  for (std::size_t at = 0; (at = field.find('<', at)) != std::string_view::npos;) {
    const std::size_t close = field.find('>', at);
    if (close == std::string_view::npos) break;
    ids.emplace_back(field.substr(at + 1, close - at - 1));
    at = close + 1;
  }
  return ids;
}

bool IsReply(const ReplyRules& rules, std::string_view mail) {
  const std::string sender = SenderAddress(HeaderField(mail, "From"));
  if (!sender.empty() && (rules.senders.count(sender) || rules.domains.count(DomainOf(sender))))
    return true;
  for (const char* field : {"In-Reply-To", "References"})
    for (const std::string& id : MessageIdsOf(HeaderField(mail, field)))
      if (rules.requestIds.count(id)) return true;
  return false;
}

std::string SentRequestsFile(const std::string& programDir) { return programDir + "Sent.Ids"; }

void RecordSentRequest(const std::string& programDir, const std::string& messageId,
                       const std::string& request) {
  const std::string id = Bare(messageId);
  // A tab or line break inside the id would break the file's one-line format, so such an id is
  // left unrecorded without an error, as is an empty one.
  if (id.empty() || id.find_first_of("\t\r\n") != std::string::npos) return;
  std::string line = id;
  if (!request.empty()) {
    line += '\t';
    // One line a request: a mail-server request's line breaks become blanks.
    for (const char c : request) line += c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
  }
  line += '\n';
  std::ofstream out(SentRequestsFile(programDir), std::ios::app | std::ios::binary);
  out << line;
  // The flush brings a failed write out before the stream is tested; otherwise it would only
  // happen in the destructor, unnoticed.
  out.flush();
  if (!out) throw FileError("cannot write " + SentRequestsFile(programDir));
}

std::map<std::string, std::string> ReadSentRequestTexts(const std::string& programDir) {
  std::map<std::string, std::string> texts;
  ForEachLine(ReadFileString(SentRequestsFile(programDir)), [&texts](std::string_view line) {
    const std::size_t tab = line.find('\t');
    const std::string_view id = line.substr(0, tab);
    // When an id was recorded twice, the later line's request replaces the earlier one.
    if (!id.empty())
      texts[std::string(id)] =
          tab == std::string_view::npos ? std::string() : std::string(line.substr(tab + 1));
    return true;
  });
  return texts;
}

std::set<std::string> ReadSentRequests(const std::string& programDir) {
  std::set<std::string> ids;
  for (auto& [id, request] : ReadSentRequestTexts(programDir)) ids.insert(id);
  return ids;
}

std::vector<std::string> AnsweredIds(std::string_view mail) {
  std::vector<std::string> ids = MessageIdsOf(HeaderField(mail, "In-Reply-To"));
  const std::vector<std::string> refs = MessageIdsOf(HeaderField(mail, "References"));
  // An id named by both fields stays in twice: In-Reply-To "<c>" with References "<a> <b> <c>"
  // gives c, c, b, a.
  ids.insert(ids.end(), refs.rbegin(), refs.rend());
  return ids;
}

std::optional<ReplyPart> SplitPartOf(std::string_view mail) {
  // A subject longer than a mail program shows is no gateway's: the matcher stays cheap.
  constexpr std::size_t kMostSubject = 1024;
  const std::string subject = HeaderField(mail, "Subject").substr(0, kMostSubject);
  if (const auto partial = MimePartialOf(mail)) {
    // Checked while the numbers are still long, so the casts to int below lose nothing. A total of
    // 0 means not known, and then number has no upper bound but 100000.
    if (partial->number < 1 || partial->number > 100000 || partial->total > 100000 ||
        (partial->total > 0 && partial->number > partial->total))
      return std::nullopt;
    ReplyPart p;
    // The "mime " and "subject " prefixes keep the two kinds of series apart.
    p.series = "mime " + partial->id;
    p.number = static_cast<int>(partial->number);
    p.total = static_cast<int>(partial->total);
    p.name = std::regex_replace(subject, PartMarker(), "");
    return p;
  }
  std::smatch last;
  // The matches point into subject, which must outlive last. "[1/2] pic (3/7)" is read as part 3
  // of 7.
  for (auto it = std::sregex_iterator(subject.begin(), subject.end(), PartMarker());
       it != std::sregex_iterator(); ++it)
    last = *it;
  if (last.empty()) return std::nullopt;
  ReplyPart p;
  p.number = std::stoi(last[1].str());
  p.total = std::stoi(last[2].str());
  if (p.number < 1 || p.total < 2 || p.number > p.total) return std::nullopt;
  // Ordinary mail may carry "(1/2)" in its subject too, so the text has to bear the marker out.
  if (!LooksLikeData(mail, p.number)) return std::nullopt;
  const std::string base =
      Trim(subject.substr(0, static_cast<std::size_t>(last.position(0))) +
           subject.substr(static_cast<std::size_t>(last.position(0) + last.length(0))));
  p.series = "subject " + SenderAddress(HeaderField(mail, "From")) + " " + LowerCase(base) + " " +
             std::to_string(p.total);
  p.name = base;
  if (p.number == 1)
    ForEachLine(mail, [&p](std::string_view line) {
      if (!StartsWithNoCase(line, "begin ")) return true;
      const std::string rest = Trim(std::string(line.substr(6)));
      const std::size_t blank = rest.find(' ');
      // "begin 644 pic.gif" leaves "644 pic.gif", and what follows the first blank is the name,
      // further blanks included. Without a name the subject's text stays.
      if (blank != std::string::npos) p.name = Trim(rest.substr(blank + 1));
      return false;
    });
  return p;
}

}  // namespace zorvik
