// SPDX-License-Identifier: MIT
#include "fakes/dovecot.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace zorvik::test {

namespace {

namespace fs = std::filesystem;

// Ports that were free a moment ago, all different: each bound until all are chosen.
std::array<int, 4> FreePorts() {
  std::array<int, 4> ports{};
  std::array<int, 4> fds{};
  for (std::size_t i = 0; i < fds.size(); ++i) {
    // Binding to port 0 lets the system choose a free port, which getsockname then reads back. If
    // a step fails, the entry stays 0.
    fds[i] = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fds[i] >= 0 && ::bind(fds[i], reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fds[i], reinterpret_cast<sockaddr*>(&a), &len) == 0)
      ports[i] = ntohs(a.sin_port);
  }
  for (const int fd : fds)
    if (fd >= 0) ::close(fd);
  return ports;
}

// A completed connect shows that something listens on the port; the connection is closed at once
// without a word of the protocol.
bool Answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

void Replace(std::string& text, const std::string& name, const std::string& value) {
  // The search starts from the beginning after each replacement, so value must not contain name,
  // or the loop would not end.
  for (std::size_t at; (at = text.find(name)) != std::string::npos;)
    text.replace(at, name.size(), value);
}

std::string UserName(uid_t uid) {
  const passwd* p = ::getpwuid(uid);
  // A user id without an entry in the user database, as containers often have, is given as its
  // number.
  return p != nullptr ? p->pw_name : std::to_string(uid);
}

// A file that cannot be opened gives an empty string, which launch() takes as a missing template.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string GroupName(gid_t gid) {
  const group* g = ::getgrgid(gid);
  return g != nullptr ? g->gr_name : std::to_string(gid);
}

}  // namespace

std::string Dovecot::Program() {
  std::vector<std::string> places = {"/usr/sbin/dovecot", "/usr/local/sbin/dovecot"};
  if (const char* path = std::getenv("PATH")) {
    std::string rest = path;
    // Each turn takes the text up to the next ':' and erases it with the colon. At the last entry
    // at is npos, so the erase empties rest and ends the loop: "/bin:/opt" gives "/bin/dovecot"
    // and then "/opt/dovecot".
    for (std::size_t at; !rest.empty(); rest.erase(0, at == std::string::npos ? at : at + 1)) {
      at = rest.find(':');
      places.push_back(rest.substr(0, at) + "/dovecot");
    }
  }
  for (const auto& p : places)
    if (::access(p.c_str(), X_OK) == 0) return p;
  return "";
}

Dovecot::~Dovecot() { stop(); }

// The constant false lets a caller store the reason and leave in one statement, "return
// fail(...)".
bool Dovecot::fail(const std::string& why) {
  error_ = why;
  return false;
}

// Dovecot's log comes first, followed by what the process printed on its standard output and
// error, where a failure to start may show up instead.
std::string Dovecot::log() const { return dir_.read("dovecot.log") + dir_.read("out.log"); }

// The owner comes from mailUid_ and mailGid_, which launch() sets, so this must run after that.
// Without root it does nothing, as the files already belong to the right user.
void Dovecot::own(const std::string& path) const {
  if (::geteuid() != 0) return;
  std::error_code ec;
  if (::chown(path.c_str(), mailUid_, mailGid_) != 0) return;
  if (!fs::is_directory(path, ec)) return;
  for (const auto& e : fs::recursive_directory_iterator(path, ec))
    if (::chown(e.path().c_str(), mailUid_, mailGid_) != 0) return;
}

bool Dovecot::start(const Options& options) {
  const std::string program = Program();
  if (program.empty()) return fail("dovecot is not installed");
  // Every attempt asks FreePorts() for new ports, so a port lost to another process is not tried
  // again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (launch(options)) return true;
    // Another test may have taken a port between our look and Dovecot's bind.
    const bool taken = log().find("Address already in use") != std::string::npos;
    // launch() can fail with the process still running, when the ports did not answer in time. The
    // log is read before this, and error_ keeps the reason for the caller.
    stop();
    if (!taken) return false;
  }
  return false;
}

