// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "capture/url.h"
#include "fakes/fakes.h"

namespace zorvik {
namespace {

// Checks the URL text functions and the confirmation question built on them. The string functions
// are run over literal inputs, mostly in tables of input and expected result, and a failing table
// row prints its input. The last two tests need a window and a dialog, so they pass a FakeEnv's
// ctx: answers are scripted before the call, and the recorded dialogs and window state are read
// back after it.
TEST(IsSupportedURL, Table) {
  const struct {
    std::string text;
    bool supported;
  } cases[] = {
      {"HTTP://Host/Page", true},
      {"Gopher://host/", true},
      {"news:comp.lang", true},
      {"ftp://h/f", true},
      {" http://host/", false},
      {"https://host/", true},
      {"HTTPS://Host/Page", true},
      {"hTtPs://h/", true},
      {" https://host/", false},
      {"https:/host/", false},
      {"https://a/\r\nhttps://b/", false},
      {"httpss://host/", false},
      {"http://a/\r\nhttp://b/", false},
      {"http://a/\nhttp://b/", true},
      {"http:/", false},
      {"", false},
      {"mailto:x@y", false},
      {std::string("http://a\0b", 10), true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSupportedURL(c.text), c.supported) << c.text;
}

TEST(IsMailserverRequest, OnlyWithoutAScheme) {
  // The literal is split before "body" because a hex escape takes every hex digit that follows:
  // unsplit, the b would join \x9f.
  EXPECT_TRUE(
      IsMailserverRequest("mailserver:a@b\x9fsubj\x9f"
                          "body"));
  // The word need not open the text, but its case counts, and a URL scheme in any letter case
  // rules it out.
  EXPECT_TRUE(IsMailserverRequest("xx mailserver:a@b"));
  EXPECT_FALSE(IsMailserverRequest("http://h/?q=mailserver:x"));
  EXPECT_FALSE(IsMailserverRequest("Https://h/?q=mailserver:x"));
  EXPECT_FALSE(IsMailserverRequest("NEWS:mailserver:x"));
  EXPECT_FALSE(IsMailserverRequest("MAILSERVER:a@b"));
}

// Two rules exclude each other here. A second URL inside the text wins and is kept to the end,
// fragment and any third URL included. Otherwise an http or https text is cut at its #, while ftp,
// gopher and mailserver texts keep theirs.
TEST(NormaliseURL, Table) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"http://a/ http://b/", "http://b/"},
      {"http://a/\nhttp://b/", "http://b/"},
      {"http://a/ http://b/ http://c/", "http://b/ http://c/"},
      {"http://proxy/ftp://site/pub/a.zip", "ftp://site/pub/a.zip"},
      {"http://go/?to=http://real/page#top", "http://real/page#top"},
      {"http://real/page#top", "http://real/page"},
      {"http://host/page#part", "http://host/page"},
      {"ftp://host/a#b", "ftp://host/a#b"},
      {"HTTP://x/HTTP://y/", "HTTP://y/"},
      {"Http://proxy/Ftp://site/a.zip", "Ftp://site/a.zip"},
      {"http://a/hTtP://b/#x", "hTtP://b/#x"},
      {"mailserver:a@b#c", "mailserver:a@b#c"},
      {"http://", "http://"},
      // https:// is cut as http:// is, and a second URL of either scheme counts.
      {"https://host/page#part", "https://host/page"},
      {"HTTPS://proxy/ftp://site/pub/a.zip", "ftp://site/pub/a.zip"},
      {"https://go/?to=https://real/page#top", "https://real/page#top"},
      {"https://go/?to=http://real/page", "http://real/page"},
      {"http://go/?to=HTTPS://real/page", "HTTPS://real/page"},
      {"https://a/ http://b/ https://c/", "http://b/ https://c/"},
      {"http://a/ https://b/ http://c/", "https://b/ http://c/"},
      {"https://", "https://"},
      {"https://a/b", "https://a/b"},
      {"gopher://h/#x", "gopher://h/#x"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormaliseURL(c.in), c.out) << c.in;
}

TEST(URLExtension, Table) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"http://host/a/file.ZIP", "ZIP"}, {"http://x.y", "y"},
      {"http://x.y/dir", "y/dir"},       {"http://host", ""},
      {"http://host/dir/", ""},          {"", ""},
      {"f.zip?x=1", "zip?x=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(URLExtension(c.in), c.out) << c.in;
}

