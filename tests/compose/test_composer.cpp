// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/url.h"
#include "compose/composer.h"
#include "compose/hicombo.h"
#include "compose/serverdir.h"
#include "core/context.h"
#include "core/controls.h"
#include "fakes/fakes.h"
#include "ini/profile.h"
#include "mail/message.h"
#include "text/readastr.h"

namespace zorvik {
namespace {

using test::FakeEnv;

// Checks how a copied text becomes a request mail: the extension lists sort a URL into page or
// binary, and the composer fills a Message from the chosen server's record, its template or verb,
// and the format and chunk settings. ComposerTest and FtpScriptTest use small invented records in
// a temporary directory, while ShippedData copies the project's data directory and checks that
// records, templates, hot list and tips agree. Settings, log and message carry over between calls
// within one test, so tests making several requests set, delete or count what they depend on.
const char kPageExt[] = "htm\nhtml\nphp\ncgi\n";
// These lines end in CR LF and those of the other list in LF alone, so both forms are read. An
// extension found on either list makes the URL a page or text; one on neither list makes it
// binary.
const char kTextExt[] = "txt\r\nasc\r\n";

// IsBinaryUrl -----------------------------------------------------------------------------

struct BinaryCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold letters,
  // digits or underscores, without blanks.
  const char* name;
  std::string url;
  bool binary;
};

class IsBinaryUrlTest : public ::testing::TestWithParam<BinaryCase> {};

// Both lists are written for each row, as a parameterised test gets a new FakeEnv every time. The
// URL is streamed so that a failure shows the text as well as the row name.
TEST_P(IsBinaryUrlTest, Classifies) {
  FakeEnv env;
  env.dir.write("nbinary.ext", kPageExt);
  env.dir.write("unbinary.txt", kTextExt);
  EXPECT_EQ(IsBinaryUrl(env.ctx, GetParam().url), GetParam().binary) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsBinaryUrlTest,
    ::testing::Values(BinaryCase{"Program", "http://host/setup.exe", true},
                      BinaryCase{"ArchiveInCapitals", "http://host/A.ZIP", true},
                      BinaryCase{"Page", "http://host/index.html", false},
                      BinaryCase{"PageInCapitals", "http://host/name.HTM", false},
                      BinaryCase{"TextFromSecondList", "http://host/readme.txt", false},
                      BinaryCase{"EndsWithSlash", "http://host/setup.exe/", false},
                      BinaryCase{"NoFullStop", "http://localhost/cgi-bin/prog", false},
                      BinaryCase{"FullStopsOnlyInHost", "http://www.host.com/dir/file", false},
                      BinaryCase{"LongExtensionLosesQuery", "http://host/page.htm?a=1", false},
                      BinaryCase{"ShortExtensionKeepsQuery", "http://host/file.gz?x", true},
                      BinaryCase{"FullStopInQueryDoesNotHidePath", "http://host/page.php?v=1.5",
                                 false},
                      BinaryCase{"QueryOnlyAfterSlash", "http://host/dir/?v=1.5", false},
                      BinaryCase{"PrefixOfAPageExtension", "http://host/old.ht", false},
                      BinaryCase{"ExtensionLongerThanListLine", "http://host/a.htmlx", true},
                      BinaryCase{"Gopher", "gopher://host/1/file.tar", true},
                      BinaryCase{"Empty", "", false}),
    [](const auto& row) { return std::string(row.param.name); });

// Adds the list files one at a time under a single context. Each new file changes the next answer,
// so the classifier must not hold on to an earlier reading of the lists, nor to the fact that a
// file was absent.
TEST(IsBinaryUrl, ListFilesAreOptionalAndFoundInAnyCase) {
  FakeEnv env;
  EXPECT_TRUE(IsBinaryUrl(env.ctx, "http://host/index.html"));  // no lists: every extension
  // A URL that ends in a slash has no extension to look up, so it stays a page even with no list
  // present.
  EXPECT_FALSE(IsBinaryUrl(env.ctx, "http://host/"));
  env.dir.write("NBINARY.EXT", "html\n");
  EXPECT_FALSE(IsBinaryUrl(env.ctx, "http://host/index.html"));
  // With the first list alone, txt is still unlisted and so binary; the second file below turns
  // the same URL into a page.
  EXPECT_TRUE(IsBinaryUrl(env.ctx, "http://host/notes.txt"));
  env.dir.write("UnBinary.Txt", "txt");  // no line end after the last line
  EXPECT_FALSE(IsBinaryUrl(env.ctx, "http://host/notes.txt"));
}

// ComposeRequest --------------------------------------------------------------------------

const char kDirectory[] =
    "[pages@x]\r\nType=0\r\nSubject=page subject\r\nverbPagesHttp=GET\r\n"
    "[tplpages@x]\r\nType=0\r\nSubject=s\r\nfilePagesHttp=Page.Tpl\r\nverbPagesHttp=VERB\r\n"
    "[bin@x]\r\nType=1\r\nSubject=bin subject\r\nverbBinaryHttp=SEND\r\nverbSplit=SPLIT\r\n"
    "NoChunk=WHOLE\r\nfileBinaryHttpU=u.tpl\r\nfileBinaryHttpM=m.tpl\r\n"
    "[binverb@x]\r\nType=1\r\nverbBinaryHttp=BIN\r\nverbSplit=SPLIT\r\nNoChunk=WHOLE\r\n"
    "[ftp@x]\r\nType=2\r\nopen=open\r\nbinary=mode binary\r\nuuencode=uuencode\r\nmime=mime\r\n"
    "btoa=btoa\r\nverbSplit=size\r\nverbSplitsuffix=k\r\nnosplit=nosplit\r\ncd=cd\r\nls=ls\r\n"
    "Subject=never used\r\n"
    "[bare@x]\r\nType=2\r\nopen=open\r\n"
    "[same@x]\r\nType=2\r\nftp=same\r\nSubject=ftp subject\r\nverbBinaryHttp=FTPVERB\r\n"
    "verbSplit=CHUNK\r\nNoChunk=ONE\r\nfileBinaryHttpM=samem.tpl\r\n"
    "[notsame@x]\r\nType=2\r\nftp=Same\r\nopen=open\r\n";

// Common ground for the composer tests: a directory of invented servers, one server per role, and
// a message already full of old content. A test that composes successfully therefore also shows
// that nothing old survived.
class ComposerTest : public ::testing::Test {
 protected:
  // Some tests call this again in mid-test to refill the message. It then also puts servers back
  // to the three defaults, but leaves the settings and the debug log as they are.
  void SetUp() override {
    env.dir.write("uservers.da2", kDirectory);
    env.dir.write("nbinary.ext", kPageExt);
    env.dir.write("unbinary.txt", kTextExt);
    // In templates the byte FE marks where the URL goes and FD where the chunk clause goes. The
    // page template holds FE twice, so a composer that replaced just the first marker would fail.
    env.dir.write("page.tpl", "page \xFE and \xFE \xFD end");
    env.dir.write("u.tpl", "U \xFD\r\nget \xFE");
    env.dir.write("m.tpl", "M \xFD\r\nget \xFE");
    env.dir.write("samem.tpl", "SAME \xFD \xFE");
    // The order is page, binary, FTP. A test that needs another server overwrites one field or the
    // whole selection.
    servers = {"pages@x", "bin@x", "ftp@x"};
    // Everything the composer must clear.
    msg.Recipients = {{"old@x", "Old"}};
    msg.CC = {{"cc@x", ""}};
    msg.BCC = {{"bcc@x", ""}};
    msg.Subject = "old";
    msg.Body = {"old body"};
    msg.Sender = "me@x";
    msg.Headers = {{"X-Old", "1"}};
    msg.Attachments = {{"a.bin", "data"}};
  }

