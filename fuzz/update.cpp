// SPDX-License-Identifier: MIT
// The update-file intake: "installed server directory \xFF update text", planned against a
// program folder that holds that directory, a plain data file under another letter case, a
// link at a shipped name, a template and a program named by the shipped directory. Checks:
// - PlanUpdate writes nothing: the folder (names, kinds, modes, bytes, link targets) is as
//   it was, and nothing throws but a FileError for a directory that cannot be read;
// - a plan with an error takes no block; a refused block has no name to be written under;
// - a taken block is written under a plain name (no folder part, no dot name, no control
//   character) that is its own name in another letter case at most, of a shipped file or of
//   a template that is no program, library, script or file of the program's own; at that
//   name the folder holds nothing or a plain file that is no link; no two taken blocks share
//   a name;
// - an update built from the input (a shipped file and a template) takes both with their
//   bytes, and the same update with one block cut before its end line takes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common.h"
#include "compose/updateplan.h"
#include "core/context.h"
#include "mail/test_message_util.h"
#include "text/readastr.h"

namespace zorvik::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMostBytes = std::size_t{256} << 10;

const char* const kCode[] = {"so",  "sh",  "bash", "py", "pl",      "rb",      "exe",      "dll",
                             "bat", "cmd", "com",  "js", "desktop", "service", "appimage", "flg"};
const char* const kOwn[] = {"history.dat", "queue.dat",     "debuglog.txt", "smtp.log",
                            "zorvik.ini",  "uudecoder.tmp", "zorvik",       "zorvik-tool"};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::map<std::string, std::string> Listing(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::string what = std::to_string(st.st_mode) + " ";
    if (S_ISLNK(st.st_mode)) {
      what += fs::read_symlink(e.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      what += ReadFile(e.path().string());
    }
    out[e.path().string()] = what;
  }
  return out;
}

// The program folder; its server directory is rewritten for each input.
const std::string& ProgramDir() {
  static const std::string dir = [] {
    const std::string d = FreshDir("program");
    WriteFile(d + "SUGGEST.INI", "[old]\r\n");
    fs::create_symlink("/nonexistent/tips", d + "tips.dat");
    WriteFile(d + "page.tpl", "old page\r\n");
    WriteFile(d + "run.tpl", "#!/bin/sh\n");
    ::chmod((d + "run.tpl").c_str(), 0755);
    WriteFile(d + "zorvik", "the program");
    ::chmod((d + "zorvik").c_str(), 0755);
    return d;
  }();
  return dir;
}

UpdatePlan Plan(const Context& ctx, const std::string& text, const std::string& shown) {
  try {
    return PlanUpdate(ctx, text);
  } catch (const FileError&) {
    return {};
  } catch (const std::exception& e) {
    Fail("PlanUpdate throws", shown + e.what());
  } catch (...) {
    Fail("PlanUpdate throws", shown + "something that is no exception");
  }
}