TEST(CompleteURL, AddsASlashBelowThree) {
  EXPECT_EQ(NormaliseURL(CompleteURL("http://host")), "http://host/");
  EXPECT_EQ(NormaliseURL(CompleteURL("http://host#top")), "http://host");
  EXPECT_EQ(NormaliseURL(CompleteURL("Https://host#top")), "Https://host");
  EXPECT_EQ(CompleteURL("https://host/a"), "https://host/a");
  EXPECT_EQ(CompleteURL("news:comp.lang"), "news:comp.lang/");
  EXPECT_EQ(CompleteURL("ftp://host/dir/file"), "ftp://host/dir/file");
  EXPECT_EQ(CompleteURL("mailserver:a@b"), "mailserver:a@b");
}

// Policy 0 asks for a plain page, 1 goes by the extension, and 2 does not ask even for a zip.
// Values outside 0 to 2 ask, as 0 does.
TEST(NeedsConfirmation, ByPolicy) {
  EXPECT_TRUE(NeedsConfirmation("http://host/page.htm", 0));
  EXPECT_TRUE(NeedsConfirmation("http://host/SETUP.EXE", 1));
  EXPECT_TRUE(NeedsConfirmation("http://host/a.zip", 1));
  EXPECT_FALSE(NeedsConfirmation("http://host/setup.exe/", 1));
  EXPECT_FALSE(NeedsConfirmation("http://host/page.htm", 1));
  // The query counts as part of the extension, "zip?x=1", which is no match for zip.
  EXPECT_FALSE(NeedsConfirmation("http://host/f.zip?x=1", 1));
  EXPECT_FALSE(NeedsConfirmation("http://host/a.zip", 2));
  EXPECT_TRUE(NeedsConfirmation("http://host/page.htm", -1));
  EXPECT_TRUE(NeedsConfirmation("http://host/page.htm", 3));
}

TEST(AskToConfirm, QuestionWithMainWindowOutOfSightAndBack) {
  test::FakeEnv env;
  env.windows.visible = true;
  env.windows.left = 33;
  env.windows.top = 120;
  int topDuringQuestion = 0;
  // The position is sampled while the question is up, since the window is back in place once the
  // call returns.
  env.dialogs.onShow = [&] { topDuringQuestion = env.windows.top; };
  env.dialogs.answers = {kIdYes};
  EXPECT_TRUE(AskToConfirm(env.ctx, "http://host/file.zip", "Request "));
  // An assertion that stops the test, as the next line indexes the first dialog.
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  const auto& q = env.dialogs.shown[0];
  EXPECT_EQ(q.text, "Request http://host/file.zip by e-mail?");
  EXPECT_EQ(q.caption, "Zorvik");
  EXPECT_EQ(q.icon, IconKind::Question);
  EXPECT_EQ(q.buttons, kButtonsYesNo);
  EXPECT_EQ(topDuringQuestion, -5000);
  EXPECT_EQ(env.windows.top, 120);
  EXPECT_EQ(env.windows.left, 33);
  EXPECT_TRUE(env.windows.visible);
  EXPECT_FALSE(env.windows.topmost);
  EXPECT_GE(env.windows.taskbarHides, 1);

  // A window hidden beforehand must stay hidden afterwards, and Cancel counts as a refusal.
  env.windows.visible = false;
  env.dialogs.answers = {kIdCancel};
  EXPECT_FALSE(AskToConfirm(env.ctx, "http://h/", "Queue request for "));
  EXPECT_EQ(env.dialogs.shown.back().text, "Queue request for http://h/ by e-mail?");
  EXPECT_FALSE(env.windows.visible);
}

TEST(ConfirmRequest, AsksOnlyWhenThePolicyAsks) {
  test::FakeEnv env;
  // With No as the scripted answer, a true result under policy 2 can't come from the dialog.
  env.dialogs.answers = {kIdNo};
  EXPECT_TRUE(ConfirmRequest(env.ctx, "http://h/a.zip", "Request ", 2));
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_FALSE(ConfirmRequest(env.ctx, "http://h/a.zip", "Request ", 1));
  EXPECT_EQ(env.dialogs.shown.size(), 1u);
}

}  // namespace
}  // namespace zorvik