  // Uses the overload without a log function, so the log lines land in DebugLog.Txt in the test
  // directory. The message is reused from call to call and is not emptied here.
  bool Compose(const std::string& text) { return ComposeRequest(env.ctx, msg, text, servers); }

  // The one body item and the one recipient, or how many there were.
  std::string Body() const {
    // With any count but one this returns a text such as "<0 items>", which makes a failed
    // comparison readable and avoids indexing an empty vector. An empty result thus means one
    // empty body item, not a missing body.
    return msg.Body.size() == 1 ? msg.Body[0] : "<" + std::to_string(msg.Body.size()) + " items>";
  }
  std::string To() const {
    return msg.Recipients.size() == 1
               ? msg.Recipients[0].address
               : "<" + std::to_string(msg.Recipients.size()) + " recipients>";
  }

  // For a successful request: recipient, subject and body are the only fields the composer fills.
  // The sender must be empty too, although SetUp gave one.
  void ExpectOnlyFields() const {
    EXPECT_TRUE(msg.CC.empty());
    EXPECT_TRUE(msg.BCC.empty());
    EXPECT_TRUE(msg.Headers.empty());
    EXPECT_TRUE(msg.Attachments.empty());
    EXPECT_EQ(msg.Sender, "");
    // Stops this helper before the index below when there is no recipient. An ASSERT leaves just
    // the function it stands in, so the calling test runs on.
    ASSERT_EQ(msg.Recipients.size(), 1u);
    EXPECT_EQ(msg.Recipients[0].name, "");
  }

  // For a refused request: the old content must be gone as well, so a caller that overlooks the
  // false result is not left holding the previous mail.
  void ExpectNothing() const {
    EXPECT_TRUE(msg.Recipients.empty());
    EXPECT_TRUE(msg.Body.empty());
    EXPECT_EQ(msg.Subject, "");
    EXPECT_TRUE(msg.CC.empty() && msg.BCC.empty() && msg.Headers.empty() &&
                msg.Attachments.empty() && msg.Sender.empty());
  }

