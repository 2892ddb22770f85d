#include "transfer/FTPUnit.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include "platform/Latin1.h"
#include "transfer/CappedRead.h"
#include "transfer/FtpClient.h"

THTTPThread* HTTPThread = nullptr;

namespace {

const char* const UserAgent = "Quillorn/" "0.1";
constexpr qint64 ReplyBufferBytes = 1024 * 1024;

std::string StatusTextFor(int Status, const std::string& Host) {
  switch (Status) {
    case hsResolving: return "Resolving " + Host;
    case hsConnecting: return "Connecting to " + Host;
    case hsConnected: return "Connected to " + Host;
    case hsDisconnecting: return "Disconnecting";
    case hsDisconnected: return "Disconnected";
    case hsStatusText: return "Status";
    case ftpTransfer: return "Transferring";
    case ftpReady: return "FTP Ready";
    case ftpAborted: return "FTP Aborted";
    default: return "Unknown Status";
  }
}

} // namespace

// ---- TTPBaseThread ----

TTPBaseThread::TTPBaseThread(bool CreateSuspended) : TThread(CreateSuspended) {}

// Each destructor joins first: the body reads the members of every level.
TTPBaseThread::~TTPBaseThread() { WaitForBody(); }

void TTPBaseThread::ClientStatus(QObject* /*ASender*/, int AStatus,
                                 const std::string& AStatusText) {
  StatusText = AStatusText.empty() ? StatusTextFor(AStatus, Host) : AStatusText;
  WorkText.clear();
  Synchronize([this] { CallStatusChange(); });
}

void TTPBaseThread::ClientWork(QObject* /*Sender*/, int /*AWorkMode*/, int64_t AWorkCount) {
  WorkText = std::to_string(AWorkCount) + " Bytes transferred";
  StatusText.clear();
  Synchronize([this] { CallStatusChange(); });
}

void TTPBaseThread::CallStatusChange() {
  if (OnStatusChange)
    OnStatusChange(this);
}

// ---- THTTPThread ----

THTTPThread::THTTPThread(bool CreateSuspended) : TTPBaseThread(CreateSuspended) {}

THTTPThread::~THTTPThread() { WaitForBody(); }

void THTTPThread::Execute() {
  try {
    ErrorMsg.clear();
    Success = true;
    bool Ok = false;
    try {
      Ok = Get();
    } catch (...) {
    }
    ErrorMsg = "Error retreiving " + Host;
    if (!Ok) {
      Success = false;
    }
  } catch (...) {
    if (ErrorMsg.empty())
      ErrorMsg = "Unknown HTTP Transfer Error";
    Success = false;
  }
}

namespace {

// The non-empty entries of a header; the reply joins repeated header lines with commas.
QList<QByteArray> HeaderEntries(const QNetworkReply& Reply, const char* Name) {
  QList<QByteArray> Entries;
  for (const QByteArray& Entry : Reply.rawHeader(Name).split(',')) {
    const QByteArray Trimmed = Entry.trimmed();
    if (!Trimmed.isEmpty())
      Entries.append(Trimmed);
  }
  return Entries;
}

bool ListsOnly(const QNetworkReply& Reply, const char* Name,
               std::initializer_list<const char*> Allowed) {
  const QList<QByteArray> Entries = HeaderEntries(Reply, Name);
  return std::all_of(Entries.begin(), Entries.end(), [Allowed](const QByteArray& Entry) {
    return std::any_of(Allowed.begin(), Allowed.end(), [&Entry](const char* Plain) {
      return Entry.compare(Plain, Qt::CaseInsensitive) == 0;
    });
  });
}

// A packed body cannot be told whole from cut, and the data files are plain text.
bool HasPlainBody(const QNetworkReply& Reply) {
  return ListsOnly(Reply, "Content-Encoding", {"identity"}) &&
         ListsOnly(Reply, "Transfer-Encoding", {"identity", "chunked"});
}

// With two lengths that differ, where the body ends is unknown.
bool HasOneContentLength(const QNetworkReply& Reply) {
  const QList<QByteArray> Lengths = HeaderEntries(Reply, "Content-Length");
  return std::all_of(Lengths.begin(), Lengths.end(),
                     [&Lengths](const QByteArray& Length) { return Length == Lengths.first(); });
}

} // namespace

bool THTTPThread::Get() {
  Stream.clear();
  const QUrl Url(ToQString(Host), QUrl::StrictMode);
  // Only plain http: anything else fails before a byte is sent.
  if (!Url.isValid() || Url.scheme() != QLatin1String("http") || Url.host().isEmpty())
    return false;

  // A manager of its own per download: no connection or cookie carries over.
  QNetworkAccessManager Manager;
  Manager.setProxy(QNetworkProxy::NoProxy);
  Manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  QNetworkRequest Request(Url);
  Request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  Request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(UserAgent));
  // Our own Accept-Encoding also stops Qt's unpacking, which passes a cut stream as whole.
  Request.setRawHeader("Accept-Encoding", "identity");
  Request.setTransferTimeout(std::max(1, IdleTimeoutMs)); // 0 would switch the limit off

  std::unique_ptr<QNetworkReply> Reply(Manager.get(Request));
  QNetworkReply* R = Reply.get();
  R->setReadBufferSize(ReplyBufferBytes); // the network waits for us, rather than piling up
  // A server that drips its answer, or sends no end, must not keep the waiting window for ever.
  QTimer::singleShot(std::max(1, TotalTimeoutMs), R, [R] { R->abort(); });
  bool TooLarge = false;
  auto TakeBody = [this, R, &TooLarge] {
    if (!ReadCapped(*R, Stream, MaxBodyBytes)) {
      TooLarge = true;
      R->abort();
    }
  };
  QEventLoop Loop;
  // A failing subscriber must not throw through Qt's event loop; reports never change the outcome.
  auto Report = [this, R](int Status) {
    try {
      ClientStatus(R, Status, std::string());
    } catch (...) {
    }
  };
  connect(R, &QNetworkReply::socketStartedConnecting, R, [Report] { Report(hsConnecting); });
  connect(R, &QNetworkReply::requestSent, R, [Report] { Report(hsConnected); });
  connect(R, &QNetworkReply::readyRead, R, TakeBody);
  connect(R, &QNetworkReply::finished, &Loop, &QEventLoop::quit);
  if (!R->isFinished())
    Loop.exec();
  while (R->isOpen() && R->bytesAvailable() > 0) // an aborted reply is closed
    TakeBody();
  Stream.squeeze();
  Report(hsDisconnected);

  // A redirect or not-modified reply comes without an error here: only 2xx counts.
  const int Code = R->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  return !TooLarge && R->error() == QNetworkReply::NoError && Code >= 200 && Code < 300 &&
         HasPlainBody(*R) && HasOneContentLength(*R);
}

