#include "transfer/FtpClient.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include "platform/Latin1.h"
#include "transfer/CappedRead.h"
#include "transfer/FTPUnit.h"

namespace {

// Bounds for what a server may send on the control connection.
constexpr qsizetype MaxLineBytes = 64 * 1024;
constexpr int MaxReplyLines = 10000;
// A whole reply, however it is cut into lines: no real server says more than a few KiB.
constexpr size_t MaxReplyBytes = 1024 * 1024;
// An upload reports its progress after each piece of this size: 150000 bytes go out as 65536,
// 65536 and 18928.
constexpr qint64 DataChunkBytes = 64 * 1024;

// -1, no limit to Qt, for a deadline that never comes.
int RemainingMs(const QDeadlineTimer& Deadline) {
  if (Deadline.isForever())
    return -1;
  return static_cast<int>(std::clamp<qint64>(Deadline.remainingTime(), 1, 24 * 3600 * 1000));
}

// A wait ends at its own limit or at the end of the whole run, whichever comes first.
QDeadlineTimer WaitEnd(int LimitMs, const QDeadlineTimer& RunEnd) {
  return std::min(QDeadlineTimer(LimitMs), RunEnd);
}

bool StartsWithCode(const std::string& Line, int& Code) {
  if (Line.size() < 3)
    return false;
  // The cast matters: isdigit is undefined for a negative char, and a server may send bytes above
  // 127. Code stays untouched unless all three characters are digits.
  for (int i = 0; i < 3; ++i)
    if (!std::isdigit(static_cast<unsigned char>(Line[i])))
      return false;
  Code = std::stoi(Line.substr(0, 3));
  return true;
}

bool Contains(std::initializer_list<int> Codes, int Code) {
  return std::find(Codes.begin(), Codes.end(), Code) != Codes.end();
}

// StallMs bounds each wait for the peer to take more; RunEnd bounds them all.
bool WriteAll(QTcpSocket& Socket, const char* Data, qint64 Size, int StallMs,
              const QDeadlineTimer& RunEnd) {
  qint64 Done = 0;
  while (Done < Size) {
    const qint64 Written = Socket.write(Data + Done, Size - Done);
    if (Written < 0)
      return false;
    Done += Written;
  }
  while (Socket.bytesToWrite() > 0)
    if (RunEnd.hasExpired() || !Socket.waitForBytesWritten(RemainingMs(WaitEnd(StallMs, RunEnd))))
      return false;
  return true;
}

// The IPv4 address of a connection end, also when the socket shows it IPv4-mapped.
bool IPv4Of(const QHostAddress& Address, quint32& IPv4) {
  bool Ok = false;
  IPv4 = Address.toIPv4Address(&Ok);
  return Ok;
}

} // namespace

TFtpClient::TFtpClient() = default;

TFtpClient::~TFtpClient() = default;

bool TFtpClient::HasLineBreak(const std::string& Text) {
  return Text.find_first_of("\r\n") != std::string::npos;
}

void TFtpClient::Report(int Status) {
  if (OnStatus)
    OnStatus(Status, std::string());
}

bool TFtpClient::Connected() const {
  return FControl && FControl->state() == QAbstractSocket::ConnectedState;
}

bool TFtpClient::Connect(const std::string& Host, uint16_t Port) {
  Disconnect();
  FPending.clear();
  Report(hsConnecting);
  FControl = std::make_unique<QTcpSocket>();
  // IPv4 only: PORT can announce no other data address, and a replace must not delete the old
  // file before a store that could never be announced.
  FControl->connectToHost(ToQString(Host), Port, QIODevice::ReadWrite,
                          QAbstractSocket::IPv4Protocol);
  if (!FControl->waitForConnected(RemainingMs(WaitEnd(ConnectTimeoutMs, RunDeadline)))) {
    FControl->abort();
    return false;
  }
  Report(hsConnected);
  return ReadReply().Code == 220;
}

bool TFtpClient::Login(const std::string& UserName, const std::string& Password) {
  if (!SendCommand("USER", UserName))
    return false;
  const int UserCode = ReadReply().Code;
  // 331 asks for the password, while 230 means that the user name alone was enough and PASS is
  // left out.
  if (UserCode == 331) {
    if (!Command("PASS", Password, {230}))
      return false;
  } else if (UserCode != 230) {
    return false;
  }
  return Command("TYPE", "I", {200}) && Command("SYST", "", {200, 215, 500});
}

bool TFtpClient::ChangeDir(const std::string& Directory) {
  return Command("CWD", Directory, {200, 250});
}

