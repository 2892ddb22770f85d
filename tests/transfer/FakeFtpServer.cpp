/*
 * Plays the server's side of FTP from a script of replies, delays and data behaviour. Each command
 * line is logged, then answered at once or after its delay. PORT stores where the client listens,
 * and a later STOR, RETR or LIST answered with 1xx connects there, so PORT has to come first. When
 * the data connection ends, the final reply goes out on the control connection. All handlers run
 * in one thread's event loop and share the recorded values without a lock.
 */
#include "tests/transfer/FakeFtpServer.h"

#include <sys/socket.h>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include "tests/support/EndlessSender.h"

class TFakeFtpServer::TImpl {
public:
  explicit TImpl(TFakeFtpScript AScript) : Script(std::move(AScript)) {
    Server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&Server, &QTcpServer::newConnection, &Server, [this] {
      while (QTcpSocket* Control = Server.nextPendingConnection())
        Serve(Control);
    });
  }

  // The members declared after Server, such as Stored and Commands, are destroyed before it, so a
  // late "disconnected" handler would write to values already gone.
  ~TImpl() {
    // Sockets die with the server; their handlers must not run against a half-gone object.
    for (QTcpSocket* Socket : Server.findChildren<QTcpSocket*>())
      QObject::disconnect(Socket, nullptr, nullptr, nullptr);
  }

  TFakeFtpScript Script;
  QTcpServer Server; // control and data sockets are its children
  int Connections = 0;
  std::vector<std::string> Commands;
  QByteArray Stored;
  int StrangerConnections = 0;
  QByteArray StrangerReceived;
  int StoreReceiveBuffer = 0;

