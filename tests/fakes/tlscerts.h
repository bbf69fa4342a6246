// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "fakes/tempdir.h"

namespace zorvik::test {

// Certificates made for a test run by the openssl program: a CA and leaves for "localhost"
// and 127.0.0.1, in PEM files of a folder of their own. EC keys, valid for two days.
class TestCertificates {
 public:
  // False (the reason in error()) when openssl is missing or fails.
  bool make();
  const std::string& error() const { return error_; }

  std::string caFile;                   // the CA that signed leaf and wrongName
  std::string otherCaFile;              // a CA that signed nothing here
  std::string leaf, leafKey;            // signed by caFile, for localhost and 127.0.0.1
  std::string wrongName, wrongNameKey;  // signed by caFile, for other.example only
  std::string self, selfKey;            // self-signed, for localhost and 127.0.0.1
  std::string leafSha256, selfSha256;   // lower-case hex of the DER digests

 private:
  bool run(const std::string& command);
  std::string digestOf(const std::string& pem);

  TempDir dir_;
  std::string error_;
};

// The one set of certificates of a test program, made at the first call, which fails its test
// when they cannot be made.
TestCertificates& SharedCertificates();

}  // namespace zorvik::test