TFtpClient::TSizeAnswer TFtpClient::Size(const std::string& FileName) {
  if (!SendCommand("SIZE", FileName))
    return TSizeAnswer::NoAnswer;
  const int Code = ReadReply().Code;
  // Code 0 stands for no usable reply, as after a timeout. It is kept apart from a refusal such as
  // 550, which counts as Absent, so that a caller does not take a broken connection for a missing
  // file.
  if (Code == 0)
    return TSizeAnswer::NoAnswer;
  return Code == 213 ? TSizeAnswer::Present : TSizeAnswer::Absent;
}

bool TFtpClient::Delete(const std::string& FileName) { return Command("DELE", FileName, {250}); }

bool TFtpClient::Store(const std::string& FileName, const QByteArray& Data) {
  return Transfer("STOR", FileName, &Data, nullptr);
}

bool TFtpClient::Retrieve(const std::string& FileName, QByteArray& Data) {
  // Cleared first, because received data is appended. After a failure Data may hold the part that
  // had arrived.
  Data.clear();
  return Transfer("RETR", FileName, nullptr, &Data);
}

bool TFtpClient::List(QByteArray& Listing) {
  Listing.clear();
  return Transfer("LIST", "", nullptr, &Listing);
}

// Closes the connection without sending QUIT. A listener prepared for a transfer goes too, as its
// address belonged to this connection. Without a socket nothing is reported.
void TFtpClient::Disconnect() {
  if (!FControl)
    return;
  Report(hsDisconnecting);
  FControl->disconnectFromHost();
  // disconnectFromHost may stay in a closing state while bytes are unsent; abort ends that at once
  // instead of waiting.
  if (FControl->state() != QAbstractSocket::UnconnectedState)
    FControl->abort();
  FControl.reset();
  FListener.reset();
  FPending.clear();
  Report(hsDisconnected);
}

bool TFtpClient::SendCommand(const std::string& Verb, const std::string& Argument) {
  // A line break would end the command early and let the rest pass as commands of its own.
  if (!Connected() || HasLineBreak(Argument))
    return false;
  std::string Line = Verb;
  // USER and PASS always carry their argument, empty or not, as receivers without a password expect.
  if (!Argument.empty() || Verb == "USER" || Verb == "PASS")
    Line += ' ' + Argument;
  Line += "\r\n";
  return WriteAll(*FControl, Line.data(), static_cast<qint64>(Line.size()), ReplyTimeoutMs,
                  RunDeadline);
}

// Takes one line off the pending bytes and leaves the rest for the next call. If "220-a" and "220
// b" arrive together, the first call returns "220-a" and the second finds "220 b" without touching
// the socket.
bool TFtpClient::ReadLine(std::string& Line, const QDeadlineTimer& Deadline) {
  for (;;) {
    const qsizetype End = FPending.indexOf('\n');
    if (End >= 0) {
      QByteArray Raw = FPending.left(End);
      FPending.remove(0, End + 1);
      if (Raw.endsWith('\r'))
        Raw.chop(1);
      Line.assign(Raw.constData(), static_cast<size_t>(Raw.size()));
      return true;
    }
    // Reached only when no line end is pending, so many short lines waiting together do not count
    // against the limit.
    if (FPending.size() > MaxLineBytes)
      return false;
    // Comes before the state check, so that the last reply of a server that has already closed the
    // connection is still read.
    if (FControl->bytesAvailable() > 0) {
      FPending += FControl->readAll();
      continue;
    }
    if (FControl->state() != QAbstractSocket::ConnectedState || Deadline.hasExpired())
      return false;
    // The wait also fails when the peer closes, possibly with bytes just received; those get
    // another round.
    if (!FControl->waitForReadyRead(RemainingMs(Deadline)) && FControl->bytesAvailable() == 0)
      return false;
  }
}

TFtpReply TFtpClient::ReadReply() {
  TFtpReply Reply;
  if (!FControl)
    return Reply;
  const QDeadlineTimer Deadline = WaitEnd(ReplyTimeoutMs, RunDeadline);
  std::string Line;
  int Code = 0;
  if (!ReadLine(Line, Deadline) || !StartsWithCode(Line, Code))
    return Reply;
  Reply.Lines.push_back(Line);
  if (Line.size() > 3 && Line[3] == '-') {
    // A multi-line reply ends with a line of the same code followed by a blank.
    const std::string Last = Line.substr(0, 3);
    size_t Bytes = Line.size();
    for (;;) {
      if (static_cast<int>(Reply.Lines.size()) >= MaxReplyLines || !ReadLine(Line, Deadline))
        return TFtpReply{};
      Bytes += Line.size();
      if (Bytes > MaxReplyBytes)
        return TFtpReply{};
      Reply.Lines.push_back(Line);
      if (Line.compare(0, 3, Last) == 0 && (Line.size() == 3 || Line[3] == ' '))
        break;
    }
  }
  Reply.Code = Code;
  return Reply;
}

