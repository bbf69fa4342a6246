// SPDX-License-Identifier: MIT
// The Qt socket against a listening socket of its own on loopback.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <ostream>
#include <string>

#include "fakes/tlscerts.h"
#include "platform/socket.h"
#include "qt/qtsocket.h"
#include "qt/testapp.h"

namespace zorvik {
namespace {

QCoreApplication& App() { return test::TestApp<QCoreApplication>("test_qt_socket"); }

class QtSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the tests ask
    // serverPort() for the number.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      peer = server.nextPendingConnection();
      peer->write("220 ready\r\n");
    });
  }
  QTcpServer server;
  // Owned by the server, as its child object, so no test deletes it.
  QTcpSocket* peer = nullptr;
};

TEST_F(QtSocketTest, SmallWritesAreNotHeldBack) {
  qt::QtSocket socket;
  socket.connectTo("127.0.0.1", server.serverPort(), 5000);
  EXPECT_TRUE(socket.lowDelay());
  // The line comes back without its CR LF.
  EXPECT_EQ(socket.readLine(5000, 512), "220 ready");
  socket.close();
  EXPECT_FALSE(socket.isOpen());
}

TEST_F(QtSocketTest, RefusedConnectionIsReported) {
  // Read before close(), since a server that no longer listens reports port 0. Nothing listens on
  // the remembered port afterwards, so the connection is refused.
  const quint16 port = server.serverPort();
  server.close();
  qt::QtSocket socket;
  try {
    socket.connectTo("127.0.0.1", port, 5000);
    FAIL() << "connected to a closed port";
  } catch (const SocketError& e) {
    EXPECT_EQ(e.kind(), SocketError::Kind::Refused) << e.what();
  }
}

// A TLS server on loopback: each connection is encrypted with the given certificate, at
// once (TLS from the first byte) or once the client has read what `beforeTls` says in clear.
class TlsServer : public QTcpServer {
 public:
  // Paths of PEM files, not their contents. They are opened again for each connection, so a change
  // counts from the next one on.
  std::string cert, key;
  bool implicit = false;
  QByteArray beforeTls = "220 go ahead\r\n";
  QByteArray insideTls = "250 inside\r\n";
  QSslSocket* peer = nullptr;
  bool handshakeFailed = false;

 protected:
  // Takes the place of Qt's own handling, so the socket is not queued for nextPendingConnection().
  // With the server as its parent it lives until the server goes.
  void incomingConnection(qintptr fd) override {
    auto* s = new QSslSocket(this);
    s->setSocketDescriptor(fd);
    QFile c(QString::fromStdString(cert)), k(QString::fromStdString(key));
    c.open(QIODevice::ReadOnly);
    k.open(QIODevice::ReadOnly);
    s->setLocalCertificate(QSslCertificate(c.readAll(), QSsl::Pem));
    // The key is read as an elliptic curve key; a file with an RSA key would give a null key and
    // no handshake could pass.
    s->setPrivateKey(QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem));
    // The server asks the client for no certificate; only the client's checks are under test.
    s->setPeerVerifyMode(QSslSocket::VerifyNone);
    // Sent once the handshake is done, so a client that reads this line has read it through the
    // encryption.
    QObject::connect(s, &QSslSocket::encrypted, s, [this, s] { s->write(insideTls); });
    QObject::connect(s, &QAbstractSocket::errorOccurred, s,
                     [this](QAbstractSocket::SocketError) { handshakeFailed = true; });
    peer = s;
    if (!implicit) s->write(beforeTls);  // one write, so it arrives as one piece
    // Must follow the write above: what is written before this call goes out in clear, while
    // anything written after it is held back until the connection is encrypted.
    s->startServerEncryption();
  }
};

class QtTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // A skip here also keeps the test body from running, so no test needs to ask again.
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS backend here";
    certs = &test::SharedCertificates();
    ASSERT_FALSE(certs->leafSha256.empty()) << certs->error();
    serve(certs->leaf, certs->leafKey);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  }
  // Stores the paths only; call it before connecting.
  void serve(const std::string& cert, const std::string& key) {
    server.cert = cert;
    server.key = key;
  }
  // Connects, reads the clear greeting (unless implicit), starts TLS.
  void connectSecure(const std::string& peerName, const TlsTrust& trust) {
    socket.connectTo("127.0.0.1", server.serverPort(), 5000);
    // With implicit TLS the server sends nothing until the client opens the handshake, so waiting
    // for a greeting here would time out.
    if (!server.implicit) {
      EXPECT_EQ(socket.readLine(5000, 512), "220 go ahead");
    }
    EXPECT_FALSE(socket.encrypted());
    // An error thrown here passes through to the caller, which is where the refusal tests catch
    // it.
    socket.startTls(peerName, trust, 5000);
  }

  test::TestCertificates* certs = nullptr;
  TlsServer server;
  // Declared after the server, so it is destroyed first.
  qt::QtSocket socket;
};

