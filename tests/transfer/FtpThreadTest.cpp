// TFTPThread against a real FTP server (pyftpdlib) on 127.0.0.1.
#include <filesystem>
#include <fstream>
#include <memory>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>
#include "tests/support/FtpFixture.h"
#include "transfer/FTPUnit.h"

namespace fs = std::filesystem;

namespace {

// Remote name shared by the FTP tests; it also appears in the expected error texts, so renaming it
// changes both sides together.
const std::string Target = "satellites.xml";

// A file that can't be opened gives an empty array, the same as an empty file, so tests that care
// about absence check fs::exists instead. Binary mode keeps \r\n as it is on disk.
QByteArray ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(In), {}));
}

// Replaces an existing file. The stream closes on return, so the bytes are on disk before a
// transfer starts; the directory must already exist.
void WriteFile(const fs::path& Path, const QByteArray& Data) {
  std::ofstream Out(Path, std::ios::binary);
  Out.write(Data.constData(), Data.size());
}

// Every byte value, line ends of both kinds and more than one chunk of the data connection.
QByteArray SampleUpload() {
  QByteArray Data = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";
  // Appending char by char keeps the zero byte, where a string literal would end.
  for (int i = 0; i < 256; ++i)
    Data += static_cast<char>(i);
  // The size is tested before each append, so the data ends with a whole line at or just above
  // 204800 bytes.
  while (Data.size() < 200 * 1024)
    Data += "\t<transponder frequency=\"11836000\" symbol_rate=\"27500000\"/>\r\n";
  return Data;
}

// Returns a thread that has not started, so a test can still replace the password or fill Stream.
// Fields must be set before RunToEnd.
std::unique_ptr<TFTPThread> MakeThread(const std::string& Host, uint16_t Port,
                                       const std::string& User, uint8_t Mode,
                                       const std::string& Directory) {
  auto Thread = std::make_unique<TFTPThread>(true);
  Thread->Host = Host;
  Thread->Port = Port;
  Thread->UserName = User;
  Thread->Password = "secret";
  Thread->Directory = Directory;
  Thread->FileName = Target;
  Thread->Mode = Mode;
  Thread->ReplyTimeoutMs = 10000;
  return Thread;
}

// WaitFor runs the status callbacks on the calling window thread while it blocks. After it
// returns, the body has ended and the thread's fields can be read without a lock.
void RunToEnd(TFTPThread& Thread) {
  Thread.Resume();
  Thread.WaitFor();
}

// The test framework builds a new fixture for each test, so the server and the collected texts
// start fresh every time.
class FtpThread : public ::testing::Test {
protected:
  TPyFtpServer Server;
  std::vector<std::string> WorkTexts;
  std::vector<std::string> StatusTexts;

  // A fatal failure here keeps the test body from running against a server that did not start.
  void SetUp() override { ASSERT_TRUE(Server.Running()) << Server.StartError(); }

  fs::path Home() const { return fs::path(Server.Home()); }

  // The callback captures the fixture, so the returned thread must not outlive the test; the tests
  // hold it in a local variable.
  std::unique_ptr<TFTPThread> Make(const std::string& User, uint8_t Mode,
                                   const std::string& Directory = "/") {
    auto Thread = MakeThread("127.0.0.1", Server.Port(), User, Mode, Directory);
    // A report carries either a progress text or a status text. Sorting them into two lists lets a
    // test look at the first or last of one kind without the other in between.
    Thread->OnStatusChange = [this](TTPBaseThread* Sender) {
      if (!Sender->WorkText.empty())
        WorkTexts.push_back(Sender->WorkText);
      if (!Sender->StatusText.empty())
        StatusTexts.push_back(Sender->StatusText);
    };
    return Thread;
  }
};

// Mode 0 stores Stream under FileName in Directory.
TEST_F(FtpThread, ReplaceCreatesAnAbsentFileWithTheWholeBuffer) {
  const auto Thread = Make("user", 0);
  Thread->Stream = SampleUpload();
  RunToEnd(*Thread);
  EXPECT_TRUE(Thread->Success) << Thread->ErrorMsg;
  // The step's error text is still there after a success, so only Success tells the outcome.
  EXPECT_EQ(Thread->ErrorMsg, "Error transferring file " + Target);
  EXPECT_EQ(ReadFile(Home() / Target), Thread->Stream);
  ASSERT_FALSE(WorkTexts.empty());
  // The last progress report must equal the full buffer size, so a count that stops one chunk
  // early fails here.
  EXPECT_EQ(WorkTexts.back(), std::to_string(Thread->Stream.size()) + " Bytes transferred");
  EXPECT_EQ(StatusTexts.front(), "Connecting to 127.0.0.1");
  EXPECT_EQ(StatusTexts.back(), "Disconnected");
}