bool TFtpClient::Command(const std::string& Verb, const std::string& Argument,
                         std::initializer_list<int> Accepted) {
  // The reply is read only if the command was sent; otherwise this would wait for an answer that
  // cannot come.
  return SendCommand(Verb, Argument) && Contains(Accepted, ReadReply().Code);
}

// Listens on the local address of the control connection, which the server can evidently reach,
// with a port picked by the system. It can be called ahead of a transfer to learn early whether
// one is possible; Transfer calls it itself when no listener is waiting.
bool TFtpClient::PrepareDataPort() {
  FListener.reset();
  quint32 IPv4 = 0;
  if (!Connected() || !IPv4Of(FControl->localAddress(), IPv4))
    return false; // PORT can only name an IPv4 address
  auto Listener = std::make_unique<QTcpServer>();
  if (!Listener->listen(QHostAddress(IPv4), 0))
    return false;
  FListener = std::move(Listener);
  return true;
}

bool TFtpClient::AnnouncePort(const QTcpServer& Listener) {
  quint32 IPv4 = 0;
  IPv4Of(Listener.serverAddress(), IPv4);
  // PORT takes the port as two bytes, high one first: 50000 is sent as "195,80", since 195 * 256 +
  // 80 = 50000.
  const quint16 DataPort = Listener.serverPort();
  const std::string Argument = std::to_string((IPv4 >> 24) & 0xFF) + ',' +
                               std::to_string((IPv4 >> 16) & 0xFF) + ',' +
                               std::to_string((IPv4 >> 8) & 0xFF) + ',' +
                               std::to_string(IPv4 & 0xFF) + ',' +
                               std::to_string(DataPort >> 8) + ',' + std::to_string(DataPort & 0xFF);
  return Command("PORT", Argument, {200});
}

std::unique_ptr<QTcpSocket> TFtpClient::AcceptData(QTcpServer& Listener) {
  // Some servers connect as soon as PORT is answered: that connection waits in the listen
  // queue, and this takes it at once. Only the server may connect: anyone else on the network
  // could otherwise receive the upload or feed the download.
  const QHostAddress Server = FControl->peerAddress();
  const QDeadlineTimer Deadline = WaitEnd(ReplyTimeoutMs, RunDeadline);
  for (;;) {
    while (QTcpSocket* Pending = Listener.nextPendingConnection()) {
      Pending->setParent(nullptr);
      std::unique_ptr<QTcpSocket> Socket(Pending);
      if (Socket->peerAddress().isEqual(Server, QHostAddress::TolerantConversion))
        return Socket;
      Socket->abort();
    }
    if (Deadline.hasExpired() || !Listener.waitForNewConnection(RemainingMs(Deadline)))
      return nullptr;
  }
}

bool TFtpClient::SendData(QTcpSocket& Data, const QByteArray& Send) {
  qint64 Sent = 0;
  while (Sent < Send.size()) {
    const qint64 Chunk = std::min<qint64>(DataChunkBytes, Send.size() - Sent);
    if (!WriteAll(Data, Send.constData() + Sent, Chunk, ReplyTimeoutMs, RunDeadline))
      return false;
    Sent += Chunk;
    if (OnWork)
      OnWork(Sent);
  }
  Data.disconnectFromHost();
  return Data.state() == QAbstractSocket::UnconnectedState ||
         Data.waitForDisconnected(RemainingMs(WaitEnd(ReplyTimeoutMs, RunDeadline)));
}

bool TFtpClient::ReceiveData(QTcpSocket& Data, QByteArray& Receive) {
  for (;;) {
    if (Data.bytesAvailable() > 0) {
      if (!ReadCapped(Data, Receive, MaxDataBytes))
        return false;
      if (OnWork)
        OnWork(Receive.size());
      continue;
    }
    if (Data.state() != QAbstractSocket::ConnectedState) {
      Receive.squeeze();
      return Data.error() == QAbstractSocket::RemoteHostClosedError; // the server's end of data
    }
    if (RunDeadline.hasExpired())
      return false;
    if (!Data.waitForReadyRead(RemainingMs(WaitEnd(ReplyTimeoutMs, RunDeadline))) &&
        Data.state() == QAbstractSocket::ConnectedState && Data.bytesAvailable() == 0)
      return false; // the data stalled
  }
}

