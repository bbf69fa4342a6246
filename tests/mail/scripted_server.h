// SPDX-License-Identifier: MIT
#pragma once
#include <cctype>
#include <deque>
#include <string>

#include "fakes/fakesocket.h"

namespace zorvik::test {

// A mail server on the fake socket that answers each command with its scripted reply, in
// order: the bytes as they go on the wire, "$T" standing for the IMAP tag of the command (or
// of the last tagged one, for the lines that go on a command). A command that does not start
// with the next step's gets no answer: the client then waits in vain.
class ScriptedServer {
 public:
  explicit ScriptedServer(FakeSocket& socket) : socket_(socket) {
    socket_.onWrite = [this](const std::string& bytes) { answer(bytes); };
  }
  ScriptedServer& on(const std::string& command, const std::string& reply) {
    steps_.push_back({command, reply});
    return *this;
  }
  bool done() const { return steps_.empty(); }

 private:
  struct Step {
    std::string command, reply;
  };
  void answer(const std::string& bytes) {
    std::string rest = bytes;
    if (bytes.size() > 1 && bytes[0] == 'Z' && std::isdigit(static_cast<unsigned char>(bytes[1]))) {
      tag_ = bytes.substr(0, bytes.find(' '));
      rest = bytes.substr(tag_.size() + 1);
    }
    if (steps_.empty() || rest.rfind(steps_.front().command, 0) != 0) return;
    std::string reply = steps_.front().reply;
    steps_.pop_front();
    for (std::size_t at; (at = reply.find("$T")) != std::string::npos;) reply.replace(at, 2, tag_);
    socket_.replyRaw(reply);
  }
  FakeSocket& socket_;
  std::deque<Step> steps_;
  std::string tag_;
};

}  // namespace zorvik::test
