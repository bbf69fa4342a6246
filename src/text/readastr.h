// SPDX-License-Identifier: MIT
#pragma once
#include <stdexcept>
#include <string>

namespace zorvik {

// A file that exists but cannot be read or written; what() is the system's message.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole file, byte for byte; empty when it does not exist. Throws FileError otherwise.
std::string ReadFileString(const std::string& fileName);

bool FileExists(const std::string& fileName);

}  // namespace zorvik