// One row of the table of handshakes that must pass: serve may change the fixture's server, and
// trust builds what the client is told to accept.
struct Trusted {
  const char* name;
  std::function<void(const test::TestCertificates&, TlsServer&)> serve;
  std::function<TlsTrust(const test::TestCertificates&)> trust;
  const char* peerName;
};

// Found by GoogleTest when it prints a parameter; without it a failure would show the row as raw
// bytes.
void PrintTo(const Trusted& row, std::ostream* os) { *os << row.name; }

class QtTlsTrusted : public QtTlsTest, public ::testing::WithParamInterface<Trusted> {};

TEST_P(QtTlsTrusted, HandshakePassesAndTheRepliesAreEncrypted) {
  GetParam().serve(*certs, server);
  connectSecure(GetParam().peerName, GetParam().trust(*certs));
  EXPECT_TRUE(socket.encrypted());
  EXPECT_EQ(socket.readLine(5000, 512), "250 inside");
  socket.write("EHLO me\r\n", 5000);
  socket.close();
  EXPECT_FALSE(socket.encrypted());
}

// The last argument turns each row's name into the test's name, so names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, QtTlsTrusted,
    ::testing::Values(Trusted{"CaFileNamesTheSigner", [](auto&, auto&) {},
                              [](const auto& c) {
                                return TlsTrust{c.caFile, ""};
                              },
                              "localhost"},
                      Trusted{"TheIpAddressAsPeerName", [](auto&, auto&) {},
                              [](const auto& c) {
                                // The same leaf certificate as in the row above, so it has to be
                                // valid for the address as well as for "localhost".
                                return TlsTrust{c.caFile, ""};
                              },
                              "127.0.0.1"},
                      Trusted{"PinOfASelfSignedCertificate",
                              [](const auto& c, auto& s) {
                                s.cert = c.self;
                                s.key = c.selfKey;
                              },
                              [](const auto& c) {
                                return TlsTrust{"", c.selfSha256};
                              },
                              "localhost"},
                      // The pin is the whole of the trust: the name need not match then.
                      Trusted{"PinWhateverTheName",
                              [](const auto& c, auto& s) {
                                s.cert = c.self;
                                s.key = c.selfKey;
                              },
                              [](const auto& c) {
                                return TlsTrust{"", c.selfSha256};
                              },
                              "mail.example.org"},
                      Trusted{"PinOfAChainThatPasses", [](auto&, auto&) {},
                              [](const auto& c) {
                                // Both checks apply here and both agree: the CA signed the leaf,
                                // and the pin is that leaf's own SHA-256.
                                return TlsTrust{c.caFile, c.leafSha256};
                              },
                              "localhost"},
                      Trusted{"ImplicitTlsFromTheFirstByte",
                              [](auto&, auto& s) { s.implicit = true; },
                              [](const auto& c) {
                                return TlsTrust{c.caFile, ""};
                              },
                              "localhost"}),
    [](const auto& row) { return std::string(row.param.name); });

struct Refused {
  const char* name;
  std::function<void(const test::TestCertificates&, TlsServer&)> serve;
  std::function<TlsTrust(const test::TestCertificates&)> trust;
  const char* peerName;
  // All rows fail with the same kind, Tls, so this text is what shows that the handshake was
  // refused for the expected reason.
  const char* says;  // part of the error text
};

void PrintTo(const Refused& row, std::ostream* os) { *os << row.name; }

