// SPDX-License-Identifier: MIT
#include "mail/imapreader.h"

#include <utility>

#include "mail/endpoint.h"
#include "mail/mailconn.h"
#include "text/ascii.h"

namespace zorvik {

namespace {

constexpr std::size_t kShownMost = 200;  // of a response in the transcript

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::uint64_t> ToNumber(std::string_view s) {
  if (!IsDigits(s) || s.size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : s) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}

bool IsStatus(const std::string& word) {
  return word == "OK" || word == "NO" || word == "BAD" || word == "BYE" || word == "PREAUTH";
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// How the transcript shows a value: strings by their size only where they may be mail.
void Render(const ImapValue& v, bool hideStrings, std::string& out) {
  switch (v.kind) {
    case ImapValue::Kind::Atom:
      out += v.text;
      break;
    case ImapValue::Kind::Nil:
      out += "NIL";
      break;
    case ImapValue::Kind::String:
      if (hideStrings || v.streamed) {
        out += '{';
        out += std::to_string(v.size);
        out += '}';
      } else {
        out += Quoted(v.text);
      }
      break;
    case ImapValue::Kind::List:
      out += '(';
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (i > 0) out += ' ';
        Render(v.items[i], hideStrings, out);
        if (out.size() > kShownMost) return;
      }
      out += ')';
      break;
  }
}

}  // namespace

bool ImapValue::IsAtom(std::string_view name) const {
  return kind == Kind::Atom && SameTextNoCase(text, name);
}

std::optional<std::uint64_t> ImapValue::Number() const {
  if (kind != Kind::Atom) return std::nullopt;
  return ToNumber(text);
}

std::string ImapResponse::Said() const {
  std::string out = status;
  if (!code.empty()) out += " [" + code + "]";
  if (!text.empty()) out += " " + text;
  return PrintableText(out);
}

// One response being read: the line at hand, where in it, and what it has held so far.
class ImapReader::Parse {
 public:
  Parse(MailConnection& connection, const ImapStream* stream, std::string first)
      : c_(connection), stream_(stream), line_(std::move(first)) {
    r_.lines = 1;
    Hold(line_.size());
  }

  ImapResponse Run() {
    if (!line_.empty() && line_[0] == '+') {
      r_.kind = ImapResponse::Kind::Continuation;
      r_.text = line_.substr(line_.size() > 1 && line_[1] == ' ' ? 2 : 1);
      c_.Note("< " + line_);
      return std::move(r_);
    }
    std::string tag = Word();
    if (tag.empty() || tag == "+") Fail("the server sent a line that is no response");
    if (tag == "*") {
      r_.kind = ImapResponse::Kind::Untagged;
    } else {
      r_.kind = ImapResponse::Kind::Tagged;
      r_.tag = tag;
    }
    SkipSpaces();
    std::string word = UpperCase(Word());
    if (IsStatus(word)) {
      r_.status = word;
      StatusText();
      c_.Note("< " + line_);
      return std::move(r_);
    }
    if (r_.kind == ImapResponse::Kind::Tagged)
      Fail("the server's tagged response is no OK, NO or BAD");
    if (const auto n = ToNumber(word)) {
      if (*n > 0xFFFFFFFFu) Fail("the server sent a message number out of range");
      r_.number = static_cast<std::uint32_t>(*n);
      SkipSpaces();
      word = UpperCase(Word());
    }
    if (word.empty()) Fail("the server sent a response without a name");
    r_.name = word;
    fetch_ = r_.name == "FETCH";
    for (;;) {
      SkipSpaces();
      if (AtEnd()) break;
      if (Peek() == ')') Fail("the server sent a \")\" that closes nothing");
      ImapValue v = Value(0, nullptr);
      r_.data.push_back(std::move(v));
    }
    c_.Note("< " + Shown());
    return std::move(r_);
  }

 private:
  bool AtEnd() const { return pos_ >= line_.size(); }
  char Peek() const { return line_[pos_]; }
  void SkipSpaces() {
    while (!AtEnd() && Peek() == ' ') ++pos_;
  }
  // Up to the next blank or the end of the line.
  std::string Word() {
    const std::size_t start = pos_;
    while (!AtEnd() && Peek() != ' ') ++pos_;
    return line_.substr(start, pos_ - start);
  }

  void Hold(std::size_t bytes) {
    held_ += bytes;
    if (held_ > kMaxHeld)
      Fail("the server's response holds more than " + std::to_string(kMaxHeld) + " bytes");
  }

  [[noreturn]] void Fail(const std::string& why) {
    // The line as far as it is no mail: nothing of a FETCH's.
    if (fetch_)
      c_.Note("< (a FETCH response, " + std::to_string(r_.lines) + " lines)");
    else
      c_.Note("< " + line_.substr(0, kShownMost));
    c_.Garbled(why);
  }