// ---- TFTPThread ----

TFTPThread::TFTPThread(bool CreateSuspended) : TTPBaseThread(CreateSuspended) {}

TFTPThread::~TFTPThread() { WaitForBody(); }

void TFTPThread::Execute() {
  try {
    TFtpClient Client;
    Client.ConnectTimeoutMs = ConnectTimeoutMs;
    Client.ReplyTimeoutMs = ReplyTimeoutMs;
    Client.MaxDataBytes = MaxDataBytes;
    // A failing subscriber must not fail the step under way; reports never change the outcome.
    Client.OnStatus = [this](int Status, const std::string& Text) {
      try {
        ClientStatus(this, Status, Text);
      } catch (...) {
      }
    };
    Client.OnWork = [this](int64_t Count) {
      try {
        ClientWork(this, 0, Count);
      } catch (...) {
      }
    };
    ErrorMsg.clear();
    Success = true;
    bool Ok = false;
    try {
      Ok = RunSteps(Client);
    } catch (...) {
    }
    if (!Ok) {
      if (ErrorMsg.empty())
        ErrorMsg = "Unknown FTP Error";
      if (Client.Connected())
        Client.Disconnect();
      Success = false;
    }
  } catch (...) {
    if (ErrorMsg.empty())
      ErrorMsg = "Unknown FTP Error";
    Success = false;
  }
}

std::string TFTPThread::RefusedInputStep() const {
  // A line break would end a command early and smuggle the rest in as commands of its own.
  if (TFtpClient::HasLineBreak(UserName) || TFtpClient::HasLineBreak(Password))
    return "FTP connection could not be established";
  if (TFtpClient::HasLineBreak(Directory))
    return "Could not change to directory \r" + Directory + " on Dreambox";
  if (TFtpClient::HasLineBreak(FileName)) {
    if (Mode == 0)
      return "Could not delete old " + FileName;
    if (Mode == 1)
      return "Error transferring file " + FileName;
  }
  return std::string();
}

bool TFTPThread::RunSteps(TFtpClient& Client) {
  if (std::string Refused = RefusedInputStep(); !Refused.empty()) {
    ErrorMsg = Refused;
    return false;
  }

  ErrorMsg = "FTP connection could not be established";
  // A receiver that takes a byte now and then must not hold the window's close for hours.
  Client.RunDeadline = QDeadlineTimer(std::max(1, TotalTimeoutMs)); // never switched off
  if (!Client.Connect(Host, Port) || !Client.Login(UserName, Password))
    return false;

  ErrorMsg = "Could not change to directory \r" + Directory + " on Dreambox";
  if (!Client.ChangeDir(Directory))
    return false;

  switch (Mode) {
    case 0: {
      // The store's data port first: nothing is deleted unless the store can follow.
      ErrorMsg = "Error transferring file " + FileName;
      if (!Client.PrepareDataPort())
        return false;
      ErrorMsg = "Could not delete old " + FileName;
      const TFtpClient::TSizeAnswer Size = Client.Size(FileName);
      if (Size == TFtpClient::TSizeAnswer::NoAnswer)
        return false;
      if (Size == TFtpClient::TSizeAnswer::Present && !Client.Delete(FileName))
        return false;
      ErrorMsg = "Error transferring file " + FileName;
      if (!Client.Store(FileName, Stream))
        return false;
      break;
    }
    case 1:
      ErrorMsg = "Error transferring file " + FileName;
      if (!Client.Retrieve(FileName, Stream))
        return false;
      break;
    case 2: {
      ErrorMsg = "Error retreiving directory";
      QByteArray Listing;
      if (!Client.List(Listing))
        return false;
      Directory = ResolvePath(Listing);
      break;
    }
    default:
      break;
  }

  Client.Disconnect();
  return true;
}

std::string TFTPThread::ResolvePath(const QByteArray& Listing) const {
  std::string Path;
  QByteArray Normalised = Listing;
  Normalised.replace("\r\n", "\n").replace('\r', '\n');
  for (const QByteArray& Raw : Normalised.split('\n')) {
    TListEntry Entry;
    if (!ParseListLine(Raw.toStdString(), Entry) || Entry.Name != FileName)
      continue;
    Path = Entry.IsLink ? Entry.LinkTarget : Directory + "/" + FileName; // the last match wins
  }
  return Path;
}
