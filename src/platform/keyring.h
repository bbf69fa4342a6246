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
  // NoStore: there is no secret store to ask (none runs, or none can be reached); Other: the
  // store is there and failed or refused.
  enum class Kind { NoStore, Other };
  explicit KeyringError(const std::string& what, Kind kind = Kind::Other)
      : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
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
