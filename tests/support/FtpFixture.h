#pragma once
// A real FTP server (Debian's pyftpdlib, run by /usr/bin/python3) on a loopback address
// (127.0.0.1 unless given) with a free port and a temporary home folder; started by the
// constructor, stopped by the destructor.
#include <cstdint>
#include <memory>
#include <string>

class TPyFtpServer {
public:
  // Users: "user"/"secret" with full rights, "reader"/"secret" read-only; both share Home().
  explicit TPyFtpServer(const std::string& Address = "127.0.0.1");
  ~TPyFtpServer();
  bool Running() const;        // false when the server could not be started
  std::string StartError() const;
  uint16_t Port() const;
  std::string Home() const;    // local folder that the server serves

private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};
