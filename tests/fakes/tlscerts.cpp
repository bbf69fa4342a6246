// SPDX-License-Identifier: MIT
#include "fakes/tlscerts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace zorvik::test {

namespace {

// Makes short-lived certificates by running the openssl program through the shell, and takes the
// SHA-256 digests of two of them from its output. make() sets the file names first and then runs a
// chain of commands that stops at the first failure; the CA has to exist before the leaves it
// signs. SharedCertificates() keeps one set for the whole process.
constexpr const char* kNewKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
constexpr const char* kLocal = "subjectAltName=DNS:localhost,IP:127.0.0.1";

}  // namespace

bool TestCertificates::run(const std::string& command) {
  // The log is appended to, so the error text shows the output of the earlier commands as well.
  const std::string line = command + " >>'" + dir_.file("openssl.log") + "' 2>&1";
  if (std::system(line.c_str()) == 0) return true;
  error_ = "openssl failed: " + command + "\n" + dir_.read("openssl.log");
  return false;
}

std::string TestCertificates::digestOf(const std::string& pem) {
  const std::string command = "openssl x509 -in '" + pem + "' -noout -fingerprint -sha256";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return {};
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  ::pclose(p);
  // "sha256 Fingerprint=AB:CD:..."
  const std::size_t at = out.find('=');
  if (at == std::string::npos) return {};
  std::string hex;
  // Dropping what is not a hex digit removes the colons and the line end: "AB:CD" becomes "abcd".
  for (const char c : out.substr(at + 1)) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isxdigit(u)) hex += static_cast<char>(std::tolower(u));
  }
  return hex;
}

bool TestCertificates::make() {
  const auto f = [this](const char* name) { return dir_.file(name); };
  const auto q = [](const std::string& path) { return "'" + path + "'"; };
  caFile = f("ca.pem");
  otherCaFile = f("other-ca.pem");
  leaf = f("leaf.pem");
  leafKey = f("leaf.key");
  wrongName = f("wrong.pem");
  wrongNameKey = f("wrong.key");
  self = f("self.pem");
  selfKey = f("self.key");
  const std::string ca = std::string("openssl req -x509 ") + kNewKey + " -days 2";
  const auto signedLeaf = [&](const std::string& cert, const std::string& key,
                              const std::string& cn, const std::string& san) {
    // Each call overwrites ext.cnf and leaf.csr, so the leaves must be made one after the other.
    dir_.write("ext.cnf", san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    return run(std::string("openssl req ") + kNewKey + " -keyout " + q(key) + " -out " +
               q(f("leaf.csr")) + " -subj /CN=" + cn) &&
           run("openssl x509 -req -in " + q(f("leaf.csr")) + " -CA " + q(caFile) + " -CAkey " +
               q(f("ca.key")) + " -CAcreateserial -days 2 -extfile " + q(f("ext.cnf")) + " -out " +
               q(cert));
  };
  const bool ok =
      run(ca + " -keyout " + q(f("ca.key")) + " -out " + q(caFile) + " -subj '/CN=Test CA'") &&
      run(ca + " -keyout " + q(f("other-ca.key")) + " -out " + q(otherCaFile) +
          " -subj '/CN=Other CA'") &&
      signedLeaf(leaf, leafKey, "localhost", kLocal) &&
      signedLeaf(wrongName, wrongNameKey, "other.example", "subjectAltName=DNS:other.example") &&
      run(std::string("openssl req -x509 ") + kNewKey + " -days 2 -keyout " + q(selfKey) +
          " -out " + q(self) + " -subj /CN=localhost -addext " + kLocal);
  if (!ok) return false;
  leafSha256 = digestOf(leaf);
  selfSha256 = digestOf(self);
  // A SHA-256 digest has 32 bytes, two hex digits each; digestOf gives an empty string when it
  // finds no "=".
  if (leafSha256.size() != 64 || selfSha256.size() != 64) {
    error_ = "no SHA-256 fingerprint from openssl";
    return false;
  }
  return true;
}

TestCertificates& SharedCertificates() {
  static TestCertificates certs;
  // A failed make() is not tried again, but the check below runs at each call, so each test that
  // asks for the certificates fails.
  static const bool made = certs.make();
  EXPECT_TRUE(made) << certs.error();
  return certs;
}

}  // namespace zorvik::test
