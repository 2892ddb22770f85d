/*
 * Runs a Python script as a child process and counts it as started once it has reported a port and
 * a test connection has succeeded. The script gets the home folder and the address as arguments
 * and answers with the port on a line of standard output. A port of 0 stands for a failed start,
 * with the reason kept in Error, and the constructor then stops whatever is still running.
 */
#include "tests/support/FtpFixture.h"

#include <algorithm>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

constexpr int StartLimitMs = 15000;

// Debian's interpreter: a python3 earlier on the PATH may not see Debian's pyftpdlib.
const char* const Interpreter = "/usr/bin/python3";

bool AcceptsConnections(const QHostAddress& Address, uint16_t Port, int LimitMs) {
  QTcpSocket Probe;
  Probe.connectToHost(Address, Port);
  const bool Connected = Probe.waitForConnected(LimitMs);
  Probe.abort();
  return Connected;
}

} // namespace

class TPyFtpServer::TImpl {
public:
  QTemporaryDir HomeDir;
  QHostAddress Address;
  QProcess Process;
  uint16_t Port = 0;
  std::string Error;

  void Start() {
    if (!HomeDir.isValid()) {
      Error = "no temporary folder";
      return;
    }
    // Keeps error output apart from the port line, and available for the message when no port
    // arrives.
    Process.setProcessChannelMode(QProcess::SeparateChannels);
    Process.start(Interpreter, {QStringLiteral(QUILLORN_SOURCE_DIR "/tests/support/ftp_server.py"),
                                HomeDir.path(), Address.toString()});
    if (!Process.waitForStarted(StartLimitMs)) {
      Error = "cannot start " + std::string(Interpreter) + ": " +
              Process.errorString().toStdString();
      return;
    }
    const QDeadlineTimer Deadline(StartLimitMs);
    // Ends with a full line, at the deadline or when the script exits early. The wait is at least
    // 1 ms, even if the time runs out between the two checks.
    while (!Process.canReadLine() && !Deadline.hasExpired() &&
           Process.state() == QProcess::Running)
      Process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, Deadline.remainingTime())));
    if (!Process.canReadLine()) {
      Error = "ftp server did not report its port: " +
              Process.readAllStandardError().toStdString();
      return;
    }
    bool Ok = false;
    const uint Value = Process.readLine().trimmed().toUInt(&Ok);
    // The range is checked before the cast, which would turn 70000 into 4464.
    if (!Ok || Value == 0 || Value > 65535) {
      Error = "ftp server reported no valid port";
      return;
    }
    Port = static_cast<uint16_t>(Value);
    if (!AcceptsConnections(Address, Port, StartLimitMs)) {
      Error = "ftp server does not accept connections";
      // Makes Running() false although the process may still be alive.
      Port = 0;
    }
  }

  void Stop() {
    if (Process.state() == QProcess::NotRunning)
      return;
    Process.closeWriteChannel(); // the script leaves when its stdin closes
    if (!Process.waitForFinished(2000)) {
      Process.kill();
      Process.waitForFinished(5000);
    }
  }
};

TPyFtpServer::TPyFtpServer(const std::string& Address) : FImpl(std::make_unique<TImpl>()) {
  // Start() passes the address to the script, so it has to be set first.
  FImpl->Address = QHostAddress(QString::fromStdString(Address));
  FImpl->Start();
  if (!Running())
    FImpl->Stop();
}

TPyFtpServer::~TPyFtpServer() { FImpl->Stop(); }

bool TPyFtpServer::Running() const {
  return FImpl->Port != 0 && FImpl->Process.state() == QProcess::Running;
}

std::string TPyFtpServer::StartError() const { return FImpl->Error; }

uint16_t TPyFtpServer::Port() const { return FImpl->Port; }

std::string TPyFtpServer::Home() const { return FImpl->HomeDir.path().toStdString(); }
