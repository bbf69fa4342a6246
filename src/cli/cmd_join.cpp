// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "cli/toolports.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "diag/error.h"
#include "mail/message.h"
#include "mail/mime.h"
#include "text/readastr.h"
#include "tools/joined.h"
#include "tools/joinengine.h"
#include "tools/parsefield.h"

namespace zorvik::cli {

namespace {

// A report as the terminal shows it, on standard error: the tray program's words.
void Say(const std::string& text) {
  const std::string shown = TerminalText(text) + "\n";
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  std::fflush(stderr);
}

// The part number a mail carries: its subject's, or the number of a message/partial.
int PartNumberOf(const PartText& part) {
  const std::string_view mail = part.text;
  if (const auto partial = MimePartialOf(mail))
    return partial->number > 0 && partial->number <= 1000000 ? static_cast<int>(partial->number)
                                                             : 0;
  return SubjectPartNumber(ParseField("Subject: ", mail, part.eol));
}

// Why a part was not taken, where the part-number warning has not said so already.
const char* RefusalText(PartOutcome taken) {
  switch (taken) {
    case PartOutcome::BadFirstPart:
      return kBadFirstPartText;
    case PartOutcome::OtherSeries:
      return kOtherSeriesText;
    case PartOutcome::NotInSeries:
      return kNotInSeriesText;
    default:
      return nullptr;
  }
}

// Saves what the last part completed into out: a line "Decoded PATH" on standard output
// for each file saved. False when a file was not saved or the parts gave no file whole.
bool SaveJoined(Context& ctx, JoinEngine& join, const std::string& out, const std::string& name) {
  const std::vector<std::string>& problems = join.problems();
  if (join.files().empty()) {
    Say(DecodeProblemsText(problems));
    return false;
  }
  std::string why;
  if (!JoinEngine::MakeFolder(out, &why)) {
    Say(FormatErrorReport(ctx, kJoinerSavePlace, why));
    return false;
  }
  const bool all = join.saveFiles(out, name, [&ctx](const SavedFile& f) {
    if (f.path.empty())
      Say(FormatErrorReport(ctx, kJoinerSavePlace, f.error));
    else
      std::printf("Decoded %s\n", f.path.c_str());
  });
  if (!problems.empty()) Say(DecodeProblemsText(problems));
  return all && problems.empty();
}

}  // namespace

// join [--out DIR] [--ignore-part-numbers] [--name NAME] FILE...: the mails FILE... taken by
// the part joiner's engine in turn, each file it completes saved into DIR.
int CmdJoin(QtModule& qt, const Args& args) {
  std::string out, name;
  bool haveOut = false, haveName = false, ignore = false, optionsDone = false;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsDone && a == "--") {
      optionsDone = true;
    } else if (!optionsDone && (a == "--out" || a == "--name")) {
      bool& have = a == "--out" ? haveOut : haveName;
      if (have) return Usage("join: " + a + " given twice");
      if (i + 1 >= args.size() || args[i + 1].empty())
        return Usage("join: " + a + (a == "--out" ? " needs a DIR" : " needs a NAME"));
      (a == "--out" ? out : name) = args[++i];
      have = true;
    } else if (!optionsDone && a == "--ignore-part-numbers") {
      ignore = true;
    } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
      return Usage("join: unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) return Usage("join needs a FILE");
  if (haveName) {
    try {
      AttachmentSaveName(name);
    } catch (const AttachmentNameError& e) {
      return Usage(std::string("join: --name: ") + e.what());
    }
  }

  // Line ends as the clipboard gives them. Only one mail is held at a time: each is read
  // here for its number, and again when its turn comes.
  auto load = [](const std::string& f) -> std::optional<PartText> {
    std::string why;
    std::optional<PartText> text = MapPartFile(f, &why);
    if (!text) {
      std::fprintf(stderr, "zorvik-tool: join: %s\n", why.c_str());
      return std::nullopt;
    }
    return WithUniformLineEnds(std::move(*text));
  };
  // When every part says which it is, that is the order, whatever the order of the FILEs.
  std::vector<int> numbers;
  for (const std::string& f : files) {
    const std::optional<PartText> mail = load(f);
    if (!mail) return 1;
    numbers.push_back(PartNumberOf(*mail));
  }
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), 0);
  if (std::all_of(numbers.begin(), numbers.end(), [](int n) { return n > 0; })) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return numbers[a] < numbers[b]; });
  }

  ToolClock clock(qt);
  Context ctx;
  ctx.ports.clock = &clock;
  const ProgramFolder folder = ToolFolder();
  ctx.ProgramDir = folder.dir;
  ctx.ProgramDirPerUser = folder.perUser;
  if (!haveOut) out = DefaultOutFolder(ctx);
  bool logWarned = false;
  // An installed program folder may not be writable: that costs the log, not the files.
  ctx.DebugLogFailed = [&logWarned](const std::string& error) {
    if (!logWarned) std::fprintf(stderr, "zorvik-tool: debug log not written: %s\n", error.c_str());
    logWarned = true;
  };
  TrimDebugLogQuietly(ctx);
  JoinEngine join(ctx);
  // A UUencoded file goes straight into the folder it is saved in.
  join.spoolInto(out);

  int status = 0;
  for (const std::size_t i : order) {
    std::optional<PartText> mail = load(files[i]);
    if (!mail) return 1;
    PartOutcome taken = join.take(*mail);
    if (taken == PartOutcome::OtherPartNumber) {
      Say(PartNumberWarningText(join.expectedPart(), join.refusedSubject()));
      if (ignore) taken = join.take(std::move(*mail), true);
    }
    mail.reset();
    if (taken == PartOutcome::Started || taken == PartOutcome::Added) continue;
    if (taken == PartOutcome::Complete) {
      if (!SaveJoined(ctx, join, out, name)) status = 1;
      continue;
    }
    // Not taken: the parts after it cannot be taken in its place.
    if (const char* why = RefusalText(taken)) Say(why);
    std::fprintf(stderr, "zorvik-tool: join: %s was not taken\n", files[i].c_str());
    return 1;
  }
  if (join.collecting()) {
    std::fprintf(stderr, "zorvik-tool: join: the file is not complete: part %d is missing\n",
                 join.expectedPart());
    status = 1;
  }
  return status;
}

}  // namespace zorvik::cli
