// SPDX-License-Identifier: MIT
#include "mail/received.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "mail/btoa.h"
#include "mail/message.h"
#include "mail/mime.h"
#include "mail/uudecode.h"
#include "text/fileutil.h"

namespace zorvik {

namespace {

// A mail without a Subject header gives "", the same as one whose subject is empty. The result
// matters only as the possible name of a Btoa file.
std::string SubjectOf(std::string_view mail) {
  const MimeHeaders headers = ParseMimeHeaders(mail, nullptr);
  const auto s = headers.Get("Subject");
  return s ? std::string(*s) : std::string();
}

// Which formats a text shows: a begin line or a standard UU data line; an xbtoa line or a
// full Btoa data line.
struct Seen {
  bool uu = false, btoa = false;
};
// Only looks for signs of a format and decodes nothing; the result feeds the note about mixed
// formats. Data lines count without their begin line, so a mail that holds just the middle of a
// block still shows its format.
Seen FormatsIn(std::string_view text) {
  Seen seen;
  ForEachMailLine(text, true, 0, [&](std::string_view line, std::size_t) {
    if (line.rfind("xbtoa ", 0) == 0) seen.btoa = true;
    if (line.rfind("begin ", 0) == 0 && UUBeginLineName(line)) seen.uu = true;
    // A full UU line carries 45 bytes: the count character is 'M' (32 + 45 = 77), and 45 bytes
    // make 60 characters, 61 in all.
    if (line.size() == 61 && line[0] == 'M') seen.uu = true;
    if (line.size() == BtoaReader::kLineLength && std::all_of(line.begin(), line.end(), [](char c) {
          return (c >= '!' && c <= 'u') || c == 'z';
        })) {
      seen.btoa = true;
    }
  });
  return seen;
}

// Reads the texts of all the mails as one series, so that a block may run on from one mail
// into the next.
class Series {
 public:
  Series() : uu_(uuFiles_, nullptr, &incomplete_), btoa_(btoaBlocks_) {}

  // The text of mail number mail (from 1) whose subject is given.
  void Text(std::string_view text, const std::string& subject, std::size_t mail) {
    // Several texts of one mail share its number and are no new part; only a change of number is
    // one. The first text has nothing before it to continue.
    if (started_ && mail != lastMail_) uu_.NextPart();
    started_ = true;
    lastMail_ = mail;
    ForEachMailLine(text, true, 0, [&](std::string_view line, std::size_t after) {
      uu_.Line(line, after);
      // The state before the line is kept to catch the moment a block opens. A block begun in mail
      // 1 and ended in mail 3 so keeps the subject of mail 1.
      const bool wasOpen = btoa_.Open();
      const std::size_t before = btoaBlocks_.size();
      btoa_.Line(line);
      if (!wasOpen && btoa_.Open()) btoaSubject_ = subject;
      // Only the new entries get the subject, which keeps names and blocks at the same index. This
      // comes before the clearing below, as the line that adds a block may also close the reader.
      if (btoaBlocks_.size() > before) btoaNames_.resize(btoaBlocks_.size(), btoaSubject_);
      if (!btoa_.Open()) btoaSubject_.clear();
    });
  }

  // Called once, after the last text, since it moves the collected data out.
  void Finish(ReceivedFiles& out) {
    uu_.Finish();
    btoa_.Finish();
    // Finishing the reader may add a block that was still open; its subject is still held and
    // becomes its name.
    btoaNames_.resize(btoaBlocks_.size(), btoaSubject_);
    for (Attachment& a : uuFiles_) {
      out.files.push_back({std::move(a.fileName), std::move(a.data), ReceivedFormat::kUUencoded});
    }
    for (const std::string& name : incomplete_) {
      out.problems.push_back(PrintableName(name) +
                             ": incomplete: no end line (its later parts are missing)");
    }
    for (std::size_t i = 0; i < btoaBlocks_.size(); ++i) {
      BtoaBlock& b = btoaBlocks_[i];
      const std::string name = FileNameFromSubject(btoaNames_[i]);
      if (b.problem.empty()) {
        out.files.push_back({name, std::move(b.data), ReceivedFormat::kBtoa});
      } else {
        out.problems.push_back((name.empty() ? std::string("a Btoa file") : PrintableName(name)) +
                               ": " + b.problem);
      }
    }
  }

