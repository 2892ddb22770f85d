#pragma once
// A scripted FTP server on 127.0.0.1 for the replies real servers rarely give: it answers each
// command from a table, records the commands, and runs active data connections (PORT).
// It lives on the thread that makes it and is served by that thread's event loop.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <QByteArray>

class QTcpServer;

struct TFakeFtpScript {
  static inline const std::string Never = "<never>"; // a reply that never comes
  std::string Greeting = "220 fake ready";
  int GreetingDripMs = 0; // > 0: the greeting goes out one byte this often
  // Reply per command verb ("USER", "SIZE"...); may hold several lines joined by "\r\n".
  // A data command answered with 1xx then moves its data and sends Replies[verb + " done"].
  std::map<std::string, std::string> Replies = {
      {"USER", "331 password please"}, {"PASS", "230 logged in"},
      {"TYPE", "200 type set"},        {"SYST", "215 UNIX Type: L8"},
      {"CWD", "250 directory changed"}, {"SIZE", "550 no such file"},
      {"DELE", "250 deleted"},         {"PORT", "200 port ok"},
      {"STOR", "150 opening"},         {"STOR done", "226 stored"},
      {"RETR", "150 opening"},         {"RETR done", "226 sent"},
      {"LIST", "150 listing"},         {"LIST done", "226 listed"},
  };
  std::map<std::string, int> DelayMs; // per verb: its reply comes this much later
  bool ConnectForData = true; // false: answer data commands but never connect
  // > 0: the data connection of STOR takes one read of StoreReadBytes this often, through a
  // receive buffer of that size, so a sender soon has to wait for it.
  int StoreReadEveryMs = 0;
  int StoreReadBytes = 4096;
  // A stranger first: before its own data connection the server connects from 127.0.0.2 and
  // sends StrangerData (RETR, LIST) or takes what arrives (STOR).
  bool StrangerFirst = false;
  QByteArray StrangerData = "stranger's bytes";
  bool EndlessData = false; // RETR and LIST send without end, as fast as the client takes it
  QByteArray ListData; // sent for LIST
  QByteArray RetrData; // sent for RETR
};

class TFakeFtpServer {
public:
  explicit TFakeFtpServer(TFakeFtpScript Script);
  ~TFakeFtpServer();
  uint16_t Port() const;
  int Connections() const;
  std::vector<std::string> Commands() const; // lines as received, without CR LF
  std::vector<std::string> Verbs() const;    // first word of each command
  QByteArray Stored() const;                 // data received for the last STOR
  int StrangerConnections() const;           // stranger's data connections that were made
  QByteArray StrangerReceived() const;       // what reached the stranger
  int StoreReceiveBuffer() const; // the system's receive buffer of the last slow STOR connection

private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};
