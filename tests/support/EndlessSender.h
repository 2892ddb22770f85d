#pragma once
// Peers that never stop sending, for tests of transfers that must end at their cap.
class QTcpSocket;

// Keeps a little data in Socket's buffer, refilled as it drains, until the other end goes;
// the sending side's own memory stays small however long it runs.
void SendWithoutEnd(QTcpSocket* Socket);