  void StatusText() {
    SkipSpaces();
    if (!AtEnd() && Peek() == '[') {
      const std::size_t close = line_.find(']', pos_);
      if (close != std::string::npos) {
        r_.code = line_.substr(pos_ + 1, close - pos_ - 1);
        pos_ = close + 1;
        SkipSpaces();
      }
    }
    r_.text = line_.substr(pos_);
  }

  ImapValue Value(int depth, const std::vector<ImapValue>* siblings) {
    Hold(sizeof(ImapValue));
    ImapValue v;
    const char c = Peek();
    if (c == '(') {
      if (depth >= kMaxDepth) Fail("the server's lists nest too deep");
      ++pos_;
      v.kind = ImapValue::Kind::List;
      for (;;) {
        SkipSpaces();
        if (AtEnd()) Fail("a list in the server's response does not end");
        if (Peek() == ')') {
          ++pos_;
          return v;
        }
        ImapValue item = Value(depth + 1, &v.items);
        v.items.push_back(std::move(item));
      }
    }
    if (c == '"') {
      ++pos_;
      v.kind = ImapValue::Kind::String;
      for (;;) {
        if (AtEnd()) Fail("a quoted string in the server's response does not end");
        char q = line_[pos_++];
        if (q == '"') break;
        if (q == '\\') {
          if (AtEnd()) Fail("a quoted string in the server's response does not end");
          q = line_[pos_++];
        }
        v.text += q;
      }
      v.size = v.text.size();
      return v;
    }
    if (c == '{' || (c == '~' && pos_ + 1 < line_.size() && line_[pos_ + 1] == '{')) {
      Literal(depth, siblings, v);
      return v;
    }
    const std::size_t start = pos_;
    while (!AtEnd() && Peek() != ' ' && Peek() != '(' && Peek() != ')' && Peek() != '"') {
      if (Peek() == '[') {  // a section, "BODY[HEADER.FIELDS (FROM)]": blanks and all
        const std::size_t close = line_.find(']', pos_);
        if (close == std::string::npos) Fail("a \"[\" in the server's response does not close");
        pos_ = close;
      }
      ++pos_;
    }
    if (pos_ == start) Fail("the server's response holds a stray character");
    v.text = line_.substr(start, pos_ - start);
    v.kind = SameTextNoCase(v.text, "NIL") ? ImapValue::Kind::Nil : ImapValue::Kind::Atom;
    return v;
  }

  // {n} at the end of the line: n bytes as they are, then the response goes on in the next
  // line.
  void Literal(int depth, const std::vector<ImapValue>* siblings, ImapValue& v) {
    const std::size_t open = line_.find('{', pos_);
    const std::size_t close = line_.find('}', open);
    if (close == std::string::npos || close + 1 != line_.size())
      Fail("a literal's count in the server's response is not at the end of its line");
    const auto n = ToNumber(std::string_view(line_).substr(open + 1, close - open - 1));
    if (!n) Fail("a literal's count in the server's response is no number");
    v.kind = ImapValue::Kind::String;
    const bool streamed = stream_ != nullptr && fetch_ && depth == 1 && siblings != nullptr &&
                          siblings->size() % 2 == 1 && siblings->back().IsAtom(stream_->item);
    if (streamed) {
      if (*n > stream_->most)
        Fail("the server announced a mail of " + std::to_string(*n) + " bytes, more than " +
             std::to_string(stream_->most));
      v.streamed = true;
      v.size = static_cast<std::size_t>(*n);
      if (stream_->start) stream_->start(v.size);
      c_.ReadBytes(v.size, stream_->sink);
    } else {
      if (*n > kMaxHeld - std::min(held_, kMaxHeld))
        Fail("the server announced a string of " + std::to_string(*n) +
             " bytes, more than a response may hold");
      v.size = static_cast<std::size_t>(*n);
      Hold(v.size);
      v.text.reserve(v.size);
      c_.ReadBytes(v.size, [&v](std::string_view piece) { v.text.append(piece); });
    }
    line_ = c_.ReadLine(kMaxLine);
    pos_ = 0;
    ++r_.lines;
    Hold(line_.size());
  }

  std::string Shown() const {
    std::string out = "*";
    if (r_.number) {
      out += ' ';
      out += std::to_string(*r_.number);
    }
    out += " " + r_.name;
    for (const auto& v : r_.data) {
      out += ' ';
      Render(v, fetch_, out);
      if (out.size() > kShownMost) break;
    }
    if (out.size() > kShownMost) out = out.substr(0, kShownMost) + " ...";
    return out;
  }

  MailConnection& c_;
  const ImapStream* stream_;
  std::string line_;
  std::size_t pos_ = 0;
  std::size_t held_ = 0;
  bool fetch_ = false;
  ImapResponse r_;
};

ImapResponse ImapReader::Read(const ImapStream* stream) {
  return Continue(connection_.ReadLine(kMaxLine), stream);
}

ImapResponse ImapReader::Continue(std::string firstLine, const ImapStream* stream) {
  Parse parse(connection_, stream, std::move(firstLine));
  return parse.Run();
}

}  // namespace zorvik
