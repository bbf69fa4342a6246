// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "compose/servers.h"
#include "core/context.h"
#include "fakes/fakes.h"
#include "ini/profile.h"

namespace zorvik {
namespace {

// Checks which server is chosen for each of the three roles and what the user is told about it. A
// test writes the settings and Suggest.Ini and queues dialog answers before it calls select(),
// then looks at the chosen names, the files, the dialogs, the tray icon and the log. A stored name
// in the list comes first, then a suggestion, then the first usable name. The last part tests the
// info labels and the expanded description, on a fixture that adds a server directory.
class Servers : public ::testing::Test {
 protected:
  test::FakeEnv env;
  ServerLists lists;
  ServerSelection chosen;
  bool accepted = false;

  // Two names per role let a result tell its source: in most tests the first stands for the stored
  // or fallback choice and the second for the suggestion.
  void SetUp() override {
    lists.pages = {"pages1@srv", "pages2@srv"};
    lists.binary = {"bin1@srv", "bin2@srv"};
    lists.ftp = {"ftp1@srv", "ftp2@srv"};
  }
  void select() { accepted = SelectRoleServers(env.ctx, lists, chosen); }
  void writeSettings(const std::string& text) { env.dir.write("config/ZORVIK.INI", text); }
  void writeSuggest(const std::string& text) { env.dir.write("Suggest.Ini", text); }
  // The default "<missing>" keeps an absent key apart from one stored with an empty value.
  std::string setting(const std::string& key) const {
    return ini::GetPrivateProfileString("Servers", key, "<missing>", env.ctx.settingsFile());
  }
  std::string suggestion(const std::string& key) const {
    return ini::GetPrivateProfileString("Servers", key, "<missing>", env.dir.file("Suggest.Ini"));
  }
  bool settingsExist() const {
    struct stat st {};
    return ::stat(env.ctx.settingsFile().c_str(), &st) == 0;
  }
  // The order is ftp, binary, pages, the same in which the questions are asked, so expected
  // vectors and queued answers line up.
  std::vector<std::string> selected() const { return {chosen.ftp, chosen.binary, chosen.pages}; }
  // Keeps the log lines that start with "LPS " and drops those four characters, so that other log
  // lines do not disturb the comparison.
  std::vector<std::string> markers() const {
    std::vector<std::string> out;
    for (const auto& l : env.logLines())
      if (l.rfind("LPS ", 0) == 0) out.push_back(l.substr(4));
    return out;
  }
};

// Has no Used key, so written to Suggest.Ini as it stands it counts as due.
const char* const kAllSuggested =
    "[Servers]\r\nFTP=ftp2@srv\r\nHTTPBinary=bin2@srv\r\nHTTPPages=pages2@srv\r\n";
const char* const kAllFirst =
    "[Servers]\r\nFTP=ftp1@srv\r\nHTTPBinary=bin1@srv\r\nHTTPPages=pages1@srv\r\n";

// Suggest.Ini is created just to hold the Used mark, while the settings file is not created,
// because nothing was accepted.
TEST_F(Servers, NothingStoredNothingSuggestedSelectsTheFirsts) {
  select();
  EXPECT_EQ(selected(), (std::vector<std::string>{"ftp1@srv", "bin1@srv", "pages1@srv"}));
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_EQ(env.dir.read("Suggest.Ini"), "[Servers]\r\nUsed=1\r\n");
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(settingsExist());
  // Due all the same (Used was missing): the tray went away and came back.
  EXPECT_EQ(env.taskIcon.activeHistory, (std::vector<bool>{false, true}));
}

// With no stored choice there is nothing to ask about, so the suggestions apply at once. Marking
// the file used must add its key without touching the others.
TEST_F(Servers, WithoutSettingsTheSuggestionsAreTakenWithoutAQuestion) {
  writeSuggest(kAllSuggested);
  select();
  EXPECT_EQ(selected(), (std::vector<std::string>{"ftp2@srv", "bin2@srv", "pages2@srv"}));
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_EQ(suggestion("Used"), "1");
  EXPECT_EQ(suggestion("FTP"), "ftp2@srv");  // the rest of the file stays
}

// One role differs, so there is one question, but accepting it writes all three roles. The two
// unchanged ones are stored with their present selection.
TEST_F(Servers, AcceptedSuggestionAsksOnceAndStoresAllThree) {
  writeSettings(kAllFirst);
  writeSuggest("[Servers]\r\nHTTPBinary=bin2@srv\r\n");
  // Starts as true so that the later check also fails if the dialog callback never runs.
  bool trayDuringQuestion = true;
  env.dialogs.onShow = [&] { trayDuringQuestion = env.taskIcon.active; };
  env.dialogs.answers = {mrYes};
  select();
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  const auto& q = env.dialogs.shown[0];
  // The text is compared whole, including the uneven "\r\n\n" before the second sentence.
  EXPECT_EQ(q.text,
            "The Http Binary Server is set to bin1@srv but we believe bin2@srv is better right "
            "now.\r\n\nPress Yes to accept this change. Press No to continue using bin1@srv");
  EXPECT_EQ(q.type, DlgType::Information);
  EXPECT_EQ(q.dlgButtons, unsigned{mbYes | mbNo});
  EXPECT_FALSE(trayDuringQuestion);
  EXPECT_TRUE(env.taskIcon.active);
  EXPECT_FALSE(env.windows.visible);  // the hidden main window stays hidden
  EXPECT_TRUE(accepted);
  EXPECT_EQ(selected(), (std::vector<std::string>{"ftp1@srv", "bin2@srv", "pages1@srv"}));
  EXPECT_EQ(setting("FTP"), "ftp1@srv");
  EXPECT_EQ(setting("HTTPBinary"), "bin2@srv");
  EXPECT_EQ(setting("HTTPPages"), "pages1@srv");
}

// One accepted answer is enough to write the settings, and the refused roles must then be stored
// with the old names, not with the suggested ones.
TEST_F(Servers, AcceptOneRefuseAnotherStoresTheCurrentSelections) {
  writeSettings(kAllFirst);
  writeSuggest(kAllSuggested);
  env.dialogs.answers = {mrNo, mrYes, mrNo};  // FTP, binary, pages
  select();
  ASSERT_EQ(env.dialogs.shown.size(), 3u);
  EXPECT_NE(env.dialogs.shown[0].text.find("The Ftp Server is set to ftp1@srv"), std::string::npos);
  EXPECT_NE(env.dialogs.shown[2].text.find("The Http Page Server is set to pages1@srv"),
            std::string::npos);
  EXPECT_EQ(selected(), (std::vector<std::string>{"ftp1@srv", "bin2@srv", "pages1@srv"}));
  EXPECT_EQ(setting("FTP"), "ftp1@srv");
  EXPECT_EQ(setting("HTTPBinary"), "bin2@srv");
  EXPECT_EQ(setting("HTTPPages"), "pages1@srv");
  // Compared with the run in UsedFileAsksNothing, this one adds 909159, one 93900 for each
  // question (ahead of 92900, 92905 and 92910), and 90978 and 90920 near the end.
  EXPECT_EQ(markers(),
            (std::vector<std::string>{"90915", "909159", "90916", "90917", "93900", "92900",
                                      "92901", "92902",  "92903", "92904", "93900", "92905",
                                      "92906", "92907",  "92908", "92909", "93900", "92910",
                                      "92911", "92912",  "90977", "90978", "90919", "90920"}));
}

// Cancel counts as No. The settings must stay the same byte for byte, yet the suggestion is still
// marked used, so the same questions do not come back at the next start.
TEST_F(Servers, RefusedSuggestionsWriteNoSettings) {
  writeSettings(kAllFirst);
  const std::string before = env.dir.read("config/ZORVIK.INI");
  writeSuggest(kAllSuggested);
  env.dialogs.answers = {mrNo, mrCancel, mrNo};
  select();
  EXPECT_EQ(env.dialogs.shown.size(), 3u);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(selected(), (std::vector<std::string>{"ftp1@srv", "bin1@srv", "pages1@srv"}));
  EXPECT_EQ(env.dir.read("config/ZORVIK.INI"), before);
  EXPECT_EQ(suggestion("Used"), "1");
}

TEST_F(Servers, UsedFileAsksNothing) {
  writeSettings(kAllFirst);
  // The constant ends inside [Servers] with a line break, so the appended key falls into that
  // section.
  writeSuggest(std::string(kAllSuggested) + "Used=1\r\n");
  select();
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_TRUE(env.taskIcon.activeHistory.empty());
  EXPECT_EQ(selected(), (std::vector<std::string>{"ftp1@srv", "bin1@srv", "pages1@srv"}));
  // No 909159 (a due suggestion), no question markers.
  EXPECT_EQ(markers(),
            (std::vector<std::string>{"90915", "90916", "90917", "92900", "92901", "92902", "92903",
                                      "92904", "92905", "92906", "92907", "92908", "92909", "92910",
                                      "92911", "92912", "90977", "90919"}));
}

// The tool's choice: a due suggestion is neither offered nor marked used, nothing is written.
TEST_F(Servers, WithoutAskingTakesStoredElseSuggestedElseFirstAndWritesNothing) {
  // Each role takes another path: FTP has a stored and a suggested name and keeps the stored
  // ftp1@srv, binary has only the suggestion bin2@srv, and the stored page server is not in the
  // list, so pages falls back to pages1@srv.
  writeSettings("[Servers]\r\nFTP=ftp1@srv\r\nHTTPPages=nowhere\r\n");
  const std::string settingsBefore = env.dir.read("config/ZORVIK.INI");
  writeSuggest("[Servers]\r\nFTP=ftp2@srv\r\nHTTPBinary=bin2@srv\r\n");
  const std::string suggestBefore = env.dir.read("Suggest.Ini");
  SelectRoleServersWithoutAsking(env.ctx, lists, chosen);
  EXPECT_EQ(selected(), (std::vector<std::string>{"ftp1@srv", "bin2@srv", "pages1@srv"}));
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_TRUE(env.taskIcon.activeHistory.empty());
  EXPECT_EQ(env.dir.read("Suggest.Ini"), suggestBefore);
  EXPECT_EQ(env.dir.read("config/ZORVIK.INI"), settingsBefore);
  EXPECT_EQ(markers(),
            (std::vector<std::string>{"90915", "90916", "90917", "92900", "92901", "92902", "92903",
                                      "92904", "92905", "92906", "92907", "92908", "92909", "92910",
                                      "92911", "92912", "90919"}));
}

// Differs from select(), which would create Suggest.Ini to mark it used even when nothing is
// suggested.
TEST_F(Servers, WithoutAskingCreatesNoFile) {
  SelectRoleServersWithoutAsking(env.ctx, lists, chosen);
  EXPECT_EQ(selected(), (std::vector<std::string>{"ftp1@srv", "bin1@srv", "pages1@srv"}));
  struct stat st {};
  EXPECT_NE(::stat(env.dir.file("Suggest.Ini").c_str(), &st), 0);
  EXPECT_FALSE(settingsExist());
}

// Anything but a number in Used leaves the suggestion due, and the mark then replaces the old text
// with 1.
TEST_F(Servers, UsedThatIsNotANumberIsDue) {
  writeSettings(kAllFirst);
  writeSuggest("[Servers]\r\nFTP=ftp2@srv\r\nUsed=yes\r\n");
  env.dialogs.answers = {mrNo};
  select();
  EXPECT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(suggestion("Used"), "1");
}

// On a case-sensitive file system a fixed spelling would miss this file, ask again and write a
// second one. The Used=1 inside proves that it was read.
TEST_F(Servers, SuggestionFileFoundWhateverTheCaseOfItsName) {
  writeSettings(kAllFirst);
  env.dir.write("SUGGEST.INI", "[Servers]\r\nUsed=1\r\nFTP=ftp2@srv\r\n");
  select();
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_EQ(env.dir.read("Suggest.Ini"), "");  // none created beside it
}

// A suggestion equal to the stored choice is settled without a question, but it is still marked
// used.
TEST_F(Servers, SuggestionTheUserHasAsksNothing) {
  writeSettings(kAllFirst);
  writeSuggest(kAllFirst);
  select();
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_EQ(suggestion("Used"), "1");
}

// One suggested name is not in its list at all and the other differs from a listed one only in
// case; both count as unlisted, although the file is due.
TEST_F(Servers, UnlistedSuggestionIsNotOffered) {
  writeSettings(kAllFirst);
  writeSuggest("[Servers]\r\nFTP=gone@srv\r\nHTTPPages=PAGES2@SRV\r\n");
  select();
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_EQ(selected(), (std::vector<std::string>{"ftp1@srv", "bin1@srv", "pages1@srv"}));
}

// Used=1 keeps questions out of the way, so the result depends on the stored names alone. FTP2@SRV
// does not match ftp2@srv and gives way to the first of the list.
TEST_F(Servers, StoredNameDifferingInCaseIsNotFound) {
  writeSettings("[Servers]\r\nFTP=FTP2@SRV\r\nHTTPBinary=bin2@srv\r\nHTTPPages=nowhere\r\n");
  writeSuggest("[Servers]\r\nUsed=1\r\n");
  select();
  EXPECT_EQ(selected(), (std::vector<std::string>{"ftp1@srv", "bin2@srv", "pages1@srv"}));
}

// A placeholder (an address at a domain reserved for examples) is never chosen for the user:
// not as the first of its list, not as a suggestion, at the start or in the tool, and a
// suggested one is not offered. One the user stored stays the user's choice.
TEST_F(Servers, APlaceholderIsNeverChosenForTheUser) {
  // Pages and ftp each hold a placeholder ahead of a usable name, while binary holds nothing else,
  // so its selection has to stay empty.
  lists.pages = {"pages@gateway.example", "pages@own.lan"};
  lists.binary = {"bin1@gateway.example", "bin2@x.invalid"};
  lists.ftp = {"ftp1@srv.test", "ftp2@srv"};
  const std::vector<std::string> firstReachable{"ftp2@srv", "", "pages@own.lan"};
  const char* const placeholders =
      "[Servers]\r\nFTP=ftp1@srv.test\r\nHTTPBinary=bin1@gateway.example\r\n"
      "HTTPPages=pages@gateway.example\r\n";
  // The first pass has no suggestions and the second has only placeholders. Each pass rewrites
  // Suggest.Ini, which removes the Used mark left by the pass before and makes the file due again.
  for (const char* suggest : {"", placeholders}) {
    SCOPED_TRACE(suggest);
    writeSuggest(suggest);
    select();
    EXPECT_EQ(selected(), firstReachable);
    EXPECT_TRUE(env.dialogs.shown.empty());
    EXPECT_FALSE(settingsExist());
    // Cleared so that the next comparison shows what the second call chose and not what select()
    // left behind.
    chosen = {};
    SelectRoleServersWithoutAsking(env.ctx, lists, chosen);
    EXPECT_EQ(selected(), firstReachable);
  }
  // Due, with the user's own choices stored: a placeholder suggestion is not offered.
  writeSettings("[Servers]\r\nFTP=ftp2@srv\r\nHTTPPages=pages@own.lan\r\n");
  // Written anew because the earlier select() marked the file used, and a used file would ask
  // nothing in any case.
  writeSuggest(placeholders);
  select();
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_EQ(selected(), firstReachable);
  // Stored, a placeholder is the user's own choice (its requests are refused when sent).
  writeSettings(placeholders);
  select();
  EXPECT_EQ(selected(), (std::vector<std::string>{"ftp1@srv.test", "bin1@gateway.example",
                                                  "pages@gateway.example"}));
}

// The old name has to be replaced by an empty one; otherwise a server that is no longer listed
// would stay selected.
TEST_F(Servers, EmptyRoleListStaysWithoutSelection) {
  lists.ftp.clear();
  chosen.ftp = "stale";
  select();
  EXPECT_EQ(chosen.ftp, "");
}

TEST_F(Servers, UnwritableSuggestionFileRaisesAndBringsTheTrayBack) {
  // A folder under the file's name makes the write fail even for root, which permission bits would
  // not do.
  ASSERT_EQ(::mkdir(env.dir.file("Suggest.Ini").c_str(), 0700), 0);
  EXPECT_THROW(select(), ini::IniWriteError);
  EXPECT_TRUE(env.taskIcon.active);
  // The choices are made before the Used mark is written, so they are in place although the call
  // throws.
  EXPECT_EQ(selected(), (std::vector<std::string>{"ftp1@srv", "bin1@srv", "pages1@srv"}));
}

TEST_F(Servers, UnwritableSettingsAfterAnAcceptRaises) {
  writeSettings(kAllFirst);
  writeSuggest("[Servers]\r\nFTP=ftp2@srv\r\n");
  // While the question is open the settings file becomes unwritable.
  env.dialogs.onShow = [&] {
    ::unlink(env.ctx.settingsFile().c_str());
    ::mkdir(env.ctx.settingsFile().c_str(), 0700);
  };
  // After Yes the settings have to be written, and by then a folder stands at their path.
  env.dialogs.answers = {mrYes};
  EXPECT_THROW(select(), ini::IniWriteError);
  // The marker is still 90919, without the 90920 that a successful accept logs next. Used is
  // already 1, so Suggest.Ini is marked before the settings are written.
  EXPECT_EQ(env.ctx.StepMarker, 90919);
  EXPECT_TRUE(env.taskIcon.active);
  EXPECT_EQ(suggestion("Used"), "1");
}

// --- info labels ---

struct InfoCase {
  const char* name;
  std::string info, label;
};

class InfoLabel : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoLabel, ShortPartBeforeTheFirstBackQuote) {
  EXPECT_EQ(InfoLabelText(GetParam().info), GetParam().label);
}

// The text before the first back quote is kept and the click hint added. With a leading back quote
// that part is empty and the label is the hint alone; without any back quote the text is the whole
// label and gets no hint.
INSTANTIATE_TEST_SUITE_P(
    Servers, InfoLabel,
    ::testing::Values(InfoCase{"ThreeParts", "Fast`line 2`line 3", "Fast <click for more info>"},
                      InfoCase{"NoBackQuote", "Just this", "Just this"}, InfoCase{"Empty", "", ""},
                      InfoCase{"LeadingBackQuote", "`more", " <click for more info>"}),
    [](const auto& row) { return std::string(row.param.name); });

class ServerInfo : public Servers {
 protected:
  // The base SetUp still has to run for the role lists. The ftp server is left without Info on
  // purpose, for the cases where there is nothing to show.
  void SetUp() override {
    Servers::SetUp();
    env.dir.write("uservers.da2",
                  "[pages1@srv]\r\nType=0\r\nInfo=Fast`line 2`line 3\r\n"
                  "[bin1@srv]\r\nType=1\r\nInfo=Plain words\r\n"
                  "[ftp1@srv]\r\nType=2\r\n");
  }
};

TEST_F(ServerInfo, LabelsFollowTheChosenServers) {
  // The zorvik:: prefix is needed because the fixture has the same name as the function and hides
  // it inside the test. The names go in as pages, binary, ftp, the reverse of selected().
  ServerInfoLabels labels = zorvik::ServerInfo(env.ctx, {"pages1@srv", "bin1@srv", "ftp1@srv"});
  EXPECT_EQ(labels.pages, "Fast <click for more info>");
  EXPECT_EQ(labels.binary, "Plain words");
  EXPECT_EQ(labels.ftp, "");  // no Info
  EXPECT_EQ(env.logLines(), (std::vector<std::string>{"UDSI"}));

  // An empty selection gives an empty label.
  labels = zorvik::ServerInfo(env.ctx, {"", "bin1@srv", "ftp1@srv"});
  EXPECT_EQ(labels.pages, "");
}

// Every back quote turns into a line break and the server name is shown in capitals. A server
// without Info still gets its box, with the heading alone.
TEST_F(ServerInfo, ExpandedDescription) {
  for (const char* server : {"pages1@srv", "bin1@srv", "ftp1@srv"})
    ShowExpandedServerInfo(env.ctx, server);
  ASSERT_EQ(env.dialogs.shown.size(), 3u);
  EXPECT_EQ(env.dialogs.shown[0].text,
            "Expanded information (if any) about PAGES1@SRV is shown below:\r\n\n"
            "Fast\r\nline 2\r\nline 3");
  EXPECT_EQ(env.dialogs.shown[1].text,
            "Expanded information (if any) about BIN1@SRV is shown below:\r\n\nPlain words");
  EXPECT_EQ(env.dialogs.shown[2].text,
            "Expanded information (if any) about FTP1@SRV is shown below:\r\n\n");
  EXPECT_EQ(env.dialogs.shown[0].kind, "box");
  EXPECT_EQ(env.dialogs.shown[0].icon, IconKind::None);
  EXPECT_EQ(env.dialogs.shown[0].caption, "Zorvik");
  EXPECT_EQ(env.dialogs.shown[0].buttons, kButtonsOk);
}

}  // namespace
}  // namespace zorvik
