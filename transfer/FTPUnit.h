#pragma once
// Transfer threads: one HTTP GET into a memory buffer, or one FTP connection that replaces,
// fetches or locates a file, each on its own worker thread.
#include <cstdint>
#include <functional>
#include <string>
#include <QByteArray>
#include "platform/Thread.h"

class TFtpClient;

// Status codes of the network client's status event.
enum TIdStatus : int {
  hsResolving = 0,
  hsConnecting = 1,
  hsConnected = 2,
  hsDisconnecting = 3,
  hsDisconnected = 4,
  hsStatusText = 5,
  ftpTransfer = 6,
  ftpReady = 7,
  ftpAborted = 8,
};

class TTPBaseThread : public TThread {
  Q_OBJECT
public:
  explicit TTPBaseThread(bool CreateSuspended);
  ~TTPBaseThread() override;

  std::function<void(TTPBaseThread* Sender)> OnStatusChange;
  std::string WorkText;
  std::string StatusText;
  std::string Host;
  std::string ErrorMsg;
  QByteArray Stream;
  bool Success = false;

  // Report handlers; they run on the worker thread and hand the report to the window thread.
  void ClientStatus(QObject* ASender, int AStatus, const std::string& AStatusText);
  void ClientWork(QObject* Sender, int AWorkMode, int64_t AWorkCount);

protected:
  void CallStatusChange();
};

class THTTPThread : public TTPBaseThread {
  Q_OBJECT
public:
  explicit THTTPThread(bool CreateSuspended);
  ~THTTPThread() override;

  int IdleTimeoutMs = 30000; // the download fails when no byte arrives for this long
  int TotalTimeoutMs = 120000; // ... or when it has not ended this long after its start
  qint64 MaxBodyBytes = 33554432; // ... or when the body grows beyond this

protected:
  void Execute() override;

private:
  bool Get(); // true for a 2xx reply whose plain body arrived whole
};

class TFTPThread : public TTPBaseThread {
  Q_OBJECT
public:
  explicit TFTPThread(bool CreateSuspended);
  ~TFTPThread() override;

  std::string UserName;
  std::string Password;
  std::string FileName;
  std::string Directory;
  uint8_t Mode = 0; // 0 replace, 1 fetch, 2 resolve path, other: no transfer
  uint16_t Port = 21;
  int ConnectTimeoutMs = 500;
  int ReplyTimeoutMs = 30000; // each reply and each data connection
  int TotalTimeoutMs = 120000; // the whole run, from the start of the connect to the last step
  qint64 MaxDataBytes = 33554432; // a fetch (mode 1) or listing (mode 2) that brings more fails

protected:
  void Execute() override;

private:
  bool RunSteps(TFtpClient& Client);
  std::string RefusedInputStep() const; // text of the first step whose input holds CR or LF
  std::string ResolvePath(const QByteArray& Listing) const;
};

extern THTTPThread* HTTPThread;
