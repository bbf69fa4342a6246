// SPDX-License-Identifier: MIT
// The Qt socket against a listening socket of its own on loopback.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "platform/socket.h"
#include "qt/qtsocket.h"

namespace zorvik {
namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "test_qt_socket";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

class QtSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      peer = server.nextPendingConnection();
      peer->write("220 ready\r\n");
    });
  }
  QTcpServer server;
  QTcpSocket* peer = nullptr;
};

TEST_F(QtSocketTest, SmallWritesAreNotHeldBack) {
  qt::QtSocket socket;
  socket.connectTo("127.0.0.1", server.serverPort(), 5000);
  EXPECT_TRUE(socket.lowDelay());
  EXPECT_EQ(socket.readLine(5000, 512), "220 ready");
  socket.close();
  EXPECT_FALSE(socket.isOpen());
}

TEST_F(QtSocketTest, RefusedConnectionIsReported) {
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

}  // namespace
}  // namespace zorvik
