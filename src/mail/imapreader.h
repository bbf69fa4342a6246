// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

class MailConnection;

// One value of an IMAP response's data (RFC 3501 section 4).
struct ImapValue {
  enum class Kind { Atom, String, Nil, List };
  Kind kind = Kind::Atom;
  std::string text;              // an atom's or a string's bytes
  std::vector<ImapValue> items;  // a list's
  bool streamed = false;         // a literal handed to the body sink; text is empty
  std::size_t size = 0;          // a string's size, streamed or not

  bool IsAtom(std::string_view name) const;  // this atom, ASCII case ignored
  // A number (an atom of digits that fits); nullopt for anything else.
  std::optional<std::uint64_t> Number() const;
};

// One response: a status ("a1 OK [READ-WRITE] done", "* BYE"), data ("* 3 EXISTS",
// "* 1 FETCH (...)", "* CAPABILITY ...") or a continuation request ("+ go ahead").
struct ImapResponse {
  enum class Kind { Untagged, Tagged, Continuation };
  Kind kind = Kind::Untagged;
  std::string tag;     // of a tagged one
  std::string status;  // OK, NO, BAD, BYE or PREAUTH, upper case; empty for data
  std::string code;    // of a status, what is inside its "[ ]" as sent: "UIDVALIDITY 3"
  std::string text;    // of a status or continuation, the words after the code
  std::optional<std::uint32_t> number;  // "* 3 EXISTS": 3
  std::string name;                     // of data, upper case: EXISTS, FETCH, CAPABILITY
  std::vector<ImapValue> data;          // of data, the values after the name
  std::size_t lines = 0;                // read for it, literals between them

  // "OK [ALERT] text" as the server said it, for the errors.
  std::string Said() const;
};

// Where the literal that is the value of a given FETCH item goes: handed to sink in pieces
// as it comes, never held whole.
struct ImapStream {
  std::string item;                             // "BODY[]", ASCII case ignored
  std::function<void(std::size_t size)> start;  // when it is announced; may be empty
  std::function<void(std::string_view)> sink;
  std::size_t most = 0;  // the largest literal taken; a larger one announced fails the reply
};

// Reads responses off the connection: lines, and the counted literals anywhere in them.
// Every response line is at most kMaxLine bytes, what one response holds at most kMaxHeld
// (a literal announced larger fails at once, before anything is taken for it), lists nest at
// most kMaxDepth deep. A response that breaks these or the grammar ends the connection
// (MailConnection::Garbled). The transcript gets each response without the bytes of
// its strings where it is a FETCH (mail), and never a literal's data.
class ImapReader {
 public:
  static constexpr std::size_t kMaxLine = 4 << 20;
  static constexpr std::size_t kMaxHeld = 8 << 20;
  static constexpr int kMaxDepth = 32;

  explicit ImapReader(MailConnection& connection) : connection_(connection) {}

  ImapResponse Read(const ImapStream* stream = nullptr);
  // The response whose first line has been read already.
  ImapResponse Continue(std::string firstLine, const ImapStream* stream = nullptr);

 private:
  class Parse;
  MailConnection& connection_;
};

}  // namespace zorvik
