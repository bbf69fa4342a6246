// SPDX-License-Identifier: MIT
#pragma once
#include "platform/keyring.h"

namespace zorvik::qt {

// The Keyring port on QtKeychain: the desktop's Secret Service (GNOME Keyring, KWallet and
// the like), never a file of its own. Each call waits in a nested event loop (window
// messages keep running) for at most timeoutMs. Needs a QCoreApplication; Qt Core and D-Bus
// only, so the command line can use it too.
class QtKeyring final : public Keyring {
 public:
  explicit QtKeyring(int timeoutMs = 30000) : timeoutMs_(timeoutMs) {}

  std::optional<std::string> readSecret(const std::string& service,
                                        const std::string& key) override;
  void writeSecret(const std::string& service, const std::string& key,
                   const std::string& secret) override;
  void deleteSecret(const std::string& service, const std::string& key) override;

 private:
  int timeoutMs_;
};

}  // namespace zorvik::qt