class QtTlsRefused : public QtTlsTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(QtTlsRefused, HandshakeFailsAndTheConnectionIsDropped) {
  GetParam().serve(*certs, server);
  try {
    connectSecure(GetParam().peerName, GetParam().trust(*certs));
    FAIL() << "the handshake passed";
  } catch (const SocketError& e) {
    EXPECT_EQ(e.kind(), SocketError::Kind::Tls) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
  }
  EXPECT_FALSE(socket.encrypted());
  // A failed handshake must leave no open connection, or a caller could carry on in clear.
  EXPECT_FALSE(socket.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Table, QtTlsRefused,
    ::testing::Values(
        // The test CA is in no system store.
        Refused{"SystemCasDoNotKnowTheSigner", [](auto&, auto&) {},
                [](const auto&) { return TlsTrust{}; }, "localhost", "issuer"},
        Refused{"CaFileOfAnotherSigner", [](auto&, auto&) {},
                [](const auto& c) {
                  return TlsTrust{c.otherCaFile, ""};
                },
                "localhost", "issuer"},
        Refused{"NameDoesNotMatch", [](auto&, auto&) {},
                [](const auto& c) {
                  // The right certificate under the wrong requested name; the next row turns this
                  // round, with the usual name and another certificate.
                  return TlsTrust{c.caFile, ""};
                },
                "mail.example.org", "host name"},
        Refused{"CertificateForAnotherName",
                [](const auto& c, auto& s) {
                  s.cert = c.wrongName;
                  s.key = c.wrongNameKey;
                },
                [](const auto& c) {
                  return TlsTrust{c.caFile, ""};
                },
                "localhost", "host name"},
        Refused{"SelfSignedWithoutAPin",
                [](const auto& c, auto& s) {
                  // The certificate that the pin rows of the other table accept, here without its
                  // pin.
                  s.cert = c.self;
                  s.key = c.selfKey;
                },
                [](const auto&) { return TlsTrust{}; }, "localhost", "self-signed"},
        Refused{"PinOfAnotherCertificate",
                [](const auto& c, auto& s) {
                  s.cert = c.self;
                  s.key = c.selfKey;
                },
                [](const auto& c) {
                  return TlsTrust{"", c.leafSha256};
                },
                "localhost", "not the pinned one"},
        // A chain that passes is still refused when the pin names another certificate.
        Refused{"ValidChainButAnotherPin", [](auto&, auto&) {},
                [](const auto& c) {
                  return TlsTrust{c.caFile, c.selfSha256};
                },
                "localhost", "not the pinned one"},
        Refused{"CaFileThatHoldsNoCertificate", [](auto&, auto&) {},
                [](const auto& c) {
                  // A readable PEM file that holds a private key, so the file opens but yields no
                  // CA.
                  return TlsTrust{c.leafKey, ""};
                },
                "localhost", "no certificate could be read"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(QtTlsTest, LinesSentInClearBeforeTheHandshakeAreDropped) {
  // A man in the middle appends a reply of his own to the server's "go ahead".
  server.beforeTls = "220 go ahead\r\n250 injected\r\n";
  // Both lines arrive together, so after "220 go ahead" is read, "250 injected" already waits in
  // the client. If startTls kept it, the readLine below would return it as though it had come
  // encrypted.
  connectSecure("localhost", TlsTrust{certs->caFile, ""});
  EXPECT_EQ(socket.readLine(5000, 512), "250 inside");
}

TEST_F(QtTlsTest, AServerThatNeverAnswersTheHandshakeTimesOut) {
  // The system completes the connection for a listening socket, so connectTo succeeds, but nothing
  // here ever answers the handshake.
  QTcpServer mute;
  ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
  socket.connectTo("127.0.0.1", mute.serverPort(), 5000);
  QElapsedTimer clock;
  clock.start();
  try {
    socket.startTls("localhost", TlsTrust{certs->caFile, ""}, 300);
    FAIL() << "encrypted without a server";
  } catch (const SocketError& e) {
    EXPECT_EQ(e.kind(), SocketError::Kind::TimedOut) << e.what();
  }
  // The handshake was given 300 ms; the wide bound allows for a slow machine yet still catches a
  // wait that ignores that limit.
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_FALSE(socket.isOpen());
}

TEST_F(QtTlsTest, ANewConnectionStartsInClearAndChecksAgain) {
  serve(certs->self, certs->selfKey);
  connectSecure("localhost", TlsTrust{"", certs->selfSha256});
  EXPECT_EQ(socket.readLine(5000, 512), "250 inside");
  // What the pin let pass on the first connection passes nothing on the next.
  try {
    // The same socket object connects again without a close() between. connectSecure expects a
    // clear greeting and encrypted() to be false first, so connectTo has to reset the old TLS
    // state. The server still presents the self-signed certificate, now without a pin to accept
    // it.
    connectSecure("localhost", TlsTrust{});
    FAIL() << "the second handshake passed without the pin";
  } catch (const SocketError& e) {
    EXPECT_EQ(e.kind(), SocketError::Kind::Tls) << e.what();
  }
}

}  // namespace
}  // namespace zorvik
