// SPDX-License-Identifier: MIT
// The password command: real children of this test process, run without a shell of ours.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "posix/command.h"

namespace zorvik::posix {
namespace {

using Words = std::vector<std::string>;

// No child of this process is left, running or as a zombie.
bool NoChildLeft() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

double SecondsOf(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(PasswordCommand, SplitAtBlanksAndTabsWithoutQuoting) {
  EXPECT_EQ(SplitCommand("  pass  show\tmail/smtp "), (Words{"pass", "show", "mail/smtp"}));
  EXPECT_EQ(SplitCommand("a 'b c' x;y"), (Words{"a", "'b", "c'", "x;y"}));
  EXPECT_TRUE(SplitCommand(" \t ").empty());
}

struct OutcomeCase {
  const char* name;
  std::string script;  // for sh -c
  std::string password;
  std::string error;  // when it gives none
};

class Outcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcome, FirstLineOnStatusZeroElseTheReason) {
  const OutcomeCase& c = GetParam();
  const Words words = {"sh", "-c", c.script};
  if (c.error.empty()) {
    EXPECT_EQ(RunPasswordCommand(words, 5), c.password);
  } else {
    try {
      RunPasswordCommand(words, 5);
      ADD_FAILURE() << "no error";
    } catch (const PasswordCommandError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Outcome,
    ::testing::Values(
        OutcomeCase{"FirstLine", "printf 'pa55 w0rd\\nsecond\\n'", "pa55 w0rd", ""},
        OutcomeCase{"CrLf", "printf 'secret\\r\\n'", "secret", ""},
        OutcomeCase{"NoLineEnd", "printf secret", "secret", ""},
        // A program it starts may keep the output open: its own end is what counts.
        OutcomeCase{"OutputHeldByAProgramItStarted", "(sleep 3) & echo secret", "secret", ""},
        OutcomeCase{"ExitStatus", "echo secret; exit 3", "",
                    "the password command sh failed with exit status 3"},
        OutcomeCase{"Signal", "kill -TERM $$", "",
                    "the password command sh was ended by signal 15"},
        OutcomeCase{"NothingPrinted", "true", "", "the password command sh printed no password"},
        OutcomeCase{"EmptyFirstLine", "printf '\\nsecret\\n'", "",
                    "the password command sh printed no password"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PasswordCommand, AProgramThatIsNotThereIsNamed) {
  try {
    RunPasswordCommand({"/nonexistent/zorvik-password"}, 5);
    ADD_FAILURE() << "no error";
  } catch (const PasswordCommandError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot run the password command /nonexistent/zorvik-password: No such file or "
              "directory");
  }
  EXPECT_TRUE(NoChildLeft());
}

// One that never ends, one that closes its output and goes on, one that prints its line and
// does not end: each is ended at the limit, with the reason, and waited for.
TEST(PasswordCommand, OneThatTakesTooLongIsKilledAtTheLimit) {
  for (const char* script : {"sleep 30", "exec >&-; sleep 30", "echo secret; exec sleep 30"}) {
    SCOPED_TRACE(script);
    int turns = 0;
    const double took = SecondsOf([&] {
      try {
        RunPasswordCommand({"sh", "-c", script}, 1, [&] { ++turns; });
        ADD_FAILURE() << "no error";
      } catch (const PasswordCommandError& e) {
        EXPECT_EQ(std::string(e.what()), "the password command sh did not finish within 1 seconds");
      }
    });
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 3.0);
    EXPECT_GE(turns, 5) << "the waiting program kept running";
    EXPECT_TRUE(NoChildLeft());
  }
}

TEST(PasswordCommand, LeftThroughTheWaitingProgramTheCommandIsStillEnded) {
  struct Quit {};
  EXPECT_THROW(RunPasswordCommand({"sleep", "30"}, 10, [] { throw Quit{}; }), Quit);
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace zorvik::posix
