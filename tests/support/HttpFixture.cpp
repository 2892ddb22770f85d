/*
 * Answers HTTP requests from a table of prepared replies on a thread of its own, while the test
 * thread fills the table and reads back what was asked for. The bytes of a connection gather in a
 * buffer until a head and its announced body are there; the request is then recorded and its reply
 * looked up, and sent whole, dripped or without end. The table and the record are shared by both
 * threads under one mutex, while sockets and timers are touched on the server's thread only. The
 * functions that encode bodies need no server.
 */
#include "tests/support/HttpFixture.h"

#include <memory>
#include <mutex>
#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include "tests/support/EndlessSender.h"

namespace {

QByteArray ReasonPhrase(int Status) {
  switch (Status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Header names compare without regard to case, so a table entry "content-length" also counts as
// Content-Length.
bool HasHeader(const THttpReply& Reply, const QByteArray& Name) {
  for (const auto& [Key, Value] : Reply.Headers)
    if (Key.toLower() == Name.toLower())
      return true;
  return false;
}

// Splits a complete request head into method, target and lower-case headers.
TRecordedRequest ParseHead(const QByteArray& Head) {
  TRecordedRequest Request;
  const QList<QByteArray> Lines = Head.split('\n');
  if (Lines.isEmpty())
    return Request;
  const QList<QByteArray> RequestLine = Lines.first().trimmed().split(' ');
  if (RequestLine.size() >= 1)
    Request.Method = RequestLine.at(0);
  if (RequestLine.size() >= 2)
    Request.Path = RequestLine.at(1);
  // Starts at 1 to pass over the request line. Splitting at the line feed leaves a carriage return
  // at the end of each line, which trimmed() takes off.
  for (qsizetype i = 1; i < Lines.size(); ++i) {
    const QByteArray Line = Lines.at(i).trimmed();
    const qsizetype Colon = Line.indexOf(':');
    // Skips lines without a colon and lines whose name would be empty.
    if (Colon <= 0)
      continue;
    Request.Headers[Line.left(Colon).trimmed().toLower()] = Line.mid(Colon + 1).trimmed();
  }
  return Request;
}

uint32_t Crc32(const QByteArray& Data) {
  uint32_t Crc = 0xFFFFFFFFu;
  for (const char C : Data) {
    Crc ^= static_cast<uint8_t>(C);
    // 0 minus the low bit is all ones or all zeros, so the constant is mixed in only when the bit
    // shifted out was 1; no branch or lookup table is needed.
    for (int Bit = 0; Bit < 8; ++Bit)
      Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
  }
  return ~Crc;
}

// Lowest byte first, as gzip wants its trailer: 0x12345678 goes out as 78 56 34 12.
void AppendLittleEndian32(QByteArray& Out, uint32_t Value) {
  for (int Shift = 0; Shift < 32; Shift += 8)
    Out += static_cast<char>((Value >> Shift) & 0xFFu);
}

} // namespace

QByteArray DeflateEncoded(const QByteArray& Plain) {
  return qCompress(Plain, 9).mid(4); // without Qt's own length prefix
}

QByteArray GzipEncoded(const QByteArray& Plain) {
  const QByteArray Zlib = DeflateEncoded(Plain);
  // The explicit length of 10 is needed because the literal holds zero bytes, where a plain C
  // string would end.
  QByteArray Out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10); // no name, no time, OS unknown
  // The 6 bytes taken off are the 2 of the zlib head and the 4 of its checksum at the end.
  Out += Zlib.mid(2, Zlib.size() - 6); // the raw stream: no zlib head, no Adler-32
  // The gzip trailer is made from the plain data, not the compressed: first the CRC, then the
  // length modulo 2^32.
  AppendLittleEndian32(Out, Crc32(Plain));
  AppendLittleEndian32(Out, static_cast<uint32_t>(Plain.size()));
  return Out;
}

class TLoopbackHttpServer::TImpl {
public:
  TImpl() {
    Context.moveToThread(&Thread);
    Thread.start();
    // Blocks until Listen has run, so Port is settled before the constructor returns and can later
    // be read without the lock.
    QMetaObject::invokeMethod(&Context, [this] { Listen(); }, Qt::BlockingQueuedConnection);
  }

  ~TImpl() {
    // Sockets are children of the server and die with it, on the server's own thread.
    QMetaObject::invokeMethod(&Context, [this] { delete Server; Server = nullptr; },
                              Qt::BlockingQueuedConnection);
    // Quitting must come after the blocking call above: that call needs the thread's event loop to
    // be still running.
    Thread.quit();
    Thread.wait();
  }

  // Stays 0 when listening fails.
  uint16_t Port = 0;
  // Guards Replies and Requests, which the test thread and the server's thread both use.
  mutable std::mutex Lock;
  std::map<std::string, THttpReply> Replies;
  std::vector<TRecordedRequest> Requests;

private:
  QThread Thread;
  QObject Context; // lives on Thread; queued calls run there
  QTcpServer* Server = nullptr;

  void Listen() {
    // Created here rather than in the constructor so that the server and its sockets belong to
    // Thread.
    Server = new QTcpServer();
    if (Server->listen(QHostAddress::LocalHost, 0))
      Port = Server->serverPort();
    QObject::connect(Server, &QTcpServer::newConnection, Server, [this] {
      while (QTcpSocket* Socket = Server->nextPendingConnection())
        Serve(Socket);
    });
  }