  FakeEnv env;
  ServerSelection servers;
  Message msg;
};

// Mail-server requests.
TEST_F(ComposerTest, MailserverRequestPacksRecipientSubjectAndBodyLines) {
  // The byte 9F separates the fields: the first is the recipient, the second the subject, and the
  // remaining ones are body lines. Three lines are joined by two CR LF pairs, with none after the
  // last.
  ASSERT_TRUE(Compose("mailserver:list@y\x9FSub ject\x9Fline 1\x9Fline 2\x9Fline 3"));
  ExpectOnlyFields();
  EXPECT_EQ(To(), "list@y");
  EXPECT_EQ(msg.Subject, "Sub ject");
  EXPECT_EQ(Body(), "line 1\r\nline 2\r\nline 3");
  // The test clock stands still, so the stamp can be written out. It comes once per log entry: the
  // second and third body lines have none, as the whole body is one entry.
  const std::string at = "15/03/2023 12:00:00: ";
  EXPECT_EQ(env.log(), at + "To: list@y\r\n" + at + "Subject: Sub ject\r\n" + at +
                           "Body: line 1\r\nline 2\r\nline 3\r\n");
}

// Covers missing fields, text before the keyword and overlong fields. Recipient and subject are
// cut at 255 characters, so 300 go in and 255 are expected. Once the fields are split, a further
// "mailserver:" in the body is plain text.
TEST_F(ComposerTest, MailserverRequestFieldsTable) {
  struct Row {
    std::string text, to, subject, body;
  } rows[] = {
      {"mailserver:only@y", "only@y", "", ""},
      {"mailserver:r@y\x9Fsubject only", "r@y", "subject only", ""},
      {"mailserver:r@y\x9F\x9F", "r@y", "", ""},
      {"see mailserver:r@y\x9Fs\x9F"
       "b",
       "r@y", "s", "b"},
      {"mailserver:r@y\x9Fs\x9Fmailserver:x", "r@y", "s", "mailserver:x"},
      {"mailserver:r@y\x9F" + std::string(300, 's') +
           "\x9F"
           "b",
       "r@y", std::string(255, 's'), "b"},
      {"mailserver:" + std::string(300, 'r') + "\x9Fs", std::string(255, 'r'), "s", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    ASSERT_TRUE(Compose(r.text));
    EXPECT_EQ(To(), r.to);
    EXPECT_EQ(msg.Subject, r.subject);
    // An empty expected body still requires exactly one body item, since Body() would return "<0
    // items>" for none.
    EXPECT_EQ(Body(), r.body);
  }
}

TEST_F(ComposerTest, MailserverRecipientMustBeOneLine) {
  // The three rows hold a line break in the address, an empty address and a NUL in the address.
  // The last needs its length spelled out, 11 + 3 + 1 + 3 = 18, because a string built from the
  // bare literal would end at the NUL and look valid.
  for (const std::string& text : {std::string("mailserver:a@y\r\nRCPT TO:<b@y>\x9Fs\x9F"
                                              "b"),
                                  std::string("mailserver:\x9Fs\x9F"
                                              "b"),
                                  std::string("mailserver:a@y\0b@y", 18)}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Compose(text));
    ExpectNothing();
  }
}

// A line break of the text's own would reach the gateway as a command of its own (a second
// "send", a "delete *" in an FTP script) or end a header: every kind of request refuses CR,
// LF and NUL wherever they stand, and says so.
TEST_F(ComposerTest, LineBreaksInTheTextAreRefusedEverywhere) {
  // One row per path through the composer, so that a path which skipped the check for line breaks
  // would show up.
  struct Kind {
    const char* name;
    std::string prefix, rest;  // a break goes after the prefix, into the rest, or at the end
    // Decides which FTP path is taken: ftp@x gives a command script, while same@x takes the URL
    // the way a binary server does.
    const char* ftp;
  } kinds[] = {
      {"page", "http://", "host/dir/index.html", "ftp@x"},
      {"binary", "http://", "host/dir/a.zip", "ftp@x"},
      {"FTP script", "ftp://", "host/pub/d/file.zip", "ftp@x"},
      {"same-FTP", "ftp://", "host/pub/d/file.zip", "same@x"},
      {"gopher", "gopher://", "host/1/menu", "ftp@x"},
      {"news", "news:", "comp.lang.c.moderated", "ftp@x"},
      {"mailserver", "mailserver:", "list@y\x9FSub ject\x9Fline 1\x9Fline 2", "ftp@x"},
      {"text before mailserver", "see mailserver:",
       "list@y\x9Fs\x9F"
       "b",
       "ftp@x"},
  };
  const struct {
    // A std::string and not a char pointer, because one of the rows is a single NUL byte, which a
    // C string cannot hold.
    std::string bytes;
    // For CR LF the reason names the carriage return, so one text gives one reason and not one for
    // each byte.
    const char* reason;
  } breaks[] = {
      {"\r", "Request refused: the text holds a carriage return"},
      {"\n", "Request refused: the text holds a line feed"},
      {std::string(1, '\0'), "Request refused: the text holds a NUL byte"},
      {"\r\n", "Request refused: the text holds a carriage return"},
  };
  for (const auto& k : kinds) {
    servers.ftp = k.ftp;
    // The control for the rows below: as the same text composes without the break, the refusal can
    // be put down to the break alone.
    ASSERT_TRUE(Compose(k.prefix + k.rest)) << k.name << " composes without the break";
    for (const auto& b : breaks) {
      // Splits the rest in half so that the break is tried just after the scheme, inside the text
      // and at its very end. The last position matters because a trailing break would be lost on a
      // composer that trimmed its input.
      const std::size_t middle = k.rest.size() / 2;
      const std::string texts[] = {
          k.prefix + b.bytes + k.rest,
          k.prefix + k.rest.substr(0, middle) + b.bytes + k.rest.substr(middle),
          k.prefix + k.rest + b.bytes,
      };
      for (const auto& text : texts) {
        SCOPED_TRACE(std::string(k.name) + ": " + ::testing::PrintToString(text));
        // The log is appended to, so without this the comparison below would also see the entries
        // of earlier requests.
        std::remove(env.dir.file("DebugLog.Txt").c_str());
        SetUp();  // stale fields that must be cleared
        // SetUp has just put ftp@x back, so the row's FTP server must be chosen again or the
        // same-FTP row would test the script path.
        servers.ftp = k.ftp;
        EXPECT_FALSE(Compose(text));
        ExpectNothing();
        // Exactly one line: a refused request must not log To, Subject or Body entries as if it
        // had been composed.
        EXPECT_EQ(env.logLines(), std::vector<std::string>{b.reason});
      }
    }
  }
  // Before a scheme a break leaves no URL at all; before "mailserver:" it is still refused.
  EXPECT_FALSE(Compose("\rhttp://host/"));
  ExpectNothing();
  EXPECT_FALSE(Compose("\rmailserver:list@y\x9Fs"));
  ExpectNothing();
  // Takes the last line only, because the log is not deleted after the loop.
  EXPECT_EQ(env.logLines().back(), "Request refused: the text holds a carriage return");
}

// The two plain faults: a second command for a page gateway, a line of its own in an FTP script.
TEST_F(ComposerTest, CarriageReturnCannotAddAGatewayCommand) {
  // Passed through unchanged, the first text would end the gateway's GET line early and begin a
  // "send" line. The second would put "delete *" on a line of its own within the directory part of
  // the script.
  for (const std::string& text :
       {std::string("http://h/\rsend http://other/"), std::string("ftp://h/d/\rdelete *\r/f")}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_FALSE(Compose(text));
    ExpectNothing();
  }
}

TEST_F(ComposerTest, MailserverInQueryIsAnOrdinaryUrl) {
  // A text with a URL in front of "mailserver:" is a page request, whereas "see mailserver:" above
  // is a mail-server request, so the keyword alone does not decide. There is no extension here,
  // hence the page server.
  ASSERT_TRUE(Compose("http://host/go?to=mailserver:x@y"));
  ExpectOnlyFields();
  EXPECT_EQ(To(), "pages@x");
  EXPECT_EQ(Body(), "GET http://host/go?to=mailserver:x@y");
}

// Pages and binary files.
TEST_F(ComposerTest, PageRequestWithVerb) {
  // The scheme is recognised in any case, but the URL goes into the body exactly as it was typed.
  ASSERT_TRUE(Compose("HTTP://host/index.html"));
  ExpectOnlyFields();
  EXPECT_EQ(To(), "pages@x");
  EXPECT_EQ(msg.Subject, "page subject");
  EXPECT_EQ(Body(), "GET HTTP://host/index.html");
  EXPECT_EQ(env.logLines(), (std::vector<std::string>{"To: pages@x", "Subject: page subject",
                                                      "Body: GET HTTP://host/index.html"}));
  // news:comp.lang.c goes to the page server although its last part, c, is on neither extension
  // list. The gopher URLs are pages for the usual reasons: a final slash, and the listed txt.
  for (const char* url : {"news:comp.lang.c", "gopher://host/", "Gopher://host/0/a.txt"}) {
    ASSERT_TRUE(Compose(url));
    EXPECT_EQ(Body(), std::string("GET ") + url);
  }
}

// An https:// URL is the request its http:// twin is: the same gateway, subject, verb or
// template, chunk clause and page/binary decision, with the URL as it was copied.
TEST_F(ComposerTest, AnHttpsUrlIsComposedAsItsHttpTwin) {
  const struct {
    const char* rest;
    const char* pages;
    int format;
  } rows[] = {
      {"host/index.html", "pages@x", 0}, {"host/", "pages@x", 0},
      {"host/a.zip", "pages@x", 0},      {"host/a.zip", "pages@x", 1},
      {"host/readme.txt", "pages@x", 0}, {"host/page.htm", "tplpages@x", 0},
      {"host/f.gz?x=1", "pages@x", 2},   {"host/go?to=mailserver:x@y", "pages@x", 0},
  };
  for (const auto& r : rows) {
    for (const char* scheme : {"https://", "HTTPS://", "hTTps://"}) {
      SCOPED_TRACE(std::string(scheme) + r.rest);
      // Selection and settings outlive a row, so each pass sets all of them and does not depend on
      // the row before.
      servers.pages = r.pages;
      env.ctx.settings.binaryFormat = r.format;
      env.ctx.settings.chunks = true;
      ASSERT_TRUE(Compose(std::string("http://") + r.rest));
      // Copies, because the next Compose overwrites the same message.
      const std::string to = To(), subject = msg.Subject, body = Body();
      const std::string url = std::string(scheme) + r.rest;
      ASSERT_TRUE(Compose(url));
      ExpectOnlyFields();
      EXPECT_EQ(To(), to);
      EXPECT_EQ(msg.Subject, subject);
      std::string want = body;
      const std::string twin = std::string("http://") + r.rest;
      // Replaces each occurrence, since the page template holds the URL twice. The search resumes
      // behind the inserted URL, so the loop always moves forward and ends when find returns npos.
      for (std::size_t at = 0; (at = want.find(twin, at)) != std::string::npos; at += url.size())
        want.replace(at, twin.size(), url);
      ASSERT_NE(want, body);
      EXPECT_EQ(Body(), want);
    }
  }
}

// In a page template FD is left as it stands even with chunks switched on; only binary templates
// have it filled with the chunk clause.
TEST_F(ComposerTest, PageTemplateReplacesUrlMarkersOnceAndKeepsChunkMarker) {
  servers.pages = "tplpages@x";
  env.ctx.settings.chunks = true;
  const std::string url = "http://host/\xFE\xFD.htm";  // inserted text is not searched again
  ASSERT_TRUE(Compose(url));
  // The URL itself holds both marker bytes. They must come through twice unchanged, which fails if
  // the composer searches its own output for further markers.
  EXPECT_EQ(Body(), "page " + url + " and " + url + " \xFD end");
}

// Formats 0 and 2 take the template named by fileBinaryHttpU, the others the one named by
// fileBinaryHttpM. The chunk clause is verbSplit, a blank and the size when chunks are on, and the
// NoChunk word alone when they are off, whatever the size.
TEST_F(ComposerTest, BinaryRequestTemplatesByFormatAndChunkClause) {
  struct Row {
    int format;
    bool chunks;
    int size;
    std::string body;
  } rows[] = {
      {0, false, 60, "U WHOLE\r\nget http://host/a.zip"},
      {0, true, 60, "U SPLIT 60\r\nget http://host/a.zip"},
      {1, true, 25, "M SPLIT 25\r\nget http://host/a.zip"},
      {1, false, 25, "M WHOLE\r\nget http://host/a.zip"},
      {2, true, 1, "U SPLIT 1\r\nget http://host/a.zip"},
      {7, false, 60, "M WHOLE\r\nget http://host/a.zip"},  // outside 0 to 2: MIME
      {-3, false, 60, "M WHOLE\r\nget http://host/a.zip"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.body);
    // The three settings are written for every row, as they would otherwise keep the previous
    // row's values.
    env.ctx.settings.binaryFormat = r.format;
    env.ctx.settings.chunks = r.chunks;
    env.ctx.settings.chunkSize = r.size;
    ASSERT_TRUE(Compose("http://host/a.zip"));
    ExpectOnlyFields();
    EXPECT_EQ(To(), "bin@x");
    EXPECT_EQ(msg.Subject, "bin subject");
    EXPECT_EQ(Body(), r.body);
  }
}

TEST_F(ComposerTest, BinaryTemplateUrlIsNotSearchedForTheChunkMarker) {
  env.ctx.settings.chunks = true;
  // The URL's own FD byte must not take the chunk clause. Only the marker from the template does,
  // giving "M SPLIT 60", where M and 60 are the settings this test leaves untouched.
  ASSERT_TRUE(Compose("http://host/\xFD.zip"));
  EXPECT_EQ(Body(), "M SPLIT 60\r\nget http://host/\xFD.zip");
}

TEST_F(ComposerTest, BinaryRequestWithoutTemplateUsesVerbAndTwoBlanks) {
  // This record names no template and no Subject. The subject is then empty, not the old one, and
  // the body is verb, two blanks and URL. The chunk clause is left out even though chunks are on
  // and verbSplit is set.
  servers.binary = "binverb@x";
  env.ctx.settings.chunks = true;
  ASSERT_TRUE(Compose("http://host/a.zip"));
  EXPECT_EQ(To(), "binverb@x");
  EXPECT_EQ(msg.Subject, "");
  EXPECT_EQ(Body(), "BIN  http://host/a.zip");
}

TEST_F(ComposerTest, TemplateNameFoundInAnyCase) {
  servers.pages = "tplpages@x";  // names Page.Tpl, the file is page.tpl
  ASSERT_TRUE(Compose("http://host/"));
  EXPECT_EQ(Body(), "page http://host/ and http://host/ \xFD end");
}

// A replaced server directory must not put files from outside ProgramDir into a mail.
TEST_F(ComposerTest, TemplateOutsideProgramDirIsRefused) {
  // The directory and both files really exist, so a template that is not used was turned down for
  // its name and not because nothing could be read.
  std::filesystem::create_directory(env.dir.file("sub"));
  env.dir.write("sub/t.tpl", "SECRET \xFE");
  env.dir.write("secret.key", "SECRET \xFE");
  // Names that reach an existing file, by climbing out and back, by an absolute path, or below.
  const std::string self = std::filesystem::path(env.dir.path()).parent_path().filename().string();
  // The first name leaves the directory and comes back in by its own name, so it ends at an
  // existing file. The list also covers an absolute path, both kinds of slash, ".." alone and a
  // leading "./", so even a path that stays inside the directory is refused.
  for (const std::string& name :
       {"../" + self + "/secret.key", env.dir.file("secret.key"), std::string("sub/t.tpl"),
        std::string("sub\\t.tpl"), std::string(".."), std::string("./secret.key")}) {
    SCOPED_TRACE(name);
    // The same name is given as page and as binary template, with a verb for each, so both lookups
    // are tested and both have something to fall back on.
    env.dir.write("uservers.da2",
                  "[evil@x]\r\nType=0\r\nverbPagesHttp=GET\r\nfilePagesHttp=" + name +
                      "\r\nverbBinaryHttp=BIN\r\nfileBinaryHttpM=" + name + "\r\n");
    servers = {"evil@x", "evil@x", "ftp@x"};
    std::remove(env.dir.file("DebugLog.Txt").c_str());
    ASSERT_TRUE(Compose("http://host/page.htm"));
    // A refused template does not fail the request: the body is built from the verb, as for a
    // record without a template.
    EXPECT_EQ(Body(), "GET http://host/page.htm");
    ASSERT_TRUE(Compose("http://host/a.zip"));
    EXPECT_EQ(Body(), "BIN  http://host/a.zip");
    // Each request logs four lines here: To, Subject, the refusal, Body. The refusals are
    // therefore at 2 and at 4 + 2 = 6. The log was deleted above so that these positions hold for
    // every name.
    const auto lines = env.logLines();
    EXPECT_EQ(lines.at(2), "Template refused: " + name);
    EXPECT_EQ(lines.at(6), "Template refused: " + name);
  }
  // The rule for the name alone, with no file involved: an empty name fails, while a blank inside
  // a name is allowed.
  EXPECT_FALSE(IsPlainFileName(""));
  EXPECT_TRUE(IsPlainFileName("saildocs.tpl"));
  EXPECT_TRUE(IsPlainFileName("Test Message.Txt"));
}

TEST_F(ComposerTest, MissingTemplateFallsBackToVerb) {
  env.dir.write("uservers.da2",
                "[p@x]\r\nType=0\r\nverbPagesHttp=GET\r\nfilePagesHttp=gone.tpl\r\n"
                "[b@x]\r\nType=1\r\nverbBinaryHttp=BIN\r\nfileBinaryHttpU=u-dir\r\n");
  // A directory has the template's name, so something is there but it cannot be read as a file. It
  // must count as missing and not end in an exception or an empty body.
  std::filesystem::create_directory(env.dir.file("u-dir"));
  servers = {"p@x", "b@x", "ftp@x"};
  ASSERT_TRUE(Compose("http://host/"));
  EXPECT_EQ(Body(), "GET http://host/");
  // Format 0 selects fileBinaryHttpU, the only binary template this record names. With the format
  // left alone the other key would be read and no "not found" line logged.
  env.ctx.settings.binaryFormat = 0;
  ASSERT_TRUE(Compose("http://host/a.zip"));
  EXPECT_EQ(Body(), "BIN  http://host/a.zip");
  const auto lines = env.logLines();
  // The same count as above: four log lines for each request, with the template message third.
  EXPECT_EQ(lines.at(2), "Template not found: gone.tpl");
  EXPECT_EQ(lines.at(6), "Template not found: u-dir");
}

// The record is still found under its 300-character name, since its subject and verb are used. The
// cut to 255 applies to what goes into the mail: recipient and subject.
TEST_F(ComposerTest, LongServerValuesAreCut) {
  const std::string name(300, 'n');
  env.dir.write("uservers.da2", "[" + name + "]\r\nType=0\r\nSubject=" + std::string(300, 's') +
                                    "\r\nverbPagesHttp=GET\r\n");
  servers.pages = name;
  ASSERT_TRUE(Compose("http://host/"));
  EXPECT_EQ(To(), name.substr(0, 255));
  EXPECT_EQ(msg.Subject, std::string(255, 's'));
}

// An FTP server that takes URLs the binary way.
TEST_F(ComposerTest, FtpServerTakingUrlsUsesItsOwnRecord) {
  servers.ftp = "same@x";
  ASSERT_TRUE(Compose("ftp://host/pub/index.html"));  // binary whatever the extension
  ExpectOnlyFields();
  EXPECT_EQ(To(), "same@x");
  EXPECT_EQ(msg.Subject, "ftp subject");
  // The template is "SAME", chunk marker, URL marker. ONE is the record's NoChunk word, and with
  // chunks on below it becomes "CHUNK 60".
  EXPECT_EQ(Body(), "SAME ONE ftp://host/pub/index.html");
  env.ctx.settings.chunks = true;
  ASSERT_TRUE(Compose("FTP://host/a.zip"));
  EXPECT_EQ(Body(), "SAME CHUNK 60 FTP://host/a.zip");

  // The next HTTP binary request has the binary server's template again.
  ASSERT_TRUE(Compose("http://host/a.zip"));
  EXPECT_EQ(To(), "bin@x");
  EXPECT_EQ(Body(), "M SPLIT 60\r\nget http://host/a.zip");

  // Without a template for the format: the FTP server's own verb.
  env.ctx.settings.binaryFormat = 0;
  ASSERT_TRUE(Compose("ftp://host/a.zip"));
  EXPECT_EQ(Body(), "FTPVERB  ftp://host/a.zip");
}

TEST_F(ComposerTest, SameMustBeExactlyLowerCase) {
  // The record says "Same" with a capital, so the URL must go out as a command script.
  servers.ftp = "notsame@x";
  ASSERT_TRUE(Compose("ftp://host/a.zip"));
  // Of the script words this record defines only open. The lines for binary mode, encoding and
  // splitting stay in place but are empty, which accounts for the three line ends in a row.
  EXPECT_EQ(Body(), "open host\r\n\r\n\r\n\r\nget a.zip\r\nquit\r\n");
}

// FTP command scripts.
struct FtpCase {
  // Used as the last part of the test name, under the same limits as in BinaryCase.
  const char* name;
  std::string url;
  std::string body;
};

// Takes the directory, the selection and the helpers from ComposerTest. The parameter interface is
// added separately because that base is an ordinary fixture.
class FtpScriptTest : public ComposerTest, public ::testing::WithParamInterface<FtpCase> {};

// The four lines that open every script to ftp@x under the untouched settings: host, transfer
// mode, encoding, splitting. Each row below appends only what depends on the path.
const std::string kHead = "open host\r\nmode binary\r\nmime\r\nnosplit\r\n";
// One slash and 58 letters make 59 characters. Positions in this group count from 1, with the
// leading slash as position 1.
const std::string kDir59 = "/" + std::string(58, 'd');
// 70 characters with slashes at positions 1, 40 and 65.
const std::string kDir70 =
    "/" + std::string(38, 'a') + "/" + std::string(24, 'b') + "/" + std::string(5, 'c');
// Also 70 characters long, but its slashes are at 1 and 40 only, so there is no late slash to
// split at.
const std::string kDir70NoLateSlash = "/" + std::string(38, 'a') + "/" + std::string(30, 'b');
// The slash comes after 1 + 58 = 59 characters and so stands at position 60, the earliest one that
// splits a directory.
const std::string kSlashAt60 = "/" + std::string(58, 'a') + "/" + std::string(5, 'c');
// One letter fewer puts the slash at position 59, which does not split. The whole has 69
// characters, so it is the slash's position and not the length that decides.
const std::string kSlashAt59 = "/" + std::string(57, 'a') + "/" + std::string(10, 'c');

TEST_P(FtpScriptTest, BuildsScript) {
  ASSERT_TRUE(Compose(GetParam().url));
  ExpectOnlyFields();
  EXPECT_EQ(To(), "ftp@x");
  // The record of ftp@x does have a Subject, "never used". For a command script it must be
  // ignored.
  EXPECT_EQ(msg.Subject, "");
  EXPECT_EQ(Body(), GetParam().body);
}

// The part after the last slash is fetched with get; when it is empty, ls lists the directory
// instead. The root needs no cd line. A split directory takes two cd lines: in the 70-character
// one the slash at 65 is dropped, leaving 64 characters for the first line and the relative
// "ccccc" for the second. With the 59-character directory the slash at 60 merely ends the
// directory, so one line is enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, FtpScriptTest,
    ::testing::Values(
        FtpCase{"FileInRoot", "ftp://host/file.zip", kHead + "get file.zip\r\nquit\r\n"},
        FtpCase{"FileInDirectory", "ftp://host/pub/gnu/file.zip",
                kHead + "cd /pub/gnu\r\nget file.zip\r\nquit\r\n"},
        FtpCase{"DirectoryListing", "ftp://host/pub/gnu/", kHead + "cd /pub/gnu\r\nls\r\nquit\r\n"},
        FtpCase{"RootListing", "ftp://host/", kHead + "ls\r\nquit\r\n"},
        FtpCase{"HostOnly", "ftp://host", kHead + "ls\r\nquit\r\n"},
        FtpCase{"SchemeInCapitals", "FTP://host/a/b", kHead + "cd /a\r\nget b\r\nquit\r\n"},
        FtpCase{"Directory59", "ftp://host" + kDir59 + "/f",
                kHead + "cd " + kDir59 + "\r\nget f\r\nquit\r\n"},
        FtpCase{"Directory70SplitAtPosition65", "ftp://host" + kDir70 + "/f",
                kHead + "cd " + kDir70.substr(0, 64) + "\r\ncd ccccc\r\nget f\r\nquit\r\n"},
        FtpCase{"SlashAtPosition60Splits", "ftp://host" + kSlashAt60 + "/f",
                kHead + "cd " + kSlashAt60.substr(0, 59) + "\r\ncd ccccc\r\nget f\r\nquit\r\n"},
        FtpCase{"SlashAtPosition59DoesNot", "ftp://host" + kSlashAt59 + "/f",
                kHead + "cd " + kSlashAt59 + "\r\nget f\r\nquit\r\n"},
        FtpCase{"LongDirectoryWithoutLateSlashInOneLine", "ftp://host" + kDir70NoLateSlash + "/",
                kHead + "cd " + kDir70NoLateSlash + "\r\nls\r\nquit\r\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ComposerTest, FtpScriptFormatAndSplitLines) {
  struct Row {
    int format;
    bool chunks;
    // The third and fourth lines of the script, the only two that depend on format and chunks.
    std::string lines34;
  } rows[] = {
      {0, false, "uuencode\r\nnosplit\r\n"},
      {1, true, "mime\r\nsize 60k\r\n"},
      {2, true, "btoa\r\nsize 60k\r\n"},
      {9, false, "mime\r\nnosplit\r\n"},
  };
  // The size line is put together as verbSplit, blank, size, verbSplitsuffix: "size", 60 and "k"
  // give "size 60k". Format 9 is out of range and falls back to mime.
  for (const auto& r : rows) {
    env.ctx.settings.binaryFormat = r.format;
    env.ctx.settings.chunks = r.chunks;
    ASSERT_TRUE(Compose("ftp://host/f"));
    EXPECT_EQ(Body(), "open host\r\nmode binary\r\n" + r.lines34 + "get f\r\nquit\r\n");
  }
}

TEST_F(ComposerTest, MissingFtpWordsGiveEmptyLines) {
  servers.ftp = "bare@x";
  env.ctx.settings.chunks = true;
  ASSERT_TRUE(Compose("ftp://host/d/"));
  // Missing words become empty strings, but the blanks and line ends around them stay. The size
  // line is " 60", the directory line " /d", and the listing line is empty. "quit" is still there,
  // because it does not come from the record.
  EXPECT_EQ(Body(), "open host\r\n\r\n\r\n 60\r\n /d\r\n\r\nquit\r\n");
}

// Empty roles, and texts that are no request.
TEST_F(ComposerTest, MissingOrUnusableServerComposesNothingAndSaysWhy) {
  // Every row must give a false result, an empty message and exactly one reason. The NUL row
  // states its length, 7 + 1 + 5 = 13, so that the part behind the NUL belongs to the name. The
  // placeholder rows show that the reserved domains example, example.com and invalid are
  // recognised, also below a subdomain and in capitals.
  struct Row {
    ServerSelection servers;
    std::string text, reason;
  } rows[] = {
      {{"", "bin@x", "ftp@x"}, "http://host/", "No page server selected"},
      {{"pages@x", "", "ftp@x"}, "http://host/a.zip", "No binary server selected"},
      {{"pages@x", "bin@x", ""}, "ftp://host/a.zip", "No FTP server selected"},
      {{std::string("pages@x\0bcc@y", 13), "bin@x", "ftp@x"},
       "http://host/",
       "Recipient refused: line break or NUL in the page server name"},
      {{"pages@gateway.example", "bin@x", "ftp@x"},
       "http://host/",
       "The page server pages@gateway.example is a placeholder, which no mail reaches"},
      {{"pages@x", "bin@Mail.Example.COM", "ftp@x"},
       "http://host/a.zip",
       "The binary server bin@Mail.Example.COM is a placeholder, which no mail reaches"},
      {{"pages@x", "bin@x", "ftp@ftp.invalid"},
       "ftp://host/a.zip",
       "The FTP server ftp@ftp.invalid is a placeholder, which no mail reaches"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    std::remove(env.dir.file("DebugLog.Txt").c_str());
    servers = r.servers;
    EXPECT_FALSE(Compose(r.text));
    ExpectNothing();
    EXPECT_EQ(env.logLines(), std::vector<std::string>{r.reason});
    // All but a broken name are mended by a choice on the Servers page.
    EXPECT_EQ(IsNoServerRefusal(r.reason), r.reason.rfind("Recipient", 0) != 0);
  }
  // Near misses: a missing role, a sentence cut short, an unrelated reason and an unknown role.
  // The whole sentence with one of the three real roles is needed, and a matching beginning is not
  // enough.
  for (const char* other : {"No server selected", "The page server x is a placeholder, which",
                            "not a supported URL or mail-server request",
                            "The gopher server x@y.example is a placeholder, which no mail "
                            "reaches"})
    EXPECT_FALSE(IsNoServerRefusal(other)) << other;
  EXPECT_EQ(ServersPageAdvice("No FTP server selected"),
            "No FTP server selected: choose one on the Servers page");
}

TEST_F(ComposerTest, TextThatIsNoRequest) {
  // The composer does not trim: a blank before the scheme is enough for a refusal here, whereas
  // the command-line tool's "url" strips it first. The other rows have one slash too few, an
  // unsupported scheme or no scheme at all.
  for (const char* text : {"https:/host/", "mailto:a@b", " http://host/", " https://host/", "hello",
                           "", "file:///etc/passwd", "ftp:/host"}) {
    SCOPED_TRACE(text);
    // Refills the message each time; otherwise the rows after the first would find it already
    // empty and show nothing about clearing.
    SetUp();
    EXPECT_FALSE(Compose(text));
    ExpectNothing();
  }
}

TEST_F(ComposerTest, LogGoesWhereTheCallerSays) {
  std::vector<std::string> lines;
  // Given a log function, the composer hands it bare lines without a time stamp and does not touch
  // the debug log, as the missing file shows.
  ASSERT_TRUE(ComposeRequest(env.ctx, msg, "http://host/", servers,
                             [&](const std::string& l) { lines.push_back(l); }));
  EXPECT_EQ(lines, (std::vector<std::string>{"To: pages@x", "Subject: page subject",
                                             "Body: GET http://host/"}));
  EXPECT_FALSE(FileExists(env.dir.file("DebugLog.Txt")));
}

TEST_F(ComposerTest, UnwritableDebugLogFailsTheCompose) {
  // A directory under the log's name makes opening the file for writing fail. The error must reach
  // the caller as FileError and not be swallowed.
  std::filesystem::create_directory(env.dir.file("DebugLog.Txt"));
  EXPECT_THROW(Compose("http://host/"), FileError);
}

// The shipped data ----------------------------------------------------------------------

class ShippedData : public ::testing::Test {
 protected:
  // Works on a copy of the data directory, so tests may rewrite it. The source directory comes
  // from an environment variable; when that is unset the ASSERT ends SetUp, and the test body is
  // then not run.
  void SetUp() override {
    const char* src = std::getenv("ZORVIK_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    const std::filesystem::path data = std::filesystem::path(src) / "data";
    for (const auto& e : std::filesystem::directory_iterator(data))
      if (e.is_regular_file() && e.path().filename() != "CMakeLists.txt")
        std::filesystem::copy_file(e.path(), env.dir.path() + e.path().filename().string());
    // Must follow the copying, as the role lists are read from the copied files. The choices below
    // in turn need the lists.
    LoadServerDirectory(env.ctx, lists);
    const ini::IniFile suggest(env.dir.file("Suggest.Ini"));
    // Picks the suggested server if it is listed and otherwise falls back through FirstIfNone. A
    // negative index gives an empty name, which the composer answers with its "No ... server
    // selected" reason.
    const auto choose = [&suggest](const char* key, const std::vector<std::string>& list) {
      const int i =
          FirstIfNone(list, IndexOfText(list, suggest.ReadString("Servers", key, ""), -1));
      return i < 0 ? std::string() : list[static_cast<std::size_t>(i)];
    };
    servers = {choose("HTTPPages", pages), choose("HTTPBinary", binary), choose("FTP", ftp)};
  }

  // The three role lists one after another. A server listed for two roles appears twice, which
  // merely repeats its checks.
  std::vector<std::string> Servers() const {
    std::vector<std::string> all = pages;
    all.insert(all.end(), binary.begin(), binary.end());
    all.insert(all.end(), ftp.begin(), ftp.end());
    return all;
  }

  FakeEnv env;
  ServerLists lists;
  // These three are references into lists, not copies, so they show the new content after a test
  // loads the directory again.
  const std::vector<std::string>& pages = lists.pages;
  const std::vector<std::string>& binary = lists.binary;
  const std::vector<std::string>& ftp = lists.ftp;
  ServerSelection servers;
  Message msg;
};

TEST_F(ShippedData, EveryRoleHasServersAndSaildocsLeadsThePages) {
  EXPECT_FALSE(pages.empty());
  EXPECT_FALSE(binary.empty());
  EXPECT_FALSE(ftp.empty());
  // Repeated as an ASSERT because front() on an empty vector is undefined; the EXPECT above lets
  // the other two lists be reported first.
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.front(), "query@saildocs.com");
  EXPECT_EQ(servers.pages, pages.front());
  // Suggest.Ini names listed servers, and carries no Used mark.
  const ini::IniFile suggest(env.dir.file("Suggest.Ini"));
  // Compares with the raw entry because SetUp falls back when a suggestion is not listed. Without
  // this, a misspelt suggestion would go unnoticed.
  EXPECT_EQ(suggest.ReadString("Servers", "HTTPPages", ""), servers.pages);
  EXPECT_EQ(suggest.ReadString("Servers", "HTTPBinary", ""), servers.binary);
  EXPECT_EQ(suggest.ReadString("Servers", "FTP", ""), servers.ftp);
  // "none" is the default handed in, so getting it back shows that the key is absent and not
  // merely empty.
  EXPECT_EQ(suggest.ReadString("Servers", "Used", "none"), "none");
}

// Here the wording of the shipped template is fixed byte for byte, including the line end after
// quit. The subject only has to be present.
TEST_F(ShippedData, SaildocsPageRequestIsSendThenQuit) {
  ASSERT_TRUE(ComposeRequest(env.ctx, msg, "http://www.example.com/news/index.html", servers));
  EXPECT_EQ(msg.Recipients.at(0).address, "query@saildocs.com");
  EXPECT_FALSE(msg.Subject.empty());
  EXPECT_EQ(msg.BodyText(), "send http://www.example.com/news/index.html\r\nquit\r\n");
}

TEST_F(ShippedData, RecordsAreComplete) {
  for (const auto& s : Servers()) {
    SCOPED_TRACE(s);
    const std::string info = ReadServerValue(env.ctx, s, "Info");
    // A backtick ends the short first part of Info, so its index is that part's length, at most 60
    // characters.
    const auto tick = info.find('`');
    ASSERT_NE(tick, std::string::npos);
    EXPECT_LE(tick, 60u) << "short first part";
    // Self-run templates are placeholders that say so.
    if (s != "query@saildocs.com") {
      EXPECT_NE(s.find("@gateway.example"), std::string::npos);
      // The description has to name the very address to be replaced, which catches a record that
      // was renamed without its text.
      EXPECT_NE(info.find("replace " + s), std::string::npos);
    }
    for (const char* key : {"filePagesHttp", "fileBinaryHttpU", "fileBinaryHttpM"}) {
      const std::string tpl = ReadServerValue(env.ctx, s, key);
      // Naming no template is allowed, as the composer then uses the verb. One that is named must
      // be a plain file name and exist.
      if (tpl.empty()) continue;
      EXPECT_TRUE(IsPlainFileName(tpl));
      EXPECT_TRUE(FileExists(env.dir.file(tpl))) << tpl;
      // Without the URL marker the template would still compose, but into a mail that does not say
      // what to fetch.
      EXPECT_NE(ReadFileString(env.dir.file(tpl)).find('\xFE'), std::string::npos) << tpl;
    }
  }
}

TEST_F(ShippedData, EveryServerComposesEveryKindItIsListedFor) {
  // As a user who runs them: the templates' placeholder addresses made the user's own.
  test::OwnGateways(env.dir.path());
  // OwnGateways has changed the files, and lists still holds the old addresses, which the composer
  // refuses as placeholders.
  LoadServerDirectory(env.ctx, lists);
  // Three formats, each with and without chunks, make six passes over each list, so every template
  // and split word gets its turn.
  for (int format = 0; format <= 2; ++format) {
    for (const bool chunks : {false, true}) {
      env.ctx.settings.binaryFormat = format;
      env.ctx.settings.chunks = chunks;
      for (const auto& s : pages) {
        // Only the role under test is filled in. A URL sent to the wrong role would therefore be
        // refused and not quietly answered by another server.
        ASSERT_TRUE(ComposeRequest(env.ctx, msg, "http://host/page.html", {s, "", ""}));
        EXPECT_NE(msg.Body.at(0).find("http://host/page.html"), std::string::npos) << s;
      }
      for (const auto& s : binary) {
        ASSERT_TRUE(ComposeRequest(env.ctx, msg, "http://host/a.zip", {"", s, ""}));
        const std::string& body = msg.Body.at(0);
        EXPECT_NE(body.find("http://host/a.zip"), std::string::npos) << s;
        // A marker byte left over would go out in the mail. Pages are not checked for this,
        // because a page template keeps its chunk marker.
        EXPECT_EQ(body.find_first_of("\xFD\xFE"), std::string::npos) << s;
      }
      for (const auto& s : ftp) {
        ASSERT_TRUE(ComposeRequest(env.ctx, msg, "ftp://host/pub/a.zip", {"", "", s}));
        // Looks for the file name only, since a command script splits the URL into host, directory
        // and file.
        EXPECT_NE(msg.Body.at(0).find("a.zip"), std::string::npos) << s;
      }
    }
  }
  // The chunk size in kilobytes reaches the gateways in their own units.
  env.ctx.settings.chunks = true;
  // 30 kilobytes must come out as 30000 for gateways that count bytes and as 30K for the one that
  // takes a suffix.
  env.ctx.settings.chunkSize = 30;
  env.ctx.settings.binaryFormat = 1;
  ASSERT_TRUE(
      ComposeRequest(env.ctx, msg, "http://host/a.zip", {"", "getweb@gateway.home.arpa", ""}));
  EXPECT_EQ(msg.Body.at(0), "SPLIT 30000 http://host/a.zip");
  ASSERT_TRUE(
      ComposeRequest(env.ctx, msg, "ftp://host/a.zip", {"", "", "ftpmail-a@gateway.home.arpa"}));
  // The line ends on both sides make this match the whole line, so "chunksize 30K" would not pass
  // for it.
  EXPECT_NE(msg.Body.at(0).find("\r\nsize 30K\r\n"), std::string::npos);
  ASSERT_TRUE(
      ComposeRequest(env.ctx, msg, "ftp://host/a.zip", {"", "", "ftpmail-b@gateway.home.arpa"}));
  EXPECT_NE(msg.Body.at(0).find("\r\nchunksize 30000\r\n"), std::string::npos);
}

// The shipped templates are placeholders, and so never mailed: each composes nothing, in
// every role it is listed for, and says why.
TEST_F(ShippedData, ThePlaceholdersComposeNothing) {
  // Counts the refusals, because the loops below would also pass with empty lists.
  int refused = 0;
  const struct {
    const std::vector<std::string>& list;
    const char* text;
    const char* role;
    // A pointer to member lets one loop fill a different field of the selection for each role.
    std::string ServerSelection::*field;
  } roles[] = {{pages, "http://host/page.html", "page", &ServerSelection::pages},
               {binary, "http://host/a.zip", "binary", &ServerSelection::binary},
               {ftp, "ftp://host/pub/a.zip", "FTP", &ServerSelection::ftp}};
  for (const auto& r : roles) {
    for (const auto& s : r.list) {
      SCOPED_TRACE(s);
      EXPECT_EQ(IsPlaceholderAddress(s), s != "query@saildocs.com");
      if (s == "query@saildocs.com") continue;
      // A new selection for each server leaves the other two roles empty, so the reason logged can
      // only concern the role under test.
      ServerSelection chosen;
      chosen.*r.field = s;
      std::remove(env.dir.file("DebugLog.Txt").c_str());
      EXPECT_FALSE(ComposeRequest(env.ctx, msg, r.text, chosen));
      EXPECT_TRUE(msg.Recipients.empty());
      const std::string why = std::string("The ") + r.role + " server " + s +
                              " is a placeholder, which no mail reaches";
      EXPECT_EQ(env.logLines(), std::vector<std::string>{why});
      EXPECT_TRUE(IsNoServerRefusal(why));
      ++refused;
    }
  }
  // A lower limit and not an exact number, so further placeholder records can be added without
  // changing the test.
  EXPECT_GE(refused, 4);
}

// Extensions are looked up without their full stop, so a line such as ".htm" would not match. A
// trailing blank or a capital fails here as well.
TEST_F(ShippedData, ExtensionListsAreLowerCaseWithoutFullStops) {
  for (const char* name : {"nbinary.ext", "unbinary.txt"}) {
    const std::string text = ReadFileString(env.dir.file(name));
    ASSERT_FALSE(text.empty()) << name;
    for (const char c : text)
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\n' || c == '\r')
          << name << " holds " << c;
  }
  EXPECT_FALSE(IsBinaryUrl(env.ctx, "http://host/index.html"));
  EXPECT_FALSE(IsBinaryUrl(env.ctx, "http://host/cgi-bin/search.pl?q=x"));
  EXPECT_FALSE(IsBinaryUrl(env.ctx, "http://host/rfc/rfc5321.txt"));
  EXPECT_TRUE(IsBinaryUrl(env.ctx, "http://host/setup.exe"));
  EXPECT_TRUE(IsBinaryUrl(env.ctx, "http://host/photo.jpg"));
  EXPECT_TRUE(IsBinaryUrl(env.ctx, "http://host/paper.pdf"));
}

// Splits at CR, LF or CR LF. A blank line in the middle gives an empty string, but a line end at
// the very end adds nothing, and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find_first_of("\r\n", from);
    // The last line may lack a line end; it then runs to the end of the text.
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(from, end - from));
    // CR LF counts as one line end. In "a\r\nb" the CR is at 1, so the next line starts at 3;
    // stepping by 1 would give an empty line in between. The bounds test comes first so that a
    // final CR does not read past the text.
    from = end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
  }
  return out;
}

