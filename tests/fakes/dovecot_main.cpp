// SPDX-License-Identifier: MIT
// zorvik-test-dovecot: the tests' Dovecot (fakes/dovecot.h) for tests that run the programs
// whole, from a script. Starts it with a test CA's certificate (--no-tls: without TLS), then
// prints one "NAME value" line each, "READY" last:
//   IMAP, IMAPS, POP3, POP3S  the ports (IMAPS and POP3S 0 without TLS)
//   CA, PIN                   the CA's PEM file, and "sha256:" and the server's digest
//   USER, PASSWORD, DIR       the login, and the folder that holds everything
// and takes commands on standard input, one a line, until "quit" or its end:
//   deliver FILE   the file into the INBOX as a new mail; prints "DELIVERED NAME"
//   seen NAME      prints "SEEN yes" or "SEEN no": the mail's \Seen flag on disk
//   files          prints "FILE new/NAME" or "FILE cur/NAME:2,FLAGS" each, then "END"
//   log            prints Dovecot's log, then "END"
// Exits 0 when stopped, 1 when Dovecot did not start (the reason on standard error).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "fakes/dovecot.h"
#include "fakes/tlscerts.h"

int main(int argc, char** argv) {
  using zorvik::test::Dovecot;
  ::setenv("ZORVIK_SOURCE_DIR", ZORVIK_TEST_SOURCE_DIR, 0);
  const bool tls = !(argc > 1 && std::string(argv[1]) == "--no-tls");
  zorvik::test::TestCertificates certs;
  if (tls && !certs.make()) {
    std::cerr << certs.error() << "\n";
    return 1;
  }
  Dovecot dovecot;
  if (!dovecot.start(tls ? Dovecot::Options{certs.leaf, certs.leafKey} : Dovecot::Options{})) {
    std::cerr << dovecot.error() << "\n";
    return 1;
  }
  std::cout << "IMAP " << dovecot.imapPort << "\nIMAPS " << dovecot.imapsPort << "\nPOP3 "
            << dovecot.pop3Port << "\nPOP3S " << dovecot.pop3sPort << "\nCA " << certs.caFile
            << "\nPIN sha256:" << certs.leafSha256 << "\nUSER " << Dovecot::kUser << "\nPASSWORD "
            << Dovecot::kPassword << "\nDIR " << dovecot.folder() << "\nREADY" << std::endl;
  for (std::string line; std::getline(std::cin, line) && line != "quit";) {
    const std::string command = line.substr(0, line.find(' '));
    const std::string arg = line.size() > command.size() ? line.substr(command.size() + 1) : "";
    if (command == "deliver") {
      std::ifstream f(arg, std::ios::binary);
      const std::string mail{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
      std::cout << "DELIVERED " << dovecot.deliver(mail) << std::endl;
    } else if (command == "seen") {
      std::cout << "SEEN " << (dovecot.seen(arg) ? "yes" : "no") << std::endl;
    } else if (command == "files") {
      for (const auto& file : dovecot.mailFiles()) std::cout << "FILE " << file << "\n";
      std::cout << "END" << std::endl;
    } else if (command == "log") {
      std::cout << dovecot.log() << "END" << std::endl;
    } else {
      std::cout << "UNKNOWN " << command << std::endl;
    }
  }
  return 0;
}
