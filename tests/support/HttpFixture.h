#pragma once
// A small HTTP/1.1 server on 127.0.0.1 with a free port, run on its own thread, that answers
// from a table of replies per path and records every request.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <QByteArray>

struct THttpReply {
  int Status = 200;
  QByteArray Body;
  std::vector<std::pair<QByteArray, QByteArray>> Headers; // extra header lines
  bool NeverAnswer = false; // accept, read the request, send nothing
  int DripIntervalMs = 0;   // > 0: the answer goes out one byte per interval
  bool DripBodyOnly = false; // with DripIntervalMs: the head goes out at once
  bool EndlessBody = false;  // 200 without a length, then bytes until the client leaves
  bool CloseDelimited = false; // no Content-Length of ours: the body ends where we close
};

struct TRecordedRequest {
  QByteArray Method;
  QByteArray Path;
  std::map<QByteArray, QByteArray> Headers; // names in lower case
};

// Bodies as a server sends them with "Content-Encoding: gzip" or "deflate" (a zlib stream).
QByteArray GzipEncoded(const QByteArray& Plain);
QByteArray DeflateEncoded(const QByteArray& Plain);

class TLoopbackHttpServer {
public:
  TLoopbackHttpServer();
  ~TLoopbackHttpServer(); // stops the server and its thread
  uint16_t Port() const;
  std::string Url(const std::string& Path) const; // "http://127.0.0.1:<port>" + Path
  void SetReply(const std::string& Path, THttpReply Reply); // unknown paths get 404
  std::vector<TRecordedRequest> Requests() const;
  void ClearRequests();

private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};