  void Serve(QTcpSocket* Socket) {
    auto Buffer = std::make_shared<QByteArray>();
    QObject::connect(Socket, &QTcpSocket::readyRead, Socket, [this, Socket, Buffer] {
      Buffer->append(Socket->readAll());
      // One read may bring half a request or more than one, so parsing goes on until the buffer
      // holds no complete one.
      for (;;) {
        const qsizetype End = Buffer->indexOf("\r\n\r\n");
        if (End < 0)
          return;
        TRecordedRequest Request = ParseHead(Buffer->left(End));
        qsizetype Consumed = End + 4;
        const auto Length = Request.Headers.find("content-length");
        // With the head ending at byte 40 and a length of 10, Consumed goes from 44 to 54, and
        // nothing is recorded until 54 bytes are there. Without the header the request counts as
        // having no body.
        if (Length != Request.Headers.end()) {
          const qsizetype BodySize = Length->second.toLongLong();
          if (Buffer->size() < Consumed + BodySize)
            return; // rest of the body still to come
          Consumed += BodySize;
        }
        Buffer->remove(0, Consumed);
        if (!Answer(Socket, Request))
          return;
      }
    });
    QObject::connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
  }

  // Records the request and sends its reply; false when the connection is done with.
  bool Answer(QTcpSocket* Socket, const TRecordedRequest& Request) {
    THttpReply Reply;
    bool Known = false;
    {
      std::lock_guard Guard(Lock);
      Requests.push_back(Request);
      std::string Path = Request.Path.toStdString();
      auto Found = Replies.find(Path);
      if (Found == Replies.end()) {
        // A path with its query is looked up first as it stands, then without the query: "/a?x=1"
        // falls back to "/a".
        const auto Query = Path.find('?');
        if (Query != std::string::npos)
          Found = Replies.find(Path.substr(0, Query));
      }
      if (Found != Replies.end()) {
        // Copied under the lock, so the reply can be sent without holding it while a test sets
        // another.
        Reply = Found->second;
        Known = true;
      }
    }
    if (!Known) {
      Reply.Status = 404;
      Reply.Body = "not found";
    }
    if (Reply.NeverAnswer)
      return false;
    if (Reply.EndlessBody) {
      // Status, headers and body of the table are not used here.
      Socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
      SendWithoutEnd(Socket);
      return false;
    }
    QByteArray Out = "HTTP/1.1 " + QByteArray::number(Reply.Status) + ' ' +
                     ReasonPhrase(Reply.Status) + "\r\n";
    // A Content-Length of the table overrides ours, so a test can announce more than it sends;
    // with a Transfer-Encoding of the table the body is sent as the table holds it.
    if (!Reply.CloseDelimited && !HasHeader(Reply, "Content-Length") &&
        !HasHeader(Reply, "Transfer-Encoding"))
      Out += "Content-Length: " + QByteArray::number(Reply.Body.size()) + "\r\n";
    Out += "Connection: close\r\n";
    for (const auto& [Key, Value] : Reply.Headers)
      Out += Key + ": " + Value + "\r\n";
    Out += "\r\n";
    const qsizetype HeadSize = Out.size();
    // A HEAD request still gets the Content-Length of the body it does not receive.
    if (Request.Method != "HEAD")
      Out += Reply.Body;
    if (Reply.DripIntervalMs > 0) {
      Drip(Socket, Out, Reply.DripBodyOnly ? HeadSize : 0, Reply.DripIntervalMs);
      return false;
    }
    Socket->write(Out);
    Socket->disconnectFromHost();
    return false;
  }

  // Sends Out from byte From on one byte per interval, all before From at once.
  static void Drip(QTcpSocket* Socket, const QByteArray& Out, qsizetype From, int IntervalMs) {
    Socket->write(Out.left(From));
    auto* Timer = new QTimer(Socket);
    // Shared so that the position lives on from tick to tick; it goes when the connection to the
    // timer does.
    auto Next = std::make_shared<qsizetype>(From);
    QObject::connect(Timer, &QTimer::timeout, Socket, [Socket, Timer, Out, Next] {
      // Closing takes a tick of its own: with 40 bytes and From at 38, two ticks send bytes 38 and
      // 39 and the third closes.
      if (*Next >= Out.size() || Socket->state() != QAbstractSocket::ConnectedState) {
        Timer->stop();
        Socket->disconnectFromHost();
        return;
      }
      Socket->write(Out.mid((*Next)++, 1));
    });
    Timer->start(IntervalMs);
  }
};

TLoopbackHttpServer::TLoopbackHttpServer() : FImpl(std::make_unique<TImpl>()) {}

TLoopbackHttpServer::~TLoopbackHttpServer() = default;

uint16_t TLoopbackHttpServer::Port() const { return FImpl->Port; }

std::string TLoopbackHttpServer::Url(const std::string& Path) const {
  return "http://127.0.0.1:" + std::to_string(FImpl->Port) + Path;
}

void TLoopbackHttpServer::SetReply(const std::string& Path, THttpReply Reply) {
  std::lock_guard Guard(FImpl->Lock);
  FImpl->Replies[Path] = std::move(Reply);
}

std::vector<TRecordedRequest> TLoopbackHttpServer::Requests() const {
  std::lock_guard Guard(FImpl->Lock);
  return FImpl->Requests;
}

void TLoopbackHttpServer::ClearRequests() {
  std::lock_guard Guard(FImpl->Lock);
  FImpl->Requests.clear();
}
