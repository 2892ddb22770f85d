#pragma once
// A small blocking FTP client for one control connection with active data connections
// (PORT) and the image transfer type. Made and used on one thread, without an event loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <QByteArray>
#include <QDeadlineTimer>

class QTcpServer;
class QTcpSocket;

struct TFtpReply {
  int Code = 0; // 0: no complete reply (timeout, connection lost, garbage)
  std::vector<std::string> Lines;
};

class TFtpClient {
public:
  TFtpClient();
  ~TFtpClient();
  TFtpClient(const TFtpClient&) = delete;
  TFtpClient& operator=(const TFtpClient&) = delete;

  // Status codes as TIdStatus, with the client's own text (empty here).
  std::function<void(int Status, const std::string& Text)> OnStatus;
  // Running byte count of the data transfer under way.
  std::function<void(int64_t Count)> OnWork;

  int ConnectTimeoutMs = 500;
  int ReplyTimeoutMs = 30000; // each reply, each data connection, each stall of the data
  // The end of the whole run: every wait ends at its own limit or here, whichever comes first,
  // so a server that takes a byte now and then cannot keep the run going for hours.
  QDeadlineTimer RunDeadline{QDeadlineTimer::Forever};
  qint64 MaxDataBytes = 32 * 1024 * 1024; // a fetch or listing that brings more fails

  // Each call is one step of the exchange; false when the server refused it or did not answer.
  // TCP connection over IPv4, which PORT needs, and the greeting 220.
  bool Connect(const std::string& Host, uint16_t Port);
  bool Login(const std::string& UserName, const std::string& Password); // USER, PASS, TYPE I, SYST
  bool ChangeDir(const std::string& Directory);
  enum class TSizeAnswer { Present, Absent, NoAnswer };
  TSizeAnswer Size(const std::string& FileName); // 213 present; any other reply absent
  bool Delete(const std::string& FileName);
  // Opens the listening port of the next transfer ahead of it; false when none can be opened.
  bool PrepareDataPort();
  bool Store(const std::string& FileName, const QByteArray& Data);
  bool Retrieve(const std::string& FileName, QByteArray& Data);
  bool List(QByteArray& Listing); // LIST, as the server sends it
  void Disconnect();              // closes the control connection; no QUIT
  bool Connected() const;

  static bool HasLineBreak(const std::string& Text);

private:
  std::unique_ptr<QTcpSocket> FControl;
  QByteArray FPending; // bytes of the control connection not yet taken as reply lines
  std::unique_ptr<QTcpServer> FListener; // prepared for the next transfer

  bool SendCommand(const std::string& Verb, const std::string& Argument);
  TFtpReply ReadReply();
  bool ReadLine(std::string& Line, const QDeadlineTimer& Deadline);
  bool Command(const std::string& Verb, const std::string& Argument,
               std::initializer_list<int> Accepted);

  // Active data transfer: PORT, the command, the server's connection, data, final reply.
  bool AnnouncePort(const QTcpServer& Listener);
  std::unique_ptr<QTcpSocket> AcceptData(QTcpServer& Listener);
  bool Transfer(const std::string& Verb, const std::string& Argument, const QByteArray* Send,
                QByteArray* Receive);
  bool SendData(QTcpSocket& Data, const QByteArray& Send);
  bool ReceiveData(QTcpSocket& Data, QByteArray& Receive);
  void Report(int Status);
};

// One entry of a Unix "ls -l" listing line; false for lines that are no entry ("total 12").
struct TListEntry {
  std::string Name;
  bool IsLink = false;
  std::string LinkTarget;
};
bool ParseListLine(const std::string& Line, TListEntry& Entry);
