// SPDX-License-Identifier: MIT
// The QtKeychain keyring against a real Secret Service (gnome-keyring-daemon on a D-Bus
// session of its own, started by keyring_secret_service.sh), and with no store at all.
// Run by hand it skips: it must never write into the keyring of the person running it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/keyring.h"
#include "qt/qtkeyring.h"
#include "qt/testapp.h"

namespace zorvik {
namespace {

QCoreApplication& App() { return test::TestApp<QCoreApplication>("test_qt_keyring"); }

bool Running(const char* what) {
  const char* mode = std::getenv("ZORVIK_KEYRING_TEST");
  return mode != nullptr && std::string(mode) == what;
}

// What secret-tool finds under QtKeychain's attributes; "<none>" when it finds nothing.
std::string LookUp(const std::string& service, const std::string& key) {
  const std::string command =
      "secret-tool lookup server '" + service + "' user '" + key + "' 2>/dev/null";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return "<none>";
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  return ::pclose(p) == 0 ? out : "<none>";
}

TEST(QtKeyringSecretService, KeepsReplacesAndDeletesASecret) {
  if (!Running("secret-service")) GTEST_SKIP() << "needs keyring_secret_service.sh";
  App();
  qt::QtKeyring keyring(10000);
  const std::string key = "me@example.org@smtp.example.org";
  EXPECT_EQ(keyring.readSecret("Zorvik", key), std::nullopt);
  keyring.writeSecret("Zorvik", key, "first p\xc3\xa4ssword");
  EXPECT_EQ(keyring.readSecret("Zorvik", key), "first p\xc3\xa4ssword");
  keyring.writeSecret("Zorvik", key, "second");
  EXPECT_EQ(keyring.readSecret("Zorvik", key), "second");
  // In the desktop's store, where its other programs find it too.
  EXPECT_EQ(LookUp("Zorvik", key), "second");
  EXPECT_EQ(keyring.readSecret("Other", key), std::nullopt);
  keyring.deleteSecret("Zorvik", key);
  EXPECT_EQ(keyring.readSecret("Zorvik", key), std::nullopt);
  EXPECT_EQ(LookUp("Zorvik", key), "<none>");
  keyring.deleteSecret("Zorvik", key);  // nothing there: no failure
}

TEST(QtKeyringAlone, NoSecretStoreIsAClearFailure) {
  if (!Running("none")) GTEST_SKIP() << "needs a session without D-Bus (see CMakeLists.txt)";
  App();
  qt::QtKeyring keyring(10000);
  for (int call = 0; call < 2; ++call) {
    try {
      if (call == 0)
        keyring.readSecret("Zorvik", "me@host");
      else
        keyring.writeSecret("Zorvik", "me@host", "secret");
      FAIL() << "a secret store answered";
    } catch (const KeyringError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("no secret store is running", 0), 0u) << e.what();
      // What the tray program then asks the user for instead.
      EXPECT_EQ(e.kind(), KeyringError::Kind::NoStore);
    }
  }
}

}  // namespace
}  // namespace zorvik
