// SPDX-License-Identifier: MIT
#pragma once
#include <optional>
#include <stdexcept>
#include <string>

namespace zorvik {

// The secret store cannot be reached or refused the call; what() says why in words a user
// can act on ("no secret store is running ...").
class KeyringError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The desktop's secret store: secrets by service and key. Every call may let pending window
// messages run while it waits, and throws KeyringError when the store fails.
class Keyring {
 public:
  virtual ~Keyring() = default;
  // nullopt when no secret is kept under that key.
  virtual std::optional<std::string> readSecret(const std::string& service,
                                                const std::string& key) = 0;
  // Replaces what was kept under that key.
  virtual void writeSecret(const std::string& service, const std::string& key,
                           const std::string& secret) = 0;
  // Nothing kept under that key is no failure.
  virtual void deleteSecret(const std::string& service, const std::string& key) = 0;
};

}  // namespace zorvik