bool Dovecot::launch(const Options& options) {
  const bool tls = !options.certificate.empty();
  const std::array<int, 4> ports = FreePorts();
  imapPort = ports[0];
  pop3Port = ports[1];
  // Port 0 means no TLS listener: it goes into the configuration as 0, and the wait below skips
  // it.
  imapsPort = tls ? ports[2] : 0;
  pop3sPort = tls ? ports[3] : 0;
  std::error_code ec;
  // What an earlier attempt left in run must not meet the new process.
  fs::remove_all(dir_.path() + "run", ec);
  for (const char* sub :
       {"run", "state", "home/Maildir/cur", "home/Maildir/new", "home/Maildir/tmp"})
    fs::create_directories(dir_.path() + sub, ec);

  // As root the processes take users of their own, and the mail someone who is not root
  // (Dovecot serves no mail as root); else everything runs as the test's user.
  std::string internalUser, internalGroup, loginUser;
  if (::geteuid() == 0) {
    const passwd* internal = ::getpwnam("dovecot");
    const passwd* login = ::getpwnam("dovenull");
    const passwd* nobody = ::getpwnam("nobody");
    if (internal == nullptr || login == nullptr || nobody == nullptr)
      return fail("the users dovecot, dovenull and nobody must exist to run Dovecot as root");
    internalUser = internal->pw_name;
    internalGroup = GroupName(internal->pw_gid);
    loginUser = login->pw_name;
    mailUid_ = nobody->pw_uid;
    mailGid_ = nobody->pw_gid;
    // Dovecot's processes run as other users than root here, so they need to be able to enter and
    // read the folder.
    fs::permissions(dir_.path(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
  } else {
    mailUid_ = ::geteuid();
    mailGid_ = ::getegid();
    internalUser = loginUser = UserName(mailUid_);
    internalGroup = GroupName(mailGid_);
  }

  const char* source = std::getenv("ZORVIK_SOURCE_DIR");
  std::string config =
      ReadFile(std::string(source ? source : ".") + "/tests/fakes/dovecot.conf.in");
  if (config.empty()) return fail("tests/fakes/dovecot.conf.in not found (ZORVIK_SOURCE_DIR)");
  // The folder without its trailing "/", as the template writes "@DIR@/run".
  Replace(config, "@DIR@", dir_.path().substr(0, dir_.path().size() - 1));
  Replace(config, "@SSL@", tls ? "yes" : "no");
  // The "<" makes Dovecot read the value from the named file instead of taking the path as the
  // value.
  Replace(config, "@TLS_FILES@",
          tls ? "ssl_cert = <" + options.certificate + "\nssl_key = <" + options.key : "");
  Replace(config, "@INTERNAL_USER@", internalUser);
  Replace(config, "@INTERNAL_GROUP@", internalGroup);
  Replace(config, "@LOGIN_USER@", loginUser);
  Replace(config, "@MAIL_UID@", std::to_string(mailUid_));
  Replace(config, "@MAIL_GID@", std::to_string(mailGid_));
  // The "@" on both sides keeps @IMAP_PORT@ from matching inside @IMAPS_PORT@, so the order of the
  // replacements is free.
  Replace(config, "@IMAP_PORT@", std::to_string(imapPort));
  Replace(config, "@IMAPS_PORT@", std::to_string(imapsPort));
  Replace(config, "@POP3_PORT@", std::to_string(pop3Port));
  Replace(config, "@POP3S_PORT@", std::to_string(pop3sPort));
  dir_.write("dovecot.conf", config);
  dir_.write("passwd", std::string(kUser) + ":{PLAIN}" + kPassword + "\n");
  // Emptying the log for each attempt keeps an old "Address already in use" from causing another
  // try in start().
  dir_.write("dovecot.log", "");
  // The mail folders must exist and the mail user must be known before they are handed over.
  own(dir_.path() + "home");

  const std::string program = Program();
  const std::string conf = dir_.file("dovecot.conf");
  const std::string out = dir_.file("out.log");
  // The strings for the child are built before the fork, so that it has little left to do before
  // it becomes Dovecot. With -F Dovecot stays in the foreground, and pid_ remains its main
  // process.
  pid_ = ::fork();
  if (pid_ < 0) return fail("fork failed");
  if (pid_ == 0) {
    ::setpgid(0, 0);                     // its processes, and only they, are stopped together
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the test program
    if (std::freopen(out.c_str(), "w", stdout) != nullptr) ::dup2(STDOUT_FILENO, STDERR_FILENO);
    ::execl(program.c_str(), "dovecot", "-F", "-c", conf.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has collected the process, and its number may be given to another, so stop() must
      // not signal it any more. A program that could not be executed ends up here too, with status
      // 127.
      pid_ = -1;
      return fail("dovecot ended at its start:\n" + log());
    }
    bool all = true;
    for (const int port : {imapPort, pop3Port, imapsPort, pop3sPort})
      all = all && (port == 0 || Answers(port));
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fail("dovecot did not take connections within 20 s:\n" + log());
}

void Dovecot::stop() {
  // A second call does nothing, so the destructor may follow an explicit stop.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  // waitpid gives 0 as long as the process runs. After ten seconds SIGTERM is followed by SIGKILL
  // and a wait that blocks, so no zombie remains.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-pid_, SIGKILL);  // any of its processes that outlived it
  pid_ = -1;
}

std::string Dovecot::deliver(const std::string& mail) {
  // The counter keeps two mails of the same second apart, and the process id those of test
  // programs running side by side.
  std::string name = std::to_string(std::time(nullptr)) + ".M" + std::to_string(++delivered_) +
                     "P" + std::to_string(::getpid()) + ".zorvik-test";
  const std::string temporary = maildir() + "tmp/" + name;
  dir_.write("home/Maildir/tmp/" + name, mail);
  own(temporary);
  std::error_code ec;
  // A mail is written in tmp and moved to new when complete, as Maildir requires, so Dovecot
  // cannot read half of it. Its owner is set before the move for the same reason.
  fs::rename(temporary, maildir() + "new/" + name, ec);
  return name;
}

std::vector<std::string> Dovecot::mailFiles() const {
  std::vector<std::string> out;
  std::error_code ec;
  for (const char* sub : {"new", "cur"})
    for (const auto& e : fs::directory_iterator(maildir() + sub, ec))
      out.push_back(std::string(sub) + "/" + e.path().filename().string());
  // Directory order is not defined, so the names are sorted; those in cur come before those in
  // new.
  std::sort(out.begin(), out.end());
  return out;
}

bool Dovecot::seen(const std::string& name) const {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(maildir() + "cur", ec)) {
    const std::string file = e.path().filename().string();
    // In cur the name is followed by ":2," and the flags, where S means seen. The search starts
    // past these three characters, so an S in the name does not count: for "n:2,RS" it starts at
    // index 4.
    if (file.rfind(name + ":2,", 0) == 0 && file.find('S', name.size() + 3) != std::string::npos)
      return true;
  }
  return false;
}

pid_t Dovecot::lastMailProcess() const {
  const std::string text = log();
  // The last "mpid=" in the log belongs to the latest login. The number starts 5 characters on,
  // after the key, and atoi stops at the first character that is not a digit.
  const std::size_t at = text.rfind("mpid=");
  if (at == std::string::npos) return -1;
  return static_cast<pid_t>(std::atoi(text.c_str() + at + 5));
}

}  // namespace zorvik::test
