// SPDX-License-Identifier: MIT
// The mailbox account from the settings' texts, and the IMAP forms of names and UID sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/imaptext.h"
#include "mail/mailbox.h"

namespace zorvik {
namespace {

using Strings = std::vector<std::string>;

// One row of the parse table: text is what the user typed, with the fields left out keeping their
// defaults, and the other four fields are what the parsed account must hold.
struct AccountCase {
  const char* name;
  MailboxAccountText text;
  std::string host;
  int port;
  MailProtocol protocol;
  MailboxSecurity security;
};

class MailboxAccountParse : public testing::TestWithParam<AccountCase> {};

// Port and security fill each other in. With no port, protocol and security choose it: 143 or 110
// for StartTls, 993 or 995 for Tls. With no security, port 993 or 995 means Tls and the default
// port StartTls.
TEST_P(MailboxAccountParse, FillsWhatIsMissingByProtocolPortAndSecurity) {
  const AccountCase& c = GetParam();
  const MailboxAccount a = ParseMailboxAccount(c.text);
  EXPECT_EQ(a.host, c.host);
  EXPECT_EQ(a.port, c.port);
  EXPECT_EQ(a.protocol, c.protocol);
  EXPECT_EQ(a.security, c.security);
}

using enum MailProtocol;
using enum Security;

// Blanks around a text and the case of its letters do not count, as " POP3 " and "TLS" show. An
// IPv6 address needs brackets to carry a port: "[::1]:10993" gives host "::1" and port 10993,
// while "fe80::1" is all host and gets 143.
INSTANTIATE_TEST_SUITE_P(
    Table, MailboxAccountParse,
    testing::Values(
        AccountCase{
            "HostOnly", {.server = "mail.example.net"}, "mail.example.net", 143, Imap, StartTls},
        AccountCase{"ImplicitTlsPort",
                    {.server = "mail.example.net:993"},
                    "mail.example.net",
                    993,
                    Imap,
                    Tls},
        AccountCase{"TlsGivesItsPort",
                    {.server = "mail.example.net", .security = "tls"},
                    "mail.example.net",
                    993,
                    Imap,
                    Tls},
        AccountCase{"Pop3",
                    {.server = " mail.example.net ", .protocol = " POP3 "},
                    "mail.example.net",
                    110,
                    Pop3,
                    StartTls},
        AccountCase{"Pop3Tls",
                    {.server = "mail.example.net", .protocol = "pop3", .security = "TLS"},
                    "mail.example.net",
                    995,
                    Pop3,
                    Tls},
        AccountCase{"Pop3sPort",
                    {.server = "mail.example.net:995", .protocol = "pop3"},
                    "mail.example.net",
                    995,
                    Pop3,
                    Tls},
        AccountCase{"OwnPortPlain",
                    {.server = "127.0.0.1:1143", .protocol = "imap", .security = "none"},
                    "127.0.0.1",
                    1143,
                    Imap,
                    None},
        AccountCase{"Ipv6", {.server = "[::1]:10993", .security = "tls"}, "::1", 10993, Imap, Tls},
        AccountCase{"BareIpv6", {.server = "fe80::1"}, "fe80::1", 143, Imap, StartTls}),
    [](const testing::TestParamInfo<AccountCase>& row) { return std::string(row.param.name); });

// The trust text has two forms. One that starts with sha256:, in capitals too, is a pin: its
// colons are dropped and its letters lowered, so 32 A, a colon and 32 b become 64 digits. A path
// goes to caFile instead.
TEST(MailboxAccount, KeepsUserTrustAndFolder) {
  const MailboxAccount a =
      ParseMailboxAccount({.server = "mail.example.net",
                           .user = " me@example.net ",
                           .trust = "SHA256:" + std::string(32, 'A') + ":" + std::string(32, 'b')});
  EXPECT_EQ(a.user, "me@example.net");
  EXPECT_EQ(a.trust.sha256Pin, std::string(32, 'a') + std::string(32, 'b'));
  EXPECT_EQ(a.trust.caFile, "");
  EXPECT_EQ(a.folder, "INBOX");
  const MailboxAccount b = ParseMailboxAccount(
      {.server = "mail.example.net", .trust = "/etc/ca.pem", .folder = "Gateway/Replies"});
  EXPECT_EQ(b.trust.caFile, "/etc/ca.pem");
  EXPECT_EQ(b.folder, "Gateway/Replies");
}

TEST(MailboxAccount, ErrorsNameTheFieldAndNothingIsGuessed) {
  struct Case {
    MailboxAccountText text;
    const char* says;
  };
  // The line break rows matter because an IMAP command ends at CR LF: a user name holding one
  // would end its own command, and the server would read "A1 DELETE INBOX" as the next. Port 99999
  // is refused as it is above 65535.
  for (const Case& c : {
           Case{{}, "No IMAP server is set"},
           Case{{.protocol = "pop3"}, "No POP3 server is set"},
           Case{{.server = "mail.example.net:99999"},
                "IMAP server \"mail.example.net:99999\" has a bad port"},
           Case{{.server = "mail example.net"},
                "IMAP server \"mail example.net\" is not a host name"},
           Case{{.server = "[::1"}, "IMAP server \"[::1\" lacks its \"]\""},
           Case{{.server = "mail.example.net", .protocol = "smtp"},
                "Unknown mailbox protocol \"smtp\" (imap or pop3)"},
           Case{{.server = "mail.example.net", .security = "ssl"},
                "Unknown mailbox security \"ssl\" (none, starttls or tls)"},
           Case{{.server = "mail.example.net", .trust = "sha256:abc"},
                "The certificate pin \"sha256:abc\" is not sha256: and 64 hex digits"},
           Case{{.server = "mail.example.net", .user = "me\r\nA1 DELETE INBOX"},
                "The mailbox user name holds a line break"},
           Case{{.server = "mail.example.net", .folder = "INBOX\r\nA1 DELETE x"},
                "The mailbox folder holds a line break"},
       }) {
    try {
      ParseMailboxAccount(c.text);
      // Without this, a text that parses would never reach the catch and its row would pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << c.says;
    } catch (const MailboxError& e) {
      EXPECT_EQ(std::string(e.what()), c.says);
      EXPECT_EQ(e.kind(), MailboxError::Kind::Settings);
    }
  }
}

// Printable ASCII stands for itself, except that "&" becomes "&-". Other runs become UTF-16 in
// base64 between "&" and "-", with "," in place of "/" and no padding: U+00FC is the bytes 00 FC,
// so the sextets 0, 15 and 48, "APw".
TEST(ImapText, FolderNamesInModifiedUtf7) {
  struct Case {
    std::string name, imap;
  };
  // Bytes that are not valid UTF-8 are read as Windows-1252, so a lone FC gives the same folder as
  // C3 BC. U+1F4E7 is encoded as the pair D83D DCE7.
  for (const Case& c : {
           Case{"INBOX", "INBOX"}, Case{"Lists/Zorvik", "Lists/Zorvik"}, Case{"A&B", "A&-B"},
           Case{"Entw\xc3\xbc"
                "rfe",
                "Entw&APw-rfe"},                                        // UTF-8
           Case{"Entw\xfcrfe", "Entw&APw-rfe"},                         // Windows-1252
           Case{"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "&ZeVnLIqe-"},  // RFC 3501's example
           Case{"~peter/mail/\xe5\x8f\xb0\xe5\x8c\x97/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
           Case{"\xf0\x9f\x93\xa7", "&2D3c5w-"},  // beyond the BMP: a surrogate pair
       }) {
    EXPECT_EQ(ImapFolderName(c.name), c.imap) << c.name;
  }
}

// A quoted string can hold neither line breaks nor 8-bit bytes, so such texts give nullopt and the
// caller has to send them in another form. Empty text still gives a pair of quotes.
TEST(ImapText, QuotedOrNot) {
  EXPECT_EQ(ImapQuoted("a \"b\" \\c"), "\"a \\\"b\\\" \\\\c\"");
  EXPECT_EQ(ImapQuoted(""), "\"\"");
  EXPECT_EQ(ImapQuoted("gr\xfc\xdf"), std::nullopt);
  EXPECT_EQ(ImapQuoted("a\r\nb"), std::nullopt);
}

TEST(ImapText, UidSetsAreSortedRangesOfLimitedLength) {
  // UID 0 is dropped, as IMAP has none, the second 4 is merged, and neighbours join into ranges.
  EXPECT_EQ(ImapUidSets({9, 3, 4, 5, 12, 13, 4, 7, 0}, 100), (Strings{"3:5,7,9,12:13"}));
  EXPECT_EQ(ImapUidSets({}, 100), Strings{});
  // The limit counts characters: "1,3,5" fills the five, and "7,9,11" would take six, so 11 gets a
  // set of its own.
  EXPECT_EQ(ImapUidSets({1, 3, 5, 7, 9, 11}, 5), (Strings{"1,3,5", "7,9", "11"}));
  // The range ends at the greatest 32-bit number, where a neighbour sought by adding one would
  // wrap to 0.
  EXPECT_EQ(ImapUidSets({4294967295u, 4294967294u}, 100), (Strings{"4294967294:4294967295"}));
}

}  // namespace
}  // namespace zorvik
