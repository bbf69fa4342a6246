// SPDX-License-Identifier: MIT
// The tool's plain TCP socket reads as the tray program's Qt socket does: the same lines, and
// the same kind and text for each failure, which the transcript and the user see.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <functional>
#include <string>
#include <thread>

#include "posix/tcpsocket.h"
#include "qt/qtsocket.h"
#include "qt/testapp.h"

namespace zorvik {
namespace {

// Plays the same exchange through posix::TcpSocket and qt::QtSocket and holds both to one written
// transcript. A SocketCase says what OneServer sends, whether it closes first and what the client
// does; Transcript connects, runs the case and notes the lines read and any SocketError by kind
// and text. Each socket gets a server of its own, because OneServer takes a single connection.
// App() is called before the sockets are made, as Qt's needs the application object. A separate
// test covers handing the plain socket's descriptor to a caller.
QCoreApplication& App() { return test::TestApp<QCoreApplication>("test"); }

// Listens on a port of 127.0.0.1; with accept, takes one connection, sends reply and then
// closes it (closeAfter) or waits until the client has closed it.
class OneServer {
 public:
  OneServer(std::string reply, bool closeAfter, bool accept = true) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in a is zero, so bind picks a free one and getsockname writes the chosen number
    // back into a for port().
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      ADD_FAILURE() << "no port for the server";
    port_ = ntohs(a.sin_port);
    // The port stays bound until the destructor, and thread_ stays empty, which the destructor
    // checks for.
    if (!accept) return;  // bound but not listening: a connection is refused
    ::listen(fd_, 1);
    // The reply is moved into the thread's own closure because the parameter is gone once the
    // constructor returns. The closure also holds this, so the object must outlive the thread; the
    // destructor's join sees to that.
    thread_ = std::thread([this, reply = std::move(reply), closeAfter] {
      // Blocks until a client connects, so a test with an accepting server has to connect once or
      // the join in the destructor never returns.
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      char buf[256];
      // Whatever the client writes is read and dropped; the loop ends when recv gives 0 or an
      // error, that is, once the client has closed.
      if (!closeAfter)
        while (::recv(c, buf, sizeof buf, 0) > 0) {
        }
      ::close(c);
    });
  }
  ~OneServer() {
    // Joined before fd_ is closed, since the thread may still be using it in accept. With
    // closeAfter false the client must have closed its end by now.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  OneServer(const OneServer&) = delete;
  OneServer& operator=(const OneServer&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

std::string KindName(SocketError::Kind kind) {
  switch (kind) {
    case SocketError::Kind::HostNotFound:
      return "HostNotFound";
    case SocketError::Kind::Refused:
      return "Refused";
    case SocketError::Kind::TimedOut:
      return "TimedOut";
    case SocketError::Kind::Closed:
      return "Closed";
    case SocketError::Kind::Tls:
      return "Tls";
    case SocketError::Kind::Other:
      return "Other";
  }
  // Reached only for a value outside the enumeration; the switch has no default, so compilers can
  // warn when a new kind is not handled.
  return "?";
}

struct SocketCase {
  const char* name;
  const char* reply;  // what the server sends
  bool closeAfter;
  bool accept;
  const char* host;
  // What the client does, each result a line of the transcript.
  std::function<void(Socket&, std::string&)> run;
  const char* transcript;
};

std::string Transcript(Socket& socket, const SocketCase& c, int port) {
  std::string out;
  // Failures to connect and failures during the run end in the same handler. Lines read before the
  // failure stay in out, so ServerCloses shows [220 bye] and then the Closed line.
  try {
    socket.connectTo(c.host, port, 5000);
    c.run(socket, out);
  } catch (const SocketError& e) {
    out += KindName(e.kind()) + ": " + e.what() + "\n";
  }
  // Done on success and failure alike: it lets the server's recv loop end, and with it the join in
  // ~OneServer.
  socket.close();
  return out;
}

// The brackets show exactly where a line ends, so a leftover CR or blank would break the
// comparison. A SocketError from readLine is left to Transcript.
void Lines(Socket& s, std::string& out, int count, std::size_t max = 1000, int timeoutMs = 5000) {
  for (int i = 0; i < count; ++i) {
    const std::string line = s.readLine(timeoutMs, max);
    out += '[';
    out += line;
    out += "]\n";
  }
}

class PlainSocket : public ::testing::TestWithParam<SocketCase> {};

TEST_P(PlainSocket, ReadsAsTheQtSocket) {
  App();
  const SocketCase& c = GetParam();
  std::string mine, qts;
  {
    OneServer server(c.reply, c.closeAfter, c.accept);
    posix::TcpSocket socket;
    mine = Transcript(socket, c, server.port());
  }
  {
    OneServer server(c.reply, c.closeAfter, c.accept);
    qt::QtSocket socket;
    qts = Transcript(socket, c, server.port());
  }
  EXPECT_EQ(mine, c.transcript);
  // The transcript pins the plain socket's behaviour and this line ties Qt's to it, so a change in
  // either one fails the test.
  EXPECT_EQ(mine, qts);
}

// The limit of 8 is tried on 20 characters without a line end and on 14 with one, so an overlong
// line is refused whether or not its end has arrived. The runs of Refused and NoSuchHost would
// write "connected" if connectTo wrongly succeeded. Names under .invalid are reserved and never
// resolve.
INSTANTIATE_TEST_SUITE_P(
    Cli, PlainSocket,
    ::testing::Values(SocketCase{"LinesEndedEitherWay", "220 a\r\n250 b\n250 c\r\n", false, true,
                                 "127.0.0.1", [](Socket& s, std::string& out) { Lines(s, out, 3); },
                                 "[220 a]\n[250 b]\n[250 c]\n"},
                      SocketCase{"ServerCloses", "220 bye\r\n", true, true, "127.0.0.1",
                                 [](Socket& s, std::string& out) { Lines(s, out, 2); },
                                 "[220 bye]\nClosed: The remote host closed the connection\n"},
                      SocketCase{"OverlongLine", "220 0123456789abcdef", false, true, "127.0.0.1",
                                 [](Socket& s, std::string& out) { Lines(s, out, 1, 8); },
                                 "Other: the server sent an overlong line\n"},
                      SocketCase{"OverlongLineWithItsEnd", "220 0123456789\r\n", false, true,
                                 "127.0.0.1",
                                 [](Socket& s, std::string& out) { Lines(s, out, 1, 8); },
                                 "Other: the server sent an overlong line\n"},
                      SocketCase{"Silence", "", false, true, "127.0.0.1",
                                 [](Socket& s, std::string& out) { Lines(s, out, 1, 1000, 150); },
                                 "TimedOut: no reply within 150 ms\n"},
                      SocketCase{"CountedBytes", "* 5\r\nab\r\ncd", false, true, "127.0.0.1",
                                 [](Socket& s, std::string& out) {
                                   Lines(s, out, 1);
                                   out += '[';
                                   // Six bytes are ab, CR LF and cd: counted reads keep line
                                   // breaks as they are, and must include bytes that arrived
                                   // together with the line before.
                                   out += s.readBytes(6, 5000);
                                   out += "]\n";
                                 },
                                 "[* 5]\n[ab\r\ncd]\n"},
                      SocketCase{"WritesReachTheServer", "", false, true, "127.0.0.1",
                                 [](Socket& s, std::string& out) {
                                   s.write("EHLO x\r\n", 5000);
                                   out += s.isOpen() ? "open\n" : "closed\n";
                                 },
                                 "open\n"},
                      SocketCase{"Refused", "", false, false, "127.0.0.1",
                                 [](Socket&, std::string& out) { out += "connected\n"; },
                                 "Refused: Connection refused\n"},
                      SocketCase{"NoSuchHost", "", false, false, "no-such-host.invalid",
                                 [](Socket&, std::string& out) { out += "connected\n"; },
                                 "HostNotFound: Host not found\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PlainSocket, HandsItsConnectionOnAndHasNoTls) {
  OneServer server("220 hi\r\n", false);
  posix::TcpSocket socket;
  socket.connectTo("127.0.0.1", server.port(), 5000);
  EXPECT_FALSE(socket.encrypted());
  // From here the test owns the descriptor and has to close it; the socket counts as closed and a
  // second release gives -1.
  const int fd = socket.release();
  EXPECT_GE(fd, 0);
  EXPECT_FALSE(socket.isOpen());
  EXPECT_EQ(socket.release(), -1);
  char buf[16] = {};
  pollfd p{fd, POLLIN, 0};
  // The greeting may not have arrived yet, so wait up to five seconds for it; "220 hi" with CR LF
  // makes the 8 bytes expected below.
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_EQ(::recv(fd, buf, sizeof buf, 0), 8);  // the connection itself went on
  ::close(fd);
  // The same object can be connected again after release.
  socket.connectTo("127.0.0.1", server.port(), 5000);  // already accepted: queued, refused or
  socket.close();                                      // open, it is gone after close
  EXPECT_FALSE(socket.isOpen());
}

}  // namespace
}  // namespace zorvik
