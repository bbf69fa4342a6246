// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "text/readastr.h"
#include "tools/inbox.h"
#include "tools/replies.h"

namespace zorvik {
namespace {

struct ReplyCase {
  const char* name;
  std::string header;
  bool reply;
};

// A gateway's domain, a sender of the list, an answer to a request: replies; the rest is
// not, even when it looks like one.
const ReplyCase kReplyCases[] = {
    {"GatewayDomain", "From: Robot <robot@Gate.Example>\r\nSubject: x\r\n\r\n", true},
    {"BareAddress", "from: robot@gate.example\n\nbody", true},
    {"ListedSender", "From: \"Friend, B.\" <helper@else.example>\n\n", true},
    {"AnswersARequest", "From: x@y.example\nIn-Reply-To: <req-1@me.example>\n\n", true},
    {"FoldedReferences", "From: x@y.example\nReferences: <a@b>\n <req-1@me.example>\n\n", true},
    {"OtherDomain", "From: robot@gate.example.evil\n\n", false},
    {"DomainOnlyInName", "From: \"robot@gate.example\" <spam@evil.example>\n\n", false},
    {"SenderInTheBody", "From: x@y.example\n\nFrom: robot@gate.example\n", false},
    {"OtherReference", "From: x@y.example\nReferences: <req-2@me.example>\n\n", false},
};

class ReplyRulesTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyRulesTest, ToldByTheHeaderAlone) {
  ReplyRules rules;
  rules.domains = {"gate.example"};
  rules.senders = {"helper@else.example"};
  rules.requestIds = {"req-1@me.example"};
  EXPECT_EQ(IsReply(rules, GetParam().header), GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyRulesTest, testing::ValuesIn(kReplyCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SentRequests, AreKeptAcrossRunsWithoutTheirBrackets) {
  test::TempDir dir;
  RecordSentRequest(dir.path(), "<a.1@me.example>");
  RecordSentRequest(dir.path(), "b.2@me.example");
  RecordSentRequest(dir.path(), "bad\r\nline@x");  // never a line of its own
  EXPECT_EQ(ReadSentRequests(dir.path()),
            (std::set<std::string>{"a.1@me.example", "b.2@me.example"}));
}

// Each id with the request it carried; a mail-server request's line breaks stay on its line,
// and the ids of a file written before read as ids without a request.
TEST(SentRequests, KeepTheRequestBesideTheId) {
  test::TempDir dir;
  dir.write("Sent.Ids", "old.1@me.example\n");
  RecordSentRequest(dir.path(), "<a.1@me.example>", "http://a.example/x");
  RecordSentRequest(dir.path(), "b.2@me.example", "mail@srv.example\r\nget\tfile");
  RecordSentRequest(dir.path(), "tab\tid@x", "never");
  EXPECT_EQ(ReadSentRequestTexts(dir.path()),
            (std::map<std::string, std::string>{{"old.1@me.example", ""},
                                                {"a.1@me.example", "http://a.example/x"},
                                                {"b.2@me.example", "mail@srv.example  get file"}}));
  EXPECT_EQ(ReadSentRequests(dir.path()),
            (std::set<std::string>{"old.1@me.example", "a.1@me.example", "b.2@me.example"}));
}

// The nearest first: In-Reply-To, then References from its end.
TEST(SentRequests, AnsweredIdsNearestFirst) {
  EXPECT_EQ(AnsweredIds("In-Reply-To: <c@x>\nReferences: <a@x>\n <b@x>\n\nIn-Reply-To: <no@x>\n"),
            (std::vector<std::string>{"c@x", "b@x", "a@x"}));
  EXPECT_TRUE(AnsweredIds("Subject: none\n\n").empty());
}

// The subjects gateways number their parts with; a text page numbered the same is no part.
TEST(SplitParts, NumberedSubjectsAndMessagePartials) {
  const std::string data = "M" + std::string(60, '!') + "\n";
  const auto uu = SplitPartOf("From: r@g.example\nSubject: Re: get a.zip [2 of 3]\n\n" + data);
  ASSERT_TRUE(uu);
  EXPECT_EQ(uu->number, 2);
  EXPECT_EQ(uu->total, 3);
  const auto other = SplitPartOf("From: r@g.example\nSubject: Re: get a.zip (part 3 of 3)\n\n" +
                                 data + "`\nend\n");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->series, uu->series);  // one file, whatever style numbers its parts

  const auto first = SplitPartOf(
      "From: r@g.example\nSubject: Re: get a.zip (1/3)\n\nHello\nbegin 644 a.zip\n" + data);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "a.zip");
  EXPECT_EQ(first->series, uu->series);

  EXPECT_FALSE(SplitPartOf("From: r@g.example\nSubject: News (1/2)\n\nJust text.\n"));
  EXPECT_FALSE(SplitPartOf("From: r@g.example\nSubject: a (4/3)\n\n" + data));
  EXPECT_FALSE(SplitPartOf("From: r@g.example\nSubject: a.zip\n\nbegin 644 a.zip\n" + data));

  const auto partial = SplitPartOf(
      "From: r@g.example\nSubject: x\nContent-Type: message/partial; id=\"q@x\"; number=2\n\nab");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->number, 2);
  EXPECT_EQ(partial->total, 0);  // the last part names it
  // A part beyond the total its own header gives could never complete the series.
  EXPECT_FALSE(
      SplitPartOf("From: r@g.example\nSubject: x\nContent-Type: message/partial; "
                  "id=\"q@x\"; number=3; total=2\n\nab"));
}

TEST(FreeNames, NeverOverAnotherFileAndOnlyTheLastComponent) {
  test::TempDir dir;
  EXPECT_EQ(ReplyStore::FreeName(dir.path(), "../../etc/a.tar.gz"), "a.tar.gz");
  dir.write("a.tar.gz", "x");
  EXPECT_EQ(ReplyStore::FreeName(dir.path(), "C:\\x\\a.tar.gz"), "a.tar (2).gz");
  dir.write("a.tar (2).gz", "x");
  EXPECT_EQ(ReplyStore::FreeName(dir.path(), "a.tar.gz"), "a.tar (3).gz");
  dir.write("README", "x");
  EXPECT_EQ(ReplyStore::FreeName(dir.path(), "README"), "README (2)");
  dir.write(".profile", "x");
  EXPECT_EQ(ReplyStore::FreeName(dir.path(), ".profile"), ".profile (2)");
  EXPECT_EQ(ReplyStore::FreeName(dir.path(), ".."), "file");
}

// Two stores over one program folder: the second waits for the first (tryOnly: gives up).
TEST(ReplyStoreLock, OneReaderAtATime) {
  test::FakeEnv env;
  ReplyStore first(env.ctx);
  ASSERT_TRUE(first.locked());
  first.pass("imap me@x 1 7");
  ReplyStore second(env.ctx, true);
  EXPECT_FALSE(second.locked());
}

TEST(ReplyStoreIndex, RemembersWhatWasPassedOver) {
  test::FakeEnv env;
  {
    ReplyStore store(env.ctx);
    store.pass("pop3 me@x:110 UID1");
  }
  ReplyStore again(env.ctx);
  EXPECT_TRUE(again.known("pop3 me@x:110 UID1"));
  EXPECT_FALSE(again.known("pop3 me@x:110 UID2"));
}

}  // namespace
}  // namespace zorvik
