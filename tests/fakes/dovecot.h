// SPDX-License-Identifier: MIT
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "fakes/tempdir.h"

namespace zorvik::test {

// A Dovecot of the test's own (Debian's dovecot-imapd and dovecot-pop3d), run in the
// foreground (dovecot -F) from a configuration of its own, tests/fakes/dovecot.conf.in, in a
// fresh folder: IMAP and POP3 on loopback ports that were free, each with STARTTLS and with
// TLS from the first byte, one user of a password file, the INBOX a Maildir in that folder.
// It runs as the user the test runs as; as root, its processes run as the system's dovecot
// and dovenull users and the mail belongs to nobody. Stopped and reaped with the object.
class Dovecot {
 public:
  static constexpr const char* kUser = "me@example.org";
  static constexpr const char* kPassword = "s3cret Pa55";

  struct Options {
    // PEM files of the server's certificate and key; both empty: no TLS at all, and neither
    // protocol offers STARTTLS.
    std::string certificate, key;
  };

  // The dovecot program; empty when it is not installed.
  static std::string Program();

  Dovecot() = default;
  ~Dovecot();
  Dovecot(const Dovecot&) = delete;
  Dovecot& operator=(const Dovecot&) = delete;

  // Starts it and waits until every port takes connections; false with the reason in error().
  bool start(const Options& options);
  void stop();
  const std::string& error() const { return error_; }

  int imapPort = 0, pop3Port = 0;    // STARTTLS offered when started with TLS
  int imapsPort = 0, pop3sPort = 0;  // TLS from the first byte; 0 without TLS

  // Puts a mail into the INBOX as a new one, as a delivery agent does: a file written in tmp/
  // and renamed into new/. Returns the file's name (its unique part).
  std::string deliver(const std::string& mail);
  // The INBOX's mail files with their folder, "new/NAME" or "cur/NAME:2,FLAGS", sorted.
  std::vector<std::string> mailFiles() const;
  // The mail delivered as name carries the \Seen flag on disk now.
  bool seen(const std::string& name) const;
  // The process that serves the latest login's mail session (from the log), -1 when none.
  pid_t lastMailProcess() const;
  std::string log() const;
  const std::string& folder() const { return dir_.path(); }

 private:
  bool fail(const std::string& why);
  bool launch(const Options& options);
  std::string maildir() const { return dir_.path() + "home/Maildir/"; }
  void own(const std::string& path) const;

  TempDir dir_;
  pid_t pid_ = -1;
  uid_t mailUid_ = 0;
  gid_t mailGid_ = 0;
  unsigned delivered_ = 0;
  std::string error_;
};

}  // namespace zorvik::test
