// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

namespace zorvik {

struct MailAddress {
  std::string address;
  std::string name;  // display name, may be empty
};

struct Attachment {
  std::string fileName;  // as its begin line names it
  std::string data;      // decoded bytes
};

// The mail message (msMessage1): what the composer and the other mails fill in and the SMTP
// session sends; also the reader of received mails with UUencoded blocks.
class Message {
 public:
  std::vector<MailAddress> Recipients;
  std::vector<MailAddress> CC;
  std::vector<MailAddress> BCC;
  std::string Subject;
  std::vector<std::string> Body;  // items; each may hold line breaks of its own
  std::string Sender;             // address only; empty: no MAIL FROM address
  std::vector<std::pair<std::string, std::string>> Headers;
  std::vector<Attachment> Attachments;

  void Clear();
  // The body items, each followed by CR LF.
  std::string BodyText() const;
};

}  // namespace zorvik
