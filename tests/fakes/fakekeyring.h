// SPDX-License-Identifier: MIT
#pragma once
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/keyring.h"

namespace zorvik::test {

// Secrets in memory; every call is recorded, and can be made to fail.
class FakeKeyring : public Keyring {
 public:
  std::map<std::pair<std::string, std::string>, std::string> secrets;  // (service, key)
  std::optional<std::string> failure;  // thrown as KeyringError by every call when set
  KeyringError::Kind failureKind = KeyringError::Kind::Other;
  std::vector<std::string> calls;  // "read SERVICE KEY", "write ...", "delete ..."

  std::optional<std::string> readSecret(const std::string& service,
                                        const std::string& key) override {
    record("read", service, key);
    const auto found = secrets.find({service, key});
    if (found == secrets.end()) return std::nullopt;
    return found->second;
  }
  void writeSecret(const std::string& service, const std::string& key,
                   const std::string& secret) override {
    record("write", service, key);
    secrets[{service, key}] = secret;
  }
  void deleteSecret(const std::string& service, const std::string& key) override {
    record("delete", service, key);
    secrets.erase({service, key});
  }

 private:
  void record(const char* what, const std::string& service, const std::string& key) {
    calls.push_back(std::string(what) + " " + service + " " + key);
    if (failure) throw KeyringError(*failure, failureKind);
  }
};

}  // namespace zorvik::test