// Many data waits and a shared limit of the whole run: one that it meets lets it through whole.
TEST_F(FtpThread, LargeReplaceWithinTheRunLimitArrivesWhole) {
  const auto Thread = Make("user", 0);
  Thread->TotalTimeoutMs = 30000;
  const QByteArray Sample = SampleUpload();
  while (Thread->Stream.size() < 8 * 1024 * 1024)
    Thread->Stream += Sample;
  RunToEnd(*Thread);
  EXPECT_TRUE(Thread->Success) << Thread->ErrorMsg;
  EXPECT_EQ(ReadFile(Home() / Target), Thread->Stream);
  ASSERT_FALSE(StatusTexts.empty());
  EXPECT_EQ(StatusTexts.back(), "Disconnected");
}

TEST_F(FtpThread, ReplaceOverwritesAPresentFileAndNeverAppends) {
  // The old file has 307200 bytes and the new content 19. An append or a leftover tail would both
  // break the exact comparison below.
  WriteFile(Home() / Target, QByteArray(300 * 1024, 'o'));
  const auto Thread = Make("user", 0);
  Thread->Stream = "short new content\r\n";
  RunToEnd(*Thread);
  EXPECT_TRUE(Thread->Success) << Thread->ErrorMsg;
  EXPECT_EQ(ReadFile(Home() / Target), "short new content\r\n");
}

// Stream is left at its empty default. The old three bytes make sure that size 0 comes from a
// replacement and not from a skipped transfer.
TEST_F(FtpThread, ReplaceOfAnEmptyBufferLeavesAnEmptyFile) {
  WriteFile(Home() / Target, "old");
  const auto Thread = Make("user", 0);
  RunToEnd(*Thread);
  EXPECT_TRUE(Thread->Success) << Thread->ErrorMsg;
  EXPECT_TRUE(fs::exists(Home() / Target));
  EXPECT_EQ(fs::file_size(Home() / Target), 0u);
}

TEST_F(FtpThread, ReplaceInASubdirectory) {
  fs::create_directory(Home() / "etc");
  const auto Thread = Make("user", 0, "/etc");
  Thread->Stream = "in etc";
  RunToEnd(*Thread);
  EXPECT_TRUE(Thread->Success) << Thread->ErrorMsg;
  EXPECT_EQ(ReadFile(Home() / "etc" / Target), "in etc");
}

TEST_F(FtpThread, WrongPasswordFailsTheConnectionStep) {
  const auto Thread = Make("user", 0);
  // Overrides the password that MakeThread set, which works because the thread has not started
  // yet.
  Thread->Password = "wrong";
  Thread->Stream = "never sent";
  RunToEnd(*Thread);
  EXPECT_FALSE(Thread->Success);
  EXPECT_EQ(Thread->ErrorMsg, "FTP connection could not be established");
  EXPECT_FALSE(fs::exists(Home() / Target));
  // Status texts are meant for display, so none of them may contain the password.
  for (const std::string& Text : StatusTexts)
    EXPECT_EQ(Text.find("wrong"), std::string::npos);
}

// The \r before the directory is part of the expected message, and code that shows or compares the
// text has to reckon with it.
TEST_F(FtpThread, MissingDirectoryNamesItAfterACarriageReturn) {
  const auto Thread = Make("user", 0, "/no/such/dir");
  Thread->Stream = "x";
  RunToEnd(*Thread);
  EXPECT_FALSE(Thread->Success);
  EXPECT_EQ(Thread->ErrorMsg, "Could not change to directory \r/no/such/dir on Dreambox");
}

// With an old file present, the delete comes before the store. A refused delete must end the run
// there, with the old content whole.
TEST_F(FtpThread, ReadOnlyUserCannotDeleteThePresentFile) {
  WriteFile(Home() / Target, "protected");
  const auto Thread = Make("reader", 0);
  Thread->Stream = "replacement";
  RunToEnd(*Thread);
  EXPECT_FALSE(Thread->Success);
  EXPECT_EQ(Thread->ErrorMsg, "Could not delete old " + Target);
  EXPECT_EQ(ReadFile(Home() / Target), "protected");
}

// With no old file, the same user gets past the delete step and fails at the store, so the error
// text differs from the test above.
TEST_F(FtpThread, ReadOnlyUserCannotStoreAnAbsentFile) {
  const auto Thread = Make("reader", 0);
  Thread->Stream = "replacement";
  RunToEnd(*Thread);
  EXPECT_FALSE(Thread->Success);
  EXPECT_EQ(Thread->ErrorMsg, "Error transferring file " + Target);
  EXPECT_FALSE(fs::exists(Home() / Target));
}

TEST_F(FtpThread, FetchFillsTheBufferFromItsFirstByte) {
  const QByteArray Content = SampleUpload();
  WriteFile(Home() / Target, Content);
  const auto Thread = Make("reader", 1);
  // Bytes left in Stream must be replaced; a fetch that appended to them would fail the comparison
  // with Content.
  Thread->Stream = "stale bytes before the fetch";
  RunToEnd(*Thread);
  EXPECT_TRUE(Thread->Success) << Thread->ErrorMsg;
  EXPECT_EQ(Thread->ErrorMsg, "Error transferring file " + Target);
  EXPECT_EQ(Thread->Stream, Content);
  ASSERT_FALSE(WorkTexts.empty());
  EXPECT_EQ(WorkTexts.back(), std::to_string(Content.size()) + " Bytes transferred");
}

