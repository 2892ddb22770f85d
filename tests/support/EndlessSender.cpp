/*
 * Tops up a socket's write buffer in 64 KiB chunks, to about two chunks, whenever bytes drain
 * while it is connected.
 */
#include "tests/support/EndlessSender.h"

#include <QTcpSocket>

void SendWithoutEnd(QTcpSocket* Socket) {
  static const QByteArray Chunk(64 * 1024, 'e');
  auto Refill = [Socket] {
    while (Socket->state() == QAbstractSocket::ConnectedState &&
           Socket->bytesToWrite() < 2 * Chunk.size())
      Socket->write(Chunk);
  };
  QObject::connect(Socket, &QTcpSocket::bytesWritten, Socket, Refill);
  Refill();
}
