// SPDX-License-Identifier: MIT
#pragma once
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvik {

class Clock;
class Message;

// A mail that cannot be sent as it stands (a field that would change a header or a command,
// no recipient, ...). The SMTP session's errors derive from it.
class MailError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EncodeOptions {
  std::time_t date = 0;      // the moment the Date header names, in seconds since 1970 (UTC)
  int utcOffsetMinutes = 0;  // local offset from UTC for the Date header
  std::string localHost;     // Message-ID domain when the sender gives none
  std::string uniquePart;    // left side of the Message-ID; made up when empty
  // Tells two made-up Message-IDs of one second apart when no entropy source answers.
  double monotonicSeconds = 0;
};

// Options dated by the clock: its local now as a UTC moment, with the offset it gives for it.
EncodeOptions DatedOptions(const Clock& clock);

// The message as it goes on the wire (before dot-stuffing), and its envelope.
struct EncodedMessage {
  std::string text;                       // header, empty line, body; every line ends in CR LF
  std::string reversePath;                // the sender's address, empty for none
  std::vector<std::string> forwardPaths;  // every To, Cc and Bcc address, in that order
  std::string messageId;                  // of its Message-ID header, without the brackets
};

// Turns the message into an RFC 5322 text/plain mail. Throws MailError when an address,
// display name, subject or extra header holds something that could steer a header or an
// SMTP command, or when there is no recipient.
EncodedMessage EncodeMessage(const Message& message, const EncodeOptions& options);

// Refuses (MailError) an address that is empty, too long, or holds a control character,
// a blank, "<", ">", ",", ";" or a byte above 127. what names the field in the message.
void CheckAddress(const std::string& address, const std::string& what);

// "Thu, 01 Jan 1970 00:00:00 +0000" for time t shown at the given offset from UTC.
std::string RfcDate(std::time_t t, int utcOffsetMinutes);

// "us-ascii" for pure ASCII, "UTF-8" for valid UTF-8, else "windows-1252".
std::string CharsetOf(const std::string& text);
// Quoted-printable of text whose line ends are already CR LF; lines of at most 76 characters.
std::string QuotedPrintable(const std::string& text);
// The text as an unstructured header value after "Name: ": folded at blanks, or as RFC 2047
// encoded words when it is not plain ASCII (or a word is too long to fold).
std::string EncodeUnstructured(const std::string& text, std::size_t nameLength);

}  // namespace zorvik
