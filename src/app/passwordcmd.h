// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

namespace zorvik {

// CMD split at blanks into the program (looked up in PATH) and its arguments; no shell and
// no quoting, so nothing in it is ever read as a command line.
std::vector<std::string> SplitCommand(const std::string& command);

// The first line the command prints (without its line end), once it has ended with status 0.
// Its standard input and error are the caller's, so it may ask for a passphrase. Throws
// SmtpError (mail/smtp.h) with the reason when it gives no password.
std::string RunPasswordCommand(const std::vector<std::string>& words);

}  // namespace zorvik