void CheckPlan(const UpdatePlan& plan, const std::string& dir, const std::string& shown) {
  if (!plan.error.empty()) {
    FUZZ_CHECK(!plan.installsAny(), shown + "error " + plan.error + " yet blocks are taken");
  }
  std::vector<std::string> taken;
  for (const auto& b : plan.blocks) {
    const std::string what = shown + "block " + Shown(b.name) + " as " + Shown(b.fileName) +
                             " refused " + Shown(b.refusal) + "\n";
    if (!b.refusal.empty()) {
      FUZZ_CHECK(b.fileName.empty(), what);
      continue;
    }
    FUZZ_CHECK(!b.fileName.empty() && b.fileName.find_first_of("/\\:") == std::string::npos &&
                   b.fileName.front() != '.' && Lower(b.fileName) == Lower(b.name),
               what);
    for (const char c : b.fileName) {
      const auto u = static_cast<unsigned char>(c);
      FUZZ_CHECK(u >= 32 && u != 127, what);
    }
    const std::string lower = Lower(b.fileName);
    bool shipped = false;
    for (const auto& s : ShippedDataFileNames()) shipped = shipped || Lower(s) == lower;
    if (!shipped) {
      const auto dot = lower.rfind('.');
      FUZZ_CHECK(dot != std::string::npos && dot != 0, what);
      for (const char* code : kCode) FUZZ_CHECK(lower.substr(dot + 1) != code, what);
      for (const char* own : kOwn) FUZZ_CHECK(lower != own, what);
      FUZZ_CHECK(lower.find(".so.") == std::string::npos, what);
    }
    struct stat st {};
    if (::lstat((dir + b.fileName).c_str(), &st) == 0) {
      FUZZ_CHECK(S_ISREG(st.st_mode), what + "is written over something that is no plain file");
      if (!shipped) FUZZ_CHECK((st.st_mode & 0111) == 0, what + "is written over a program");
    }
    if (b.taken()) taken.push_back(lower);
  }
  std::sort(taken.begin(), taken.end());
  FUZZ_CHECK(std::adjacent_find(taken.begin(), taken.end()) == taken.end(),
             shown + "two blocks taken for one name");
}

std::string UpdateText(const std::vector<std::string>& blocks) {
  std::string t =
      "Subject: fresh data\n\nCopy all of this mail.\n" + std::string(kUpdateBeginMarker) + "\n";
  for (const auto& b : blocks) t += b + "(next file)\n";
  return t + std::string(kUpdateEndMarker) + "\n-- \nThe team\n";
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  const std::string input = Expand(data, size, kMostBytes);
  const auto fields =
      Fields(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), '\xFF', 2);
  const std::string& directory = fields[0];
  const std::string& text = fields[1];
  const std::string dir = ProgramDir();
  WriteFile(dir + "uservers.da2", directory.empty()
                                      ? "[gw]\r\nType=320\r\nfilePagesHttp=page.tpl\r\n"
                                        "fileBinaryHttpU=run.tpl\r\n"
                                      : directory);
  Context ctx;
  ctx.ProgramDir = dir;
  ctx.SettingsDir = dir;
  ctx.ProgramFile = dir + "zorvik";
  const auto before = Listing(dir);
  const std::string shown =
      "directory " + Shown(directory, 300) + "\nupdate " + Shown(text, 1000) + "\n";

  const UpdatePlan plan = Plan(ctx, text, shown);
  FUZZ_CHECK(Listing(dir) == before, shown + "PlanUpdate changed the program folder");
  CheckPlan(plan, dir, shown);

  // An update built from the input: the page template named by a directory it brings too.
  const std::string bytes = text.substr(0, 2048);
  const std::string dirBlock =
      test::UUEncode("uservers.da2", "[gw]\r\nType=320\r\nfilePagesHttp=Fresh.Tpl\r\n");
  const std::string page = test::UUEncode("fresh.tpl", bytes);
  const std::string whole = UpdateText({dirBlock, page});
  const UpdatePlan good = Plan(ctx, whole, shown);
  FUZZ_CHECK(Listing(dir) == before, shown + "PlanUpdate changed the program folder");
  CheckPlan(good, dir, shown);
  FUZZ_CHECK(good.isUpdate && good.error.empty() && good.blocks.size() == 2 &&
                 good.blocks[0].taken() && good.blocks[1].taken() &&
                 good.blocks[1].fileName == "Fresh.Tpl" && good.blocks[1].data == bytes,
             "update " + Shown(whole, 1000) + "\nis not taken whole");
  const std::string cut = UpdateText({page.substr(0, page.rfind("end\n")), dirBlock});
  const UpdatePlan bad = Plan(ctx, cut, shown);
  FUZZ_CHECK(bad.isUpdate && !bad.error.empty() && !bad.installsAny(),
             "update " + Shown(cut, 1000) + "\nwith a block cut short is taken");
  return 0;
}