 private:
  // The vectors stand before the readers because members are built in this order, and the readers
  // are constructed on them.
  std::vector<Attachment> uuFiles_;
  std::vector<std::string> incomplete_;
  std::vector<BtoaBlock> btoaBlocks_;
  std::vector<std::string> btoaNames_;  // the subject where each Btoa block began
  UUBlockReader uu_;
  BtoaReader btoa_;
  std::string btoaSubject_;
  bool started_ = false;
  std::size_t lastMail_ = 0;
};

}  // namespace

const char* ReceivedFormatName(ReceivedFormat format) {
  switch (format) {
    case ReceivedFormat::kUUencoded:
      return "UUencoded";
    case ReceivedFormat::kMime:
      return "MIME";
    case ReceivedFormat::kBtoa:
      return "Btoa";
  }
  return "";
}

namespace {

// Reads one mail into out and series; format gets what it holds.
void TakeMail(std::string_view mail, std::size_t number, std::string& format, Series& series,
              ReceivedFiles& out, const MimeStreaming* streaming) {
  MimeContent content = streaming ? ReadMimeMail(mail, *streaming) : ReadMimeMail(mail);
  const std::string subject = SubjectOf(mail);
  Seen seen;
  for (const std::string& text : content.texts) {
    series.Text(text, subject, number);
    const Seen s = FormatsIn(text);
    seen.uu = seen.uu || s.uu;
    seen.btoa = seen.btoa || s.btoa;
  }
  // This assigns where the next two append, so it has to come first: a mail with an attachment and
  // a UU block gives "MIME and UUencoded". An attachment that failed counts as MIME too.
  if (!content.files.empty() || !content.problems.empty()) format = "MIME";
  if (seen.uu) format += format.empty() ? "UUencoded" : " and UUencoded";
  if (seen.btoa) format += format.empty() ? "Btoa" : " and Btoa";
  for (MimeFile& f : content.files) {
    out.files.push_back(
        {std::move(f.name), std::move(f.data), ReceivedFormat::kMime, std::move(f.pending)});
  }
  for (std::string& p : content.problems) out.problems.push_back(std::move(p));
}

// Ordinary mails are read at once, while pieces of a partial series are set aside and read last,
// as the one mail they make. All share one Series, so blocks can run across mails.
ReceivedFiles Decode(const std::vector<std::string_view>& mails) {
  ReceivedFiles out;
  Series series;
  std::vector<MimePartial> partials;
  std::vector<std::string> formats(mails.size());  // what each mail holds, for the mixed note
  auto take = [&](std::string_view mail, std::size_t number, std::string& format) {
    TakeMail(mail, number, format, series, out, nullptr);
  };
  for (std::size_t i = 0; i < mails.size(); ++i) {
    if (auto p = MimePartialOf(mails[i])) {
      partials.push_back(*p);
      formats[i] = "MIME";
      continue;
    }
    take(mails[i], i + 1, formats[i]);
  }
  if (!partials.empty()) {
    if (const auto whole = JoinMimePartials(partials, &out.problems)) {
      std::string format;
      // The joined mail takes a number that no single mail has: after 3 mails it is 4, so Series
      // sees a new part. Its format stays out of the note, where its pieces already stand as MIME.
      take(*whole, mails.size() + 1, format);
    }
  }
  // Has to run before the test below, because blocks left open become problems only here.
  series.Finish(out);
  if (!out.problems.empty()) {
    std::string list;
    std::string first;
    bool mixed = false;
    // Mails that show no format are skipped but keep their number: "UUencoded", "" and "Btoa" give
    // "mail 1 UUencoded, mail 3 Btoa".
    for (std::size_t i = 0; i < formats.size(); ++i) {
      if (formats[i].empty()) continue;
      if (first.empty()) first = formats[i];
      mixed = mixed || formats[i] != first;
      list += (list.empty() ? "" : ", ") + std::string("mail ") + std::to_string(i + 1) + " " +
              formats[i];
    }
    if (mixed) out.problems.push_back("the mails hold different formats: " + list);
  }
  return out;
}

}  // namespace

ReceivedFiles DecodeReceivedMails(const std::vector<std::string>& mails) {
  return Decode(std::vector<std::string_view>(mails.begin(), mails.end()));
}

ReceivedFiles DecodeReceivedText(std::string_view text) { return Decode({text}); }

ReceivedFiles DecodeJoinedSeries(std::string_view whole, std::size_t mails,
                                 const MimeStreaming& streaming) {
  ReceivedFiles out;
  Series series;
  std::string format;
  // Numbered one past the mails, as Decode does for a series it joins itself.
  TakeMail(whole, mails + 1, format, series, out, &streaming);
  series.Finish(out);
  return out;
}

std::string SaveReceivedFile(const ReceivedFile& file, const std::string& directory,
                             const std::string& name, bool replace) {
  const std::string& saveAs = name.empty() ? file.name : name;
  if (file.pending) return SavePendingFile(*file.pending, saveAs, directory, replace);
  if (replace) return SaveFileData(saveAs, file.data, directory);
  // Without replace, the data takes the same way as a file that is already pending, so both meet
  // an existing file under the same rule.
  PendingFile f(directory, AttachmentSaveName(saveAs));
  f.write(file.data);
  return SavePendingFile(f, saveAs, directory, false);
}

}  // namespace zorvik
