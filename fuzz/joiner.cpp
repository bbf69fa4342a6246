// SPDX-License-Identifier: MIT
// The part joiner over a sequence of copied mails: "answers \xFF mail \xFF mail ...", where
// the first byte of answers picks the answer to the part-number warning (Retry or Ignore)
// and the second whether files without a name get one. After every Next:
// - nothing throws, and the joiner waits for a part numbered 1 or more;
// - every file saved lies in the downloads folder itself and is a plain file without an
//   execute bit; it holds what the reader of received mails makes of the mails since the
//   joiner last started again, or those mails hold a begin line and after it an end line (a
//   UUencoded file, which has no checksum): no file a reader called incomplete is saved;
// - nothing is written anywhere else (once the joiner lets go of a file still being joined).
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common.h"
#include "fakes/fakes.h"
#include "mail/received.h"
#include "platform/dialogs.h"
#include "tools/decode.h"
#include "tools/joined.h"

namespace zorvik::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMostBytes = std::size_t{256} << 10;
constexpr std::size_t kMostMails = 8;

std::set<std::string> Tree(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(e.path().string());
  return out;
}

// Whether the mails hold a begin line and after it an end line, in any letter case, blanks
// and control characters around them aside (a CR alone ends a line too).
bool BeginThenEnd(const std::vector<std::string>& mails) {
  bool begun = false;
  for (std::string m : mails) {
    for (char& c : m) c = c == '\r' ? '\n' : c;
    for (std::string line : Split(m, '\n')) {
      while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
      while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.erase(0, 1);
      std::string lower = line;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower.rfind("begin ", 0) == 0) begun = true;
      if (begun && lower == "end") return true;
    }
  }
  return false;
}

bool Closes(NextOutcome o) {
  return o == NextOutcome::Decoded || o == NextOutcome::PartlyDecoded ||
         o == NextOutcome::NothingDecoded || o == NextOutcome::SaveFailed ||
         o == NextOutcome::BadFirstPart;
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  const std::string input = Expand(data, size, kMostBytes);
  std::vector<std::string> fields = Split(input, '\xFF');
  const std::string answers = fields[0];
  fields.erase(fields.begin());
  if (fields.size() > kMostMails) fields.resize(kMostMails);

  test::FakeEnv env;
  env.dialogs.fallbackDlg = !answers.empty() && (answers[0] & 1) ? mrRetry : mrIgnore;
  const std::string downloads = env.dir.path() + "downloads";
  PartJoiner form(env.ctx, nullptr, downloads);
  if (answers.size() > 1 && (answers[1] & 1)) form.UnnamedFileName = "unnamed.bin";
  form.onCreate();
  const auto before = Tree(env.dir.path());
  std::set<std::string> saved;
  std::vector<std::string> since;  // the mails since the joiner last started again
  std::string shown = "answers " + Shown(answers, 20) + "\n";
  for (const std::string& mail : fields) {
    shown += "mail " + Shown(mail, 600) + "\n";
    env.clipboard.content = mail;
    NextOutcome outcome{};
    try {
      outcome = form.onNext();
    } catch (const std::exception& e) {
      Fail("onNext throws", shown + e.what());
    }
    FUZZ_CHECK(form.expectedPart() >= 1,
               shown + "expects part " + std::to_string(form.expectedPart()));
    if (outcome != NextOutcome::Refused && outcome != NextOutcome::WrongPart) since.push_back(mail);
    if (!form.Saved.empty()) {
      // A first part with a begin line is joined as UUencoded text, even inside a MIME mail,
      // and cleaned line by line: without a checksum, whole means its end line came.
      std::vector<std::string> whole;
      // The joiner reads the mails with CR LF line ends, as the clipboard gives them.
      std::vector<std::string> crlf;
      for (const auto& m : since) crlf.push_back(CrLfLineEnds(m));
      for (const auto& f : DecodeReceivedMails(since).files) whole.push_back(f.data);
      for (const auto& f : DecodeReceivedMails(crlf).files) whole.push_back(f.data);
      const bool uuWhole = BeginThenEnd(since);
      for (const std::string& path : form.Saved) {
        const fs::path p(path);
        FUZZ_CHECK(p.parent_path() == fs::path(downloads),
                   shown + "saved outside the downloads folder: " + Shown(path));
        struct stat st {};
        FUZZ_CHECK(
            ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0,
            shown + "saved " + Shown(path) + " mode " + std::to_string(st.st_mode));
        const std::string bytes = ReadFile(path);
        bool known = false;
        for (const auto& w : whole) known = known || w == bytes;
        FUZZ_CHECK(known || uuWhole, shown + "saved " + Shown(path) + " (" + Shown(bytes, 200) +
                                         ") that the reader of received mails does not give whole");
        saved.insert(path);
      }
    }
    if (Closes(outcome)) since.clear();
  }
  // What a file still being joined keeps in the downloads folder goes with it.
  form.onCancel();
  for (const auto& p : Tree(env.dir.path())) {
    if (before.count(p) || saved.count(p) || p == env.dir.path() + "DebugLog.Txt" || p == downloads)
      continue;
    Fail("joiner wrote elsewhere", shown + "wrote " + Shown(p));
  }
  return 0;
}