// An entry is a label, " -> " and a request. Each one must compose with the servers suggested in
// the shipped data, so an entry that only looks like a URL is not enough.
TEST_F(ShippedData, HotListEntriesAreRequests) {
  const auto lines = Lines(ReadFileString(env.dir.file("HotList.Dat")));
  ASSERT_GE(lines.size(), 5u);
  for (const auto& line : lines) {
    SCOPED_TRACE(line);
    const auto arrow = line.find(" -> ");
    ASSERT_NE(arrow, std::string::npos);
    // Skips the four characters of the arrow, blanks included, since a leading blank would make
    // the composer refuse the text.
    const std::string request = line.substr(arrow + 4);
    EXPECT_TRUE(IsSupportedURL(request) || IsMailserverRequest(request));
    EXPECT_TRUE(ComposeRequest(env.ctx, msg, request, servers));
  }
}

// A tip is a help topic number, a comma and the text. Number 0 is exempt from the lookup, and
// every other number must be an id in the help page.
TEST_F(ShippedData, TipsHaveTopicNumbersOfTheHelpFile) {
  const char* src = std::getenv("ZORVIK_SOURCE_DIR");
  const std::string help = ReadFileString(std::string(src) + "/help/zorvik.html");
  const auto lines = Lines(ReadFileString(env.dir.file("tips.dat")));
  ASSERT_GE(lines.size(), 5u);
  for (const auto& line : lines) {
    SCOPED_TRACE(line);
    const auto comma = line.find(',');
    ASSERT_NE(comma, std::string::npos);
    const std::string topic = line.substr(0, comma);
    // Needed before the digit check, which an empty topic would pass: find_first_not_of finds
    // nothing in an empty string.
    ASSERT_FALSE(topic.empty());
    EXPECT_EQ(topic.find_first_not_of("0123456789"), std::string::npos);
    // Greater than comma + 10 means at least ten characters of text after the comma.
    EXPECT_GT(line.size(), comma + 10);
    if (topic != "0" && !help.empty()) {
      EXPECT_NE(help.find("id=\"" + topic + "\""), std::string::npos);
    }
  }
}

TEST_F(ShippedData, MailTemplates) {
  const std::string test = ReadFileString(env.dir.file("Test Message.Txt"));
  // Exactly one FE marker byte: with none there is no place to fill in, and with two the filling
  // would appear twice if all are replaced.
  EXPECT_EQ(std::count(test.begin(), test.end(), '\xFE'), 1);
  EXPECT_FALSE(ReadFileString(env.dir.file("Friend.Txt")).empty());
  EXPECT_FALSE(ini::GetPrivateProfileString("General", "DistInfo", "", env.dir.file("DistInfo.Dat"))
                   .empty());
}

}  // namespace
}  // namespace zorvik
