// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvik::posix {

// A password command that gave no password; what() says why in words a user can act on.
class PasswordCommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command as the user writes it in an option or a setting, split at blanks and tabs into the
// program (looked up in PATH) and its arguments. No shell and no quoting, so nothing in it is
// ever read as a command line.
std::vector<std::string> SplitCommand(const std::string& command);

// How long a password command may take, from its start to its end.
inline constexpr int kPasswordCommandSeconds = 10;

// Runs the command with the caller's standard input and error (so it may ask for a passphrase)
// and gives the first line it printed (without its line end) once it has ended with status 0.
// A command that has not ended within `seconds` is killed and waited for, and so is one whose
// wait is left through an exception of whileWaiting: no child is ever left behind. whileWaiting
// runs about ten times a second while the command runs (the tray program's window messages);
// may be empty. Throws PasswordCommandError.
std::string RunPasswordCommand(const std::vector<std::string>& words,
                               int seconds = kPasswordCommandSeconds,
                               const std::function<void()>& whileWaiting = {});

}  // namespace zorvik::posix