// Exactly one of Send and Receive must be set: Send selects the upload, and without it Receive is
// dereferenced.
bool TFtpClient::Transfer(const std::string& Verb, const std::string& Argument,
                          const QByteArray* Send, QByteArray* Receive) {
  if (!FListener && !PrepareDataPort())
    return false;
  // Moving the listener out limits it to one transfer and closes it on each way out of the method.
  const std::unique_ptr<QTcpServer> Listener = std::move(FListener);
  if (!AnnouncePort(*Listener) || !SendCommand(Verb, Argument))
    return false;
  const int Started = ReadReply().Code;
  // 125 and 150 announce that the data connection is about to be used; after a refusal there is no
  // connection to wait for.
  if (Started != 125 && Started != 150)
    return false;
  Report(ftpTransfer);
  std::unique_ptr<QTcpSocket> Data = AcceptData(*Listener);
  Listener->close();
  if (!Data)
    return false;
  const bool Moved = Send ? SendData(*Data, *Send) : ReceiveData(*Data, *Receive);
  Data->abort();
  // After a failed move the closing reply is left unread, so the control connection should not be
  // used for further commands.
  if (!Moved || !Contains({225, 226, 250}, ReadReply().Code))
    return false;
  Report(ftpReady);
  return true;
}

// Reads one line of a Unix-style listing. "lrwxrwxrwx 1 root root 8 Jan  5 12:30 a -> /b/c" gives
// a link named "a" with target "/b/c". Entry is written only when the line is accepted.
bool ParseListLine(const std::string& Line, TListEntry& Entry) {
  static constexpr std::array<const char*, 12> Months = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  struct TToken {
    size_t Begin, End;
  };
  // Positions are kept rather than texts, so that the name can be cut from the line with its own
  // blanks intact.
  std::vector<TToken> Tokens;
  for (size_t i = 0; i < Line.size();) {
    if (Line[i] == ' ') {
      ++i;
      continue;
    }
    const size_t Begin = i;
    while (i < Line.size() && Line[i] != ' ')
      ++i;
    Tokens.push_back({Begin, i});
  }
  auto Text = [&](size_t k) { return Line.substr(Tokens[k].Begin, Tokens[k].End - Tokens[k].Begin); };
  auto AllDigits = [](const std::string& S) {
    return !S.empty() && std::all_of(S.begin(), S.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; });
  };
  auto IsMonth = [&](const std::string& S) {
    if (S.size() != 3)
      return false;
    std::string Lower = S;
    std::transform(Lower.begin(), Lower.end(), Lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find_if(Months.begin(), Months.end(),
                        [&](const char* M) { return Lower == M; }) != Months.end();
  };
  auto IsTimeOrYear = [&](const std::string& S) {
    if (S.size() == 4)
      return AllDigits(S);
    const size_t Colon = S.find(':');
    return Colon != std::string::npos && AllDigits(S.substr(0, Colon)) &&
           AllDigits(S.substr(Colon + 1));
  };
  if (Tokens.empty())
    return false;
  const std::string Mode = Text(0);
  // Also turns away heading lines such as "total 12", whose first word is shorter than the ten
  // characters of a mode.
  if (Mode.size() < 10 || std::string("-dlcbps").find(Mode[0]) == std::string::npos)
    return false;
  // The name follows the date, "Mon dd hh:mm" or "Mon dd  yyyy"; the columns before it vary.
  for (size_t k = 1; k + 2 < Tokens.size(); ++k) {
    const std::string Day = Text(k + 1);
    if (!IsMonth(Text(k)) || !AllDigits(Day) || Day.size() > 2 || !IsTimeOrYear(Text(k + 2)))
      continue;
    // Just one blank is skipped; further ones belong to the name.
    const size_t NameBegin = Tokens[k + 2].End + 1; // one blank after the date
    if (NameBegin >= Line.size())
      return false;
    std::string Name = Line.substr(NameBegin);
    Entry = TListEntry{};
    const size_t Arrow = Name.find(" -> ");
    // Only a link's name is split, at the first arrow; in a plain file's name the arrow stays.
    if (Mode[0] == 'l' && Arrow != std::string::npos) {
      Entry.IsLink = true;
      Entry.LinkTarget = Name.substr(Arrow + 4);
      Name.resize(Arrow);
    }
    Entry.Name = Name;
    return true;
  }
  return false;
}