TEST_F(FtpThread, FetchOfAMissingFileFails) {
  const auto Thread = Make("reader", 1);
  RunToEnd(*Thread);
  EXPECT_FALSE(Thread->Success);
  EXPECT_EQ(Thread->ErrorMsg, "Error transferring file " + Target);
}

// Mode 2 uses Directory as input and output: the directory to search goes in, and the path found
// comes out. For a link this is the text stored in the link.
TEST_F(FtpThread, ResolveFollowsASymbolicLink) {
  fs::create_directory(Home() / "var");
  WriteFile(Home() / "var" / "real.xml", "x");
  fs::create_symlink("/var/etc/real.xml", Home() / Target);
  const auto Thread = Make("reader", 2);
  RunToEnd(*Thread);
  EXPECT_TRUE(Thread->Success) << Thread->ErrorMsg;
  EXPECT_EQ(Thread->ErrorMsg, "Error retreiving directory");
  EXPECT_EQ(Thread->Directory, "/var/etc/real.xml");
}

TEST_F(FtpThread, ResolveOfAPlainFileGivesTheDirectoryAndName) {
  fs::create_directory(Home() / "etc");
  WriteFile(Home() / "etc" / Target, "x");
  // A second name that differs only in its first letter checks that the match respects case.
  WriteFile(Home() / "etc" / "Satellites.xml", "other case");
  const auto Thread = Make("reader", 2, "/etc");
  RunToEnd(*Thread);
  EXPECT_TRUE(Thread->Success) << Thread->ErrorMsg;
  EXPECT_EQ(Thread->Directory, "/etc/" + Target);
}

// Finding no match counts as a success, so a caller must test Directory for being empty and can't
// rely on Success.
TEST_F(FtpThread, ResolveWithoutAMatchEmptiesTheDirectory) {
  WriteFile(Home() / "other.xml", "x");
  const auto Thread = Make("reader", 2);
  RunToEnd(*Thread);
  EXPECT_TRUE(Thread->Success) << Thread->ErrorMsg;
  EXPECT_EQ(Thread->Directory, "");
}

TEST_F(FtpThread, OtherModesOnlyLogInAndChangeDirectory) {
  WriteFile(Home() / Target, "untouched");
  const auto Thread = Make("user", 7, "/");
  Thread->Stream = "not sent";
  RunToEnd(*Thread);
  EXPECT_TRUE(Thread->Success) << Thread->ErrorMsg;
  // The text of the directory change is the last one set, which shows that no transfer step began
  // for mode 7.
  EXPECT_EQ(Thread->ErrorMsg, "Could not change to directory \r/ on Dreambox");
  EXPECT_EQ(ReadFile(Home() / Target), "untouched");
}

// Port 0 lets the system pick a free port, and the listener closes when Probe goes out of scope.
bool IPv6LoopbackWorks() {
  QTcpServer Probe;
  return Probe.listen(QHostAddress::LocalHostIPv6, 0);
}

// PORT can announce only an IPv4 data address: a server reached over IPv6 must not see the
// old file deleted before a store that could never follow.
TEST(FtpThreadIPv6, ReplaceOfAServerOnlyOnIPv6FailsAtConnectAndKeepsTheOldFile) {
  // Without an IPv6 loopback the test is skipped, since its server could not listen.
  if (!IPv6LoopbackWorks())
    GTEST_SKIP() << "no IPv6 loopback (::1) on this machine";
  TPyFtpServer Server("::1");
  ASSERT_TRUE(Server.Running()) << Server.StartError();
  const QByteArray Old = SampleUpload();
  WriteFile(fs::path(Server.Home()) / Target, Old);
  const auto Thread = MakeThread("::1", Server.Port(), "user", 0, "/");
  Thread->Stream = "new content";
  RunToEnd(*Thread);
  EXPECT_FALSE(Thread->Success);
  // The connection text, and not a delete or transfer text, shows that the run stopped before it
  // touched the file.
  EXPECT_EQ(Thread->ErrorMsg, "FTP connection could not be established");
  EXPECT_EQ(ReadFile(fs::path(Server.Home()) / Target), Old);
}

TEST(FtpThreadNoServer, NoServerOnThePortFailsAtOnce) {
  uint16_t Port = 0;
  {
    // The inner block closes the listener before the thread connects, which leaves a port number
    // with nothing listening on it.
    QTcpServer Probe;
    ASSERT_TRUE(Probe.listen(QHostAddress::LocalHost, 0));
    Port = Probe.serverPort();
  }
  TFTPThread Thread(true);
  Thread.Host = "127.0.0.1";
  Thread.Port = Port;
  Thread.UserName = "user";
  Thread.Password = "secret";
  QElapsedTimer Clock;
  Clock.start();
  Thread.Resume();
  Thread.WaitFor();
  EXPECT_FALSE(Thread.Success);
  EXPECT_EQ(Thread.ErrorMsg, "FTP connection could not be established");
  // A refused connection must be reported right away; waiting out a reply timeout would exceed
  // this bound.
  EXPECT_LT(Clock.elapsed(), 500);
}

} // namespace