private:
  QHostAddress DataHost;
  quint16 DataPort = 0;

  // Adds the last line break itself, so scripted replies of several lines carry breaks only
  // between their lines.
  void Send(QTcpSocket* Control, const std::string& Reply) {
    if (Reply == TFakeFtpScript::Never)
      return;
    Control->write(QByteArray::fromStdString(Reply + "\r\n"));
  }

  // A verb missing from the table gets 502; this holds for the "STOR done" kind of key too.
  std::string ReplyFor(const std::string& Verb) const {
    const auto Found = Script.Replies.find(Verb);
    return Found == Script.Replies.end() ? "502 not implemented" : Found->second;
  }

  void Serve(QTcpSocket* Control) {
    ++Connections;
    auto Buffer = std::make_shared<QByteArray>();
    QObject::connect(Control, &QTcpSocket::readyRead, Control, [this, Control, Buffer] {
      Buffer->append(Control->readAll());
      // Takes whole lines only: of "USER root\r\nPA" the first command is logged and "PA" waits
      // for more bytes.
      for (qsizetype End; (End = Buffer->indexOf("\r\n")) >= 0;) {
        const std::string Line = Buffer->left(End).toStdString();
        Buffer->remove(0, End + 2);
        // Logged on arrival and before any delay, so a command whose reply comes too late for the
        // client still shows in the log.
        Commands.push_back(Line);
        // A line without a blank is its own verb, since find then gives npos and substr takes
        // everything.
        const auto Delay = Script.DelayMs.find(Line.substr(0, Line.find(' ')));
        if (Delay == Script.DelayMs.end())
          Answer(Control, Line);
        else
          QTimer::singleShot(Delay->second, Control,
                             [this, Control, Line] { Answer(Control, Line); });
      }
    });
    if (Script.GreetingDripMs > 0)
      Drip(Control, Script.Greeting);
    else
      Send(Control, Script.Greeting);
  }

  void Drip(QTcpSocket* Control, const std::string& Reply) {
    auto* Timer = new QTimer(Control);
    auto Rest = std::make_shared<QByteArray>(QByteArray::fromStdString(Reply + "\r\n"));
    QObject::connect(Timer, &QTimer::timeout, Control, [Control, Timer, Rest] {
      Control->write(Rest->left(1));
      Rest->remove(0, 1);
      if (Rest->isEmpty())
        Timer->stop();
    });
    Timer->start(Script.GreetingDripMs);
  }

  void Answer(QTcpSocket* Control, const std::string& Line) {
    const std::string Verb = Line.substr(0, Line.find(' '));
    const std::string Reply = ReplyFor(Verb);
    // The address is taken whatever the scripted reply to PORT says.
    if (Verb == "PORT")
      TakePort(Line.substr(Line.find(' ') + 1));
    Send(Control, Reply);
    const bool Data = Verb == "STOR" || Verb == "RETR" || Verb == "LIST";
    // Only a reply beginning with 1 starts a transfer. A refusal such as "553 not allowed" does
    // not, nor does the reply that is never sent, which begins with "<".
    if (!Data || !Script.ConnectForData || Reply.empty() || Reply[0] != '1')
      return;
    if (Script.StrangerFirst)
      OpenStrangerData(Control, Verb);
    else
      OpenData(Control, Verb);
  }

  // Another host on the network connects to the client's data port before the server does.
  void OpenStrangerData(QTcpSocket* Control, const std::string& Verb) {
    auto* Stranger = new QTcpSocket(&Server);
    // Binding sets the source address that the client will see.
    Stranger->bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    QObject::connect(Stranger, &QTcpSocket::readyRead, Stranger,
                     [this, Stranger] { StrangerReceived += Stranger->readAll(); });
    QObject::connect(Stranger, &QTcpSocket::connected, Stranger, [this, Stranger, Control, Verb] {
      if (Stranger->localAddress() == QHostAddress(QStringLiteral("127.0.0.2")))
        ++StrangerConnections;
      if (Verb != "STOR")
        Stranger->write(Script.StrangerData);
      // Started from the stranger's "connected" handler, so the stranger is always the first to
      // connect.
      OpenData(Control, Verb);
    });
    Stranger->connectToHost(DataHost, DataPort);
  }

  void TakePort(const std::string& Argument) {
    const QList<QByteArray> Parts = QByteArray::fromStdString(Argument).split(',');
    // An argument without six numbers leaves the earlier address in place.
    if (Parts.size() != 6)
      return;
    DataHost = QHostAddress(QString("%1.%2.%3.%4")
                                .arg(Parts[0].toInt())
                                .arg(Parts[1].toInt())
                                .arg(Parts[2].toInt())
                                .arg(Parts[3].toInt()));
    // The port comes as two bytes, high one first: "127,0,0,1,156,64" gives 156 * 256 + 64 =
    // 40000.
    DataPort = static_cast<quint16>(Parts[4].toInt() * 256 + Parts[5].toInt());
  }

  // Connects to the client's port; sends or receives, then gives the final reply.
  void OpenData(QTcpSocket* Control, const std::string& Verb) {
    auto* Data = new QTcpSocket(&Server);
    const std::string Done = ReplyFor(Verb + " done");
    if (Verb == "STOR") {
      // Stored holds the last upload only.
      Stored.clear();
      if (Script.StoreReadEveryMs > 0)
        ReadSlowly(Data);
      else
        QObject::connect(Data, &QTcpSocket::readyRead, Data,
                         [this, Data] { Stored += Data->readAll(); });
      QObject::connect(Data, &QTcpSocket::disconnected, Data, [this, Data, Control, Done] {
        // Takes what is still buffered before the final reply goes out; with slow reading that may
        // be more than one read's worth.
        Stored += Data->readAll();
        Send(Control, Done);
        Data->deleteLater();
      });
    } else {
      const QByteArray Payload = Verb == "LIST" ? Script.ListData : Script.RetrData;
      const bool Endless = Script.EndlessData;
      QObject::connect(Data, &QTcpSocket::connected, Data, [Data, Payload, Endless] {
        if (Endless) {
          SendWithoutEnd(Data);
          return;
        }
        // Disconnecting waits until the payload is written, and an empty payload still opens and
        // closes the connection.
        Data->write(Payload);
        Data->disconnectFromHost();
      });
      QObject::connect(Data, &QTcpSocket::disconnected, Data, [this, Data, Control, Done] {
        Send(Control, Done);
        Data->deleteLater();
      });
    }
    Data->connectToHost(DataHost, DataPort);
  }

  void ReadSlowly(QTcpSocket* Data) {
    const int Bytes = Script.StoreReadBytes;
    // The system's buffer must be small before the connection is made: the window offered to
    // the sender is settled then. Binding first gives the socket to set it on.
    Data->bind(QHostAddress::LocalHost, 0);
    Data->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, Bytes);
    // Qt's own buffer needs the limit as well: unbounded, it would keep emptying the system's
    // buffer and the sender would never have to wait.
    Data->setReadBufferSize(Bytes);
    QObject::connect(Data, &QTcpSocket::connected, Data, [this, Data] {
      int Size = 0;
      socklen_t Length = sizeof Size;
      // Asks for the size in force, which can differ from the one requested: Linux reports twice
      // the value set.
      if (getsockopt(static_cast<int>(Data->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &Size,
                     &Length) == 0)
        StoreReceiveBuffer = Size;
    });
    auto* Reader = new QTimer(Data);
    QObject::connect(Reader, &QTimer::timeout, Data,
                     [this, Data, Bytes] { Stored += Data->read(Bytes); });
    Reader->start(Script.StoreReadEveryMs);
  }
};

TFakeFtpServer::TFakeFtpServer(TFakeFtpScript Script)
    : FImpl(std::make_unique<TImpl>(std::move(Script))) {}

TFakeFtpServer::~TFakeFtpServer() = default;

uint16_t TFakeFtpServer::Port() const { return FImpl->Server.serverPort(); }

int TFakeFtpServer::Connections() const { return FImpl->Connections; }

std::vector<std::string> TFakeFtpServer::Commands() const { return FImpl->Commands; }

std::vector<std::string> TFakeFtpServer::Verbs() const {
  std::vector<std::string> Result;
  for (const std::string& Line : FImpl->Commands)
    Result.push_back(Line.substr(0, Line.find(' ')));
  return Result;
}

QByteArray TFakeFtpServer::Stored() const { return FImpl->Stored; }

int TFakeFtpServer::StrangerConnections() const { return FImpl->StrangerConnections; }

QByteArray TFakeFtpServer::StrangerReceived() const { return FImpl->StrangerReceived; }

int TFakeFtpServer::StoreReceiveBuffer() const { return FImpl->StoreReceiveBuffer; }
