// The loopback servers themselves: they answer as the other tests expect.
#include <QHostAddress>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include "tests/support/FtpFixture.h"
#include "tests/support/HttpFixture.h"

namespace {

// Sends one request and collects the answer until the peer closes or 50 waits of 100 ms, about 5
// s, are used up. A failed connect gives an empty answer, which then fails the caller's checks on
// its content.
QByteArray Exchange(uint16_t Port, const QByteArray& Send) {
  QTcpSocket Socket;
  Socket.connectToHost(QHostAddress::LocalHost, Port);
  if (!Socket.waitForConnected(2000))
    return {};
  Socket.write(Send);
  QByteArray Answer;
  for (int i = 0; i < 50 && Socket.state() == QAbstractSocket::ConnectedState; ++i)
    if (Socket.waitForReadyRead(100))
      Answer += Socket.readAll();
  // Takes what arrived together with the close, after which the loop no longer runs.
  Answer += Socket.readAll();
  return Answer;
}

TEST(LoopbackHttpServer, AnswersFromTableAndRecordsRequests) {
  TLoopbackHttpServer Server;
  ASSERT_NE(Server.Port(), 0);
  Server.SetReply("/a.txt", {200, "hello", {{"X-Test", "1"}}, false});
  const QByteArray Answer =
      Exchange(Server.Port(), "GET /a.txt HTTP/1.1\r\nHost: x\r\nCookie: c=1\r\n\r\n");
  EXPECT_TRUE(Answer.startsWith("HTTP/1.1 200 OK\r\n")) << Answer.toStdString();
  EXPECT_TRUE(Answer.contains("X-Test: 1\r\n"));
  // Matches the blank line and the body at the very end, so trailing bytes would fail it.
  EXPECT_TRUE(Answer.endsWith("\r\n\r\nhello"));
  EXPECT_TRUE(Exchange(Server.Port(), "GET /other HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 404"));
  const auto Requests = Server.Requests();
  ASSERT_EQ(Requests.size(), 2u);
  EXPECT_EQ(Requests[0].Method, "GET");
  EXPECT_EQ(Requests[0].Path, "/a.txt");
  // The request sent "Cookie"; the record keeps header names in lower case.
  EXPECT_EQ(Requests[0].Headers.at("cookie"), "c=1");
  Server.ClearRequests();
  EXPECT_TRUE(Server.Requests().empty());
}

TEST(PyFtpServer, GreetsOnItsPortAndStopsWithItsOwner) {
  uint16_t Port = 0;
  {
    TPyFtpServer Server;
    ASSERT_TRUE(Server.Running()) << Server.StartError();
    Port = Server.Port();
    QTcpSocket Socket;
    Socket.connectToHost(QHostAddress::LocalHost, Port);
    ASSERT_TRUE(Socket.waitForConnected(2000));
    ASSERT_TRUE(Socket.waitForReadyRead(5000));
    EXPECT_TRUE(Socket.readAll().startsWith("220"));
  }
  // The inner block has destroyed the server by now, so its old port must refuse or ignore a
  // connection.
  QTcpSocket Late;
  Late.connectToHost(QHostAddress::LocalHost, Port);
  EXPECT_FALSE(Late.waitForConnected(500));
}

} // namespace
