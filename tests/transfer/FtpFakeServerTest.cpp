// TFTPThread against a scripted FTP server: the replies real servers rarely give.
#include <memory>
#include <stdexcept>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include "tests/support/ProcessMemory.h"
#include "tests/transfer/FakeFtpServer.h"
#include "transfer/FTPUnit.h"
#include "transfer/FtpClient.h"

namespace {

using TVerbs = std::vector<std::string>;

// The commands of a full login in the order they are sent; tests append what should follow.
const TVerbs LoginVerbs = {"USER", "PASS", "TYPE", "SYST", "CWD"};

// Verbs is taken by value, so LoginVerbs itself stays unchanged.
TVerbs Then(TVerbs Verbs, const TVerbs& More) {
  Verbs.insert(Verbs.end(), More.begin(), More.end());
  return Verbs;
}

// What a test checks after a run, copied out of the thread object because that object is gone once
// RunAgainst or UploadWithin returns.
struct TRun {
  bool Success = false;
  std::string ErrorMsg;
  std::string Directory;
  QByteArray Stream;
  std::vector<std::string> StatusTexts;
  qint64 ElapsedMs = 0;
};

// An upload of Upload as satellites.xml into /var/etc of the fake server, logged in as root.
void SetUpUpload(TFTPThread& Thread, const TFakeFtpServer& Server, const QByteArray& Upload = "payload\r\n",
                 int ReplyTimeoutMs = 5000) {
  Thread.Host = "127.0.0.1";
  Thread.Port = Server.Port();
  Thread.UserName = "root";
  // A word that occurs nowhere in the other inputs, so finding it in a status text would mean that
  // the password was shown.
  Thread.Password = "dreambox";
  Thread.Directory = "/var/etc";
  Thread.FileName = "satellites.xml";
  Thread.Stream = Upload;
  Thread.ReplyTimeoutMs = ReplyTimeoutMs;
}

TRun RunToEnd(TFTPThread& Thread) {
  TRun Run;
  // Set before Resume so that the first reports are caught too; empty status texts are left out.
  Thread.OnStatusChange = [&Run](TTPBaseThread* Sender) {
    if (!Sender->StatusText.empty())
      Run.StatusTexts.push_back(Sender->StatusText);
  };
  QElapsedTimer Clock;
  Clock.start();
  Thread.Resume();
  // The fake server has no thread of its own: it can answer only while this wait lets the events
  // of the test's thread run.
  Thread.WaitFor();
  Run.ElapsedMs = Clock.elapsed();
  // Read after the wait, when the thread has finished with its fields.
  Run.Success = Thread.Success;
  Run.ErrorMsg = Thread.ErrorMsg;
  Run.Directory = Thread.Directory;
  Run.Stream = Thread.Stream;
  return Run;
}

// Mode picks what follows the login: 0 replaces the file on the server, 1 fetches it, 2 looks it
// up in a listing, and 9 stops after the change of directory.
TRun RunAgainst(TFakeFtpServer& Server, uint8_t Mode, const QByteArray& Upload = "payload\r\n",
                int ReplyTimeoutMs = 5000) {
  TFTPThread Thread(true);
  SetUpUpload(Thread, Server, Upload, ReplyTimeoutMs);
  Thread.Mode = Mode;
  return RunToEnd(Thread);
}

// An upload whose every single wait stays within the thread's own reply limit, so that only
// the limit of the whole run can end it early.
TRun UploadWithin(TFakeFtpServer& Server, int TotalTimeoutMs, const QByteArray& Upload) {
  TFTPThread Thread(true);
  // Hands the thread its own preset reply limit back, in place of the 5000 ms that SetUpUpload
  // would otherwise set.
  SetUpUpload(Thread, Server, Upload, Thread.ReplyTimeoutMs);
  Thread.TotalTimeoutMs = TotalTimeoutMs;
  return RunToEnd(Thread);
}

// Changes only the replies named; the others keep the values of the default table.
TFakeFtpScript With(std::initializer_list<std::pair<const std::string, std::string>> Changes) {
  TFakeFtpScript Script;
  for (const auto& [Verb, Reply] : Changes)
    Script.Replies[Verb] = Reply;
  return Script;
}

TEST(FtpFake, ExchangeOfAReplaceFollowsTheTable) {
  TFakeFtpServer Server(TFakeFtpScript{});
  const TRun Run = RunAgainst(Server, 0);
  EXPECT_TRUE(Run.Success) << Run.ErrorMsg;
  // The message is expected although the run succeeded: ErrorMsg names the last step begun, and
  // only Success tells whether it failed.
  EXPECT_EQ(Run.ErrorMsg, "Error transferring file satellites.xml");
  EXPECT_EQ(Server.Stored(), "payload\r\n");
  const auto Commands = Server.Commands();
  // Stops the test here on a wrong count, since the lines below index up to 7.
  ASSERT_EQ(Commands.size(), 8u);
  EXPECT_EQ(Commands[0], "USER root");
  EXPECT_EQ(Commands[1], "PASS dreambox");
  EXPECT_EQ(Commands[2], "TYPE I");
  EXPECT_EQ(Commands[3], "SYST");
  EXPECT_EQ(Commands[4], "CWD /var/etc");
  EXPECT_EQ(Commands[5], "SIZE satellites.xml");
  // rfind with position 0 asks whether the line begins with this text; the last two numbers are
  // the port, which differs from run to run.
  EXPECT_EQ(Commands[6].rfind("PORT 127,0,0,1,", 0), 0u) << Commands[6];
  EXPECT_EQ(Commands[7], "STOR satellites.xml");
  for (const std::string& Text : Run.StatusTexts)
    EXPECT_EQ(Text.find("dreambox"), std::string::npos) << Text;
}

TEST(FtpFake, EmptyUserNameAndPasswordStillCarryTheirBlank) {
  TFakeFtpServer Server(TFakeFtpScript{});
  TFTPThread Thread(true);
  SetUpUpload(Thread, Server);
  // Cleared after SetUpUpload, which would otherwise fill them in again.
  Thread.UserName.clear();
  Thread.Password.clear();
  Thread.Resume();
  Thread.WaitFor();
  EXPECT_TRUE(Thread.Success) << Thread.ErrorMsg;
  const auto Commands = Server.Commands();
  ASSERT_GE(Commands.size(), 4u);
  // The blank after the verb must be sent even with nothing behind it.
  EXPECT_EQ(Commands[0], "USER ");
  EXPECT_EQ(Commands[1], "PASS ");
  EXPECT_EQ(Commands[3], "SYST");
}

TEST(FtpFake, SubscriberThatThrowsLeavesTheOutcome) {
  TFakeFtpServer Server(TFakeFtpScript{});
  TFTPThread Thread(true);
  SetUpUpload(Thread, Server);
  int Reports = 0;
  // Throws on each report. The upload must still be stored whole and end with the same Success and
  // ErrorMsg as without a failing subscriber.
  Thread.OnStatusChange = [&Reports](TTPBaseThread*) {
    ++Reports;
    throw std::runtime_error("subscriber failed");
  };
  Thread.Resume();
  Thread.WaitFor();
  EXPECT_GT(Reports, 1); // every report reached it, not only the first
  EXPECT_TRUE(Thread.Success) << Thread.ErrorMsg;
  EXPECT_EQ(Thread.ErrorMsg, "Error transferring file satellites.xml");
  EXPECT_EQ(Server.Stored(), "payload\r\n");
}

// One answer to SIZE and one to DELE, with the outcome and the commands they should lead to.
struct TSizeCase {
  const char* Name;
  std::string SizeReply;
  std::string DeleReply;
  bool Success;
  std::string ErrorMsg;
  // Verbs expected after those of the login; a step that fails is the last one listed.
  TVerbs AfterLogin;
};

class FtpSizeAndDelete : public ::testing::TestWithParam<TSizeCase> {};

TEST_P(FtpSizeAndDelete, DecideWhetherDeleAndStorAreSent) {
  const TSizeCase& Case = GetParam();
  TFakeFtpServer Server(With({{"SIZE", Case.SizeReply}, {"DELE", Case.DeleReply}}));
  const TRun Run = RunAgainst(Server, 0);
  EXPECT_EQ(Run.Success, Case.Success);
  EXPECT_EQ(Run.ErrorMsg, Case.ErrorMsg);
  EXPECT_EQ(Server.Verbs(), Then(LoginVerbs, Case.AfterLogin));
}

// Expected after a good transfer as well as after a failed one, so cases using it must check
// Success too.
const std::string Transferring = "Error transferring file satellites.xml";
const std::string DeleteFailed = "Could not delete old satellites.xml";

// A 213 reply means the file exists, even with size 0, and DELE is sent first; 500, 502 and 550 go
// straight to PORT, so the DELE reply of those rows is not used. A refused DELE ends the run
// before PORT, leaving the old file without a replacement upload. The last row checks that a reply
// of several lines is read to its end, "213 12", before the next command goes out.
INSTANTIATE_TEST_SUITE_P(
    Replies, FtpSizeAndDelete,
    ::testing::Values(
        TSizeCase{"Unknown500", "500 unknown command", "250 ok", true, Transferring,
                  {"SIZE", "PORT", "STOR"}},
        TSizeCase{"NotImplemented502", "502 not implemented", "250 ok", true, Transferring,
                  {"SIZE", "PORT", "STOR"}},
        TSizeCase{"Absent550", "550 no such file", "250 ok", true, Transferring,
                  {"SIZE", "PORT", "STOR"}},
        TSizeCase{"PresentEmpty", "213 0", "250 deleted", true, Transferring,
                  {"SIZE", "DELE", "PORT", "STOR"}},
        TSizeCase{"PresentDeleteRefused", "213 4711", "550 write protected", false, DeleteFailed,
                  {"SIZE", "DELE"}},
        TSizeCase{"MultiLineSize", "213-size follows\r\n213 12", "250 ok", true, Transferring,
                  {"SIZE", "DELE", "PORT", "STOR"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TLoginCase {
  const char* Name;
  TFakeFtpScript Script;
  bool Success;
  TVerbs Verbs; // sent before the sequence ended
};

class FtpLogin : public ::testing::TestWithParam<TLoginCase> {};

TEST_P(FtpLogin, AcceptsOnlyTheRepliesOfTheTable) {
  const TLoginCase& Case = GetParam();
  TFakeFtpServer Server(Case.Script);
  const TRun Run = RunAgainst(Server, 9); // no transfer: log in and change directory only
  EXPECT_EQ(Run.Success, Case.Success);
  // After a good login the last step begun is the change of directory, so its message remains even
  // though it succeeded.
  EXPECT_EQ(Run.ErrorMsg, Case.Success ? "Could not change to directory \r/var/etc on Dreambox"
                                       : "FTP connection could not be established");
  EXPECT_EQ(Server.Verbs(), Case.Verbs);
}

TFakeFtpScript Greeting(const std::string& Text) {
  TFakeFtpScript Script;
  Script.Greeting = Text;
  return Script;
}

// 100 lines of 20 KiB: each line and the line count are within bounds, the whole is not.
std::string OversizedGreeting() {
  // Each line is 4 + 20,480 + 2 bytes, so 100 of them make 2,048,600 bytes before the closing "220
  // ready".
  std::string Text;
  for (int K = 0; K < 100; ++K)
    Text += "220-" + std::string(20 * 1024, 'x') + "\r\n";
  return Text + "220 ready";
}

// USER answered with 230 needs no PASS. SYST may be answered with 200 or 500 as well as 215, but
// 502 ends the login. In the case with inner codes, the line " 331 indented is no end" starts with
// a blank and must not close the reply; if it did, "331 now" would be taken for the answer to
// PASS. Refused greetings expect an empty list, as no command may follow them.
INSTANTIATE_TEST_SUITE_P(
    Replies, FtpLogin,
    ::testing::Values(
        TLoginCase{"Plain", TFakeFtpScript{}, true, LoginVerbs},
        TLoginCase{"UserLoggedInSkipsPass", With({{"USER", "230 welcome"}}), true,
                   {"USER", "TYPE", "SYST", "CWD"}},
        TLoginCase{"MultiLineGreeting", Greeting("220-Welcome\r\n220-to the box\r\n220 ready"),
                   true, LoginVerbs},
        TLoginCase{"MultiLineWithInnerCodes",
                   With({{"USER", "331-first\r\n 331 indented is no end\r\n331 now"}}), true,
                   LoginVerbs},
        TLoginCase{"SystUnknown500", With({{"SYST", "500 what"}}), true, LoginVerbs},
        TLoginCase{"SystAnswered200", With({{"SYST", "200 UNIX"}}), true, LoginVerbs},
        TLoginCase{"GreetingRefused", Greeting("421 too many users"), false, {}},
        TLoginCase{"GreetingNoCode", Greeting("hello there"), false, {}},
        TLoginCase{"GreetingPastTheReplyCap", Greeting(OversizedGreeting()), false, {}},
        TLoginCase{"UserRefused", With({{"USER", "530 no"}}), false, {"USER"}},
        TLoginCase{"PasswordRefused", With({{"PASS", "530 Login incorrect"}}), false,
                   {"USER", "PASS"}},
        TLoginCase{"TypeRefused", With({{"TYPE", "504 no binary"}}), false,
                   {"USER", "PASS", "TYPE"}},
        TLoginCase{"SystRefused502", With({{"SYST", "502 not here"}}), false,
                   {"USER", "PASS", "TYPE", "SYST"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The step at which the server falls silent and the message that should name it.
struct TSilentCase {
  const char* Name;
  std::string Verb; // "" for the greeting
  std::string ErrorMsg;
};

class FtpSilentServer : public ::testing::TestWithParam<TSilentCase> {};

TEST_P(FtpSilentServer, FailsTheStepUnderWayAfterTheReplyLimit) {
  const TSilentCase& Case = GetParam();
  TFakeFtpScript Script;
  // Verb is a key of the reply table except in two cases: empty stands for the greeting, and "no
  // data connection" lets STOR be answered with 150 without a connection following.
  if (Case.Verb.empty())
    Script.Greeting = TFakeFtpScript::Never;
  else if (Case.Verb == "no data connection")
    Script.ConnectForData = false;
  else
    Script.Replies[Case.Verb] = TFakeFtpScript::Never;
  TFakeFtpServer Server(Script);
  const TRun Run = RunAgainst(Server, 0, "payload", 300);
  EXPECT_FALSE(Run.Success);
  EXPECT_EQ(Run.ErrorMsg, Case.ErrorMsg);
  // The reply limit is 300 ms. The lower bound leaves 50 ms for timers that fire early, and the
  // upper one stays below the usual 5000 ms, so a limit that was ignored would show.
  EXPECT_GE(Run.ElapsedMs, 250);
  EXPECT_LT(Run.ElapsedMs, 3000);
}

// Silence after SIZE counts as a failure of the delete step, unlike a 550, which lets the upload
// go on. From PORT onward the four cases share the transfer message.
INSTANTIATE_TEST_SUITE_P(
    Steps, FtpSilentServer,
    ::testing::Values(TSilentCase{"Greeting", "", "FTP connection could not be established"},
                      TSilentCase{"Pass", "PASS", "FTP connection could not be established"},
                      TSilentCase{"Cwd", "CWD", "Could not change to directory \r/var/etc on Dreambox"},
                      TSilentCase{"Size", "SIZE", DeleteFailed},
                      TSilentCase{"Port", "PORT", Transferring},
                      TSilentCase{"Stor", "STOR", Transferring},
                      TSilentCase{"StorDone", "STOR done", Transferring},
                      TSilentCase{"NoDataConnection", "no data connection", Transferring}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The last pair answers STOR with 226 at once. That is a success code, but without a 1xx before it
// no data was moved, so it must count as a failure.
TEST(FtpFake, StoreRefusedOrFinalReplyRefusedFailsTheTransfer) {
  for (const auto& [Verb, Reply] : std::vector<std::pair<std::string, std::string>>{
           {"STOR", "553 not allowed"}, {"STOR done", "451 disk full"}, {"PORT", "500 no"},
           {"STOR", "226 done without data"}}) {
    // A new server for each pair, so that no changed reply or logged command carries over to the
    // next.
    TFakeFtpServer Server(With({{Verb, Reply}}));
    const TRun Run = RunAgainst(Server, 0);
    EXPECT_FALSE(Run.Success) << Verb << " " << Reply;
    EXPECT_EQ(Run.ErrorMsg, Transferring) << Verb << " " << Reply;
  }
}

// The server takes a little of the data connection now and then: the sender waits for it.
TFakeFtpScript SlowReader() {
  TFakeFtpScript Script;
  // At the preset 4096 bytes per read this takes in about 40 KiB a second.
  Script.StoreReadEveryMs = 100;
  return Script;
}

TFakeFtpScript DrippingGreeting() {
  TFakeFtpScript Script;
  Script.Greeting = "220 " + std::string(100, 'w'); // ten seconds at one byte a tick
  // With "220 " and the line break the greeting has 106 bytes and so needs 10.6 seconds, far past
  // the run limit it is used with.
  Script.GreetingDripMs = 100;
  return Script;
}

TFakeFtpScript LateCwdAndSize() {
  TFakeFtpScript Script;
  Script.DelayMs = {{"CWD", 1000}, {"SIZE", 1000}};
  return Script;
}

TEST(FtpFake, SlowReaderCannotKeepALargeUploadPastTheRunLimit) {
  TFakeFtpServer Server(SlowReader());
  // 8 MiB would need 2,048 reads of 4096 bytes, over 200 seconds, so the limit of 1500 ms must cut
  // in during the transfer.
  const QByteArray Upload(8 * 1024 * 1024, 'u');
  const TRun Run = UploadWithin(Server, 1500, Upload);
  EXPECT_FALSE(Run.Success);
  EXPECT_EQ(Run.ErrorMsg, Transferring);
  // Nine tenths of the run limit: an earlier end would mean that something other than the limit
  // stopped the upload.
  EXPECT_GE(Run.ElapsedMs, 1350);
  EXPECT_LT(Run.ElapsedMs, 5000);
  // Only a small receive buffer makes the sender wait: the system's own would take it all.
  EXPECT_GT(Server.StoreReceiveBuffer(), 0);
  EXPECT_LE(Server.StoreReceiveBuffer(), 64 * 1024);
  // Shows that the run was cut short in the middle of the data; in 1.5 seconds the timer allows
  // for about 15 reads, or 60 KiB.
  EXPECT_LT(Server.Stored().size(), Upload.size() / 2);
  EXPECT_EQ(Server.Verbs(), Then(LoginVerbs, {"SIZE", "PORT", "STOR"}));
  ASSERT_FALSE(Run.StatusTexts.empty());
  // The connection must be closed in order even when the limit ends the run.
  EXPECT_EQ(Run.StatusTexts.back(), "Disconnected");
}

// A server that is slow in a certain way, the limit for the whole run and the step it should
// interrupt.
struct TRunLimitCase {
  const char* Name;
  TFakeFtpScript Script;
  int TotalTimeoutMs;
  std::string ErrorMsg;
  TVerbs Verbs; // sent before the run ended
};

class FtpRunLimit : public ::testing::TestWithParam<TRunLimitCase> {};

// Each wait is well within the reply limit; together they pass the limit of the whole run.
TEST_P(FtpRunLimit, FailsTheStepUnderWayAndCloses) {
  const TRunLimitCase& Case = GetParam();
  TFakeFtpServer Server(Case.Script);
  const TRun Run = UploadWithin(Server, Case.TotalTimeoutMs, "payload\r\n");
  EXPECT_FALSE(Run.Success);
  EXPECT_EQ(Run.ErrorMsg, Case.ErrorMsg);
  EXPECT_EQ(Server.Verbs(), Case.Verbs);
  // None of the cases gets as far as STOR.
  EXPECT_EQ(Server.Stored(), QByteArray());
  // Nine tenths of the limit, so 900, 450 and 1440 ms for the three cases.
  EXPECT_GE(Run.ElapsedMs, Case.TotalTimeoutMs * 9 / 10);
  EXPECT_LT(Run.ElapsedMs, 5000);
  ASSERT_FALSE(Run.StatusTexts.empty());
  EXPECT_EQ(Run.StatusTexts.back(), "Disconnected");
}

// CWD and SIZE are each answered after 1000 ms. A limit of 500 ms therefore falls into the wait
// for CWD. With 1600 ms CWD is answered at about 1000 and SIZE would be at about 2000, so the
// limit falls into the wait for SIZE. The interrupted verb is still in the expected list because
// the server logs a command when it arrives, not when it answers.
INSTANTIATE_TEST_SUITE_P(
    Steps, FtpRunLimit,
    ::testing::Values(
        TRunLimitCase{"DrippingGreeting", DrippingGreeting(), 1000,
                      "FTP connection could not be established", {}},
        TRunLimitCase{"LateCwd", LateCwdAndSize(), 500,
                      "Could not change to directory \r/var/etc on Dreambox", LoginVerbs},
        TRunLimitCase{"LateSizeAfterLateCwd", LateCwdAndSize(), 1600, DeleteFailed,
                      Then(LoginVerbs, {"SIZE"})}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TWithinLimitCase {
  const char* Name;
  TFakeFtpScript Script;
  QByteArray Upload;
};

// The counterpart of the run limit tests: the same slow servers, with a limit that leaves them
// enough time.
class FtpWithinRunLimit : public ::testing::TestWithParam<TWithinLimitCase> {};

TEST_P(FtpWithinRunLimit, SlowServerStillGetsTheWholeUpload) {
  const TWithinLimitCase& Case = GetParam();
  TFakeFtpServer Server(Case.Script);
  // Ten seconds are ample: the late replies add up to 2 seconds, and 16 KiB read slowly take four
  // reads of 4096 bytes, some 400 ms.
  const TRun Run = UploadWithin(Server, 10000, Case.Upload);
  EXPECT_TRUE(Run.Success) << Run.ErrorMsg;
  EXPECT_EQ(Run.ErrorMsg, Transferring);
  EXPECT_EQ(Server.Stored(), Case.Upload);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FtpWithinRunLimit,
    ::testing::Values(TWithinLimitCase{"LateCwdAndSize", LateCwdAndSize(), "payload\r\n"},
                      TWithinLimitCase{"SlowReader", SlowReader(), QByteArray(16 * 1024, 's')}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A plain file, so mode 2 should give the directory joined with its name,
// "/var/etc/satellites.xml".
const QByteArray OneEntryListing = "-rw-r--r-- 1 root root 9 Jan 1 12:00 satellites.xml\r\n";

struct TStrangerCase {
  const char* Name;
  uint8_t Mode;
};

class FtpDataPeer : public ::testing::TestWithParam<TStrangerCase> {};

// The stranger reaches the data port before the server does. The client must turn it away and go
// on waiting, so that the transfer still succeeds with the server's own data.
TEST_P(FtpDataPeer, OnlyTheServerMayConnectTheDataPort) {
  TFakeFtpScript Script;
  Script.StrangerFirst = true;
  Script.RetrData = "the server's file";
  Script.ListData = OneEntryListing;
  TFakeFtpServer Server(Script);
  const TRun Run = RunAgainst(Server, GetParam().Mode);
  EXPECT_TRUE(Run.Success) << Run.ErrorMsg;
  // Without this check the test would pass for nothing on a system where the stranger never got
  // through from 127.0.0.2.
  EXPECT_EQ(Server.StrangerConnections(), 1) << "the stranger did not connect from 127.0.0.2";
  // Matters for the upload above all: not a byte of the file may go to the stranger.
  EXPECT_EQ(Server.StrangerReceived(), QByteArray());
  // Each mode leaves its result elsewhere: the upload in the server's Stored, the fetched file in
  // Stream, the looked-up path in Directory. Bytes taken from the stranger would change any of the
  // three.
  switch (GetParam().Mode) {
    case 0: EXPECT_EQ(Server.Stored(), "payload\r\n"); break;
    case 1: EXPECT_EQ(Run.Stream, Script.RetrData); break;
    default: EXPECT_EQ(Run.Directory, "/var/etc/satellites.xml"); break;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpDataPeer,
                         ::testing::Values(TStrangerCase{"Store", 0}, TStrangerCase{"Fetch", 1},
                                           TStrangerCase{"List", 2}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TEndlessCase {
  const char* Name;
  uint8_t Mode;
  std::string ErrorMsg;
};

class FtpEndlessData : public ::testing::TestWithParam<TEndlessCase> {};

TEST_P(FtpEndlessData, FailsAtTheCapWithBoundedMemory) {
  TFakeFtpScript Script;
  Script.EndlessData = true;
  TFakeFtpServer Server(Script);
  // Keeps the peak of earlier tests out of the measurement. Where the reset is not allowed, the
  // peak counts from the start of the process, which only makes the bound below harder to meet.
  ResetPeakResidentMemory();
  const TRun Run = RunAgainst(Server, GetParam().Mode);
  EXPECT_FALSE(Run.Success);
  EXPECT_EQ(Run.ErrorMsg, GetParam().ErrorMsg);
  // The thread object is made only to read its preset cap. One byte more is allowed, enough to
  // notice that the cap was passed.
  EXPECT_LE(Run.Stream.size(), TFTPThread(true).MaxDataBytes + 1);
  const int64_t Peak = PeakResidentMemory();
  // Also fails when the peak cannot be read, which gives -1; otherwise the upper bound would hold
  // without any measurement.
  ASSERT_GT(Peak, 0);
  if (PeakMemoryIsMeaningful) {
    // The fake server runs in this same process, so its memory is part of the figure.
    EXPECT_LT(Peak, 100 * 1024 * 1024);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FtpEndlessData,
    ::testing::Values(TEndlessCase{"Fetch", 1, "Error transferring file satellites.xml"},
                      TEndlessCase{"List", 2, "Error retreiving directory"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(FtpFake, ResolveTakesTheLastMatchingEntry) {
  TFakeFtpScript Script;
  // Two entries match, and the later one, a link, wins with its target as the result. The two
  // lines after it must not match: "satellites.xml.bak" only begins with the name, and
  // "Satellites.xml" differs in case.
  Script.ListData =
      "total 3\r\n"
      "-rw-r--r--    1 root     root         1200 Jan  1 12:00 satellites.xml\r\n"
      "lrwxrwxrwx    1 root     root           24 Feb 12  2021 satellites.xml -> /etc/tuxbox/satellites.xml\r\n"
      "-rw-r--r--    1 root     root          100 Mar  3 09:15 satellites.xml.bak\r\n"
      "-rw-r--r--    1 root     root          100 Mar  3 09:15 Satellites.xml\r\n";
  TFakeFtpServer Server(Script);
  const TRun Run = RunAgainst(Server, 2);
  EXPECT_TRUE(Run.Success) << Run.ErrorMsg;
  // Here too the message of the last step stays after a success.
  EXPECT_EQ(Run.ErrorMsg, "Error retreiving directory");
  EXPECT_EQ(Run.Directory, "/etc/tuxbox/satellites.xml");
  EXPECT_EQ(Server.Verbs(), Then(LoginVerbs, {"PORT", "LIST"}));
}

TEST(FtpFake, ResolveOfAPlainDuplicateAfterALinkGivesTheDirectoryPath) {
  TFakeFtpScript Script;
  // The same two kinds of entry in the opposite order: the plain file comes last, so the target of
  // the earlier link must be dropped. The lines end in a bare line feed, which has to work as well
  // as CR LF.
  Script.ListData =
      "lrwxrwxrwx 1 root root 24 Feb 12 2021 satellites.xml -> /etc/tuxbox/satellites.xml\n"
      "-rw-r--r-- 1 root root 1200 Jan 1 12:00 satellites.xml\n";
  TFakeFtpServer Server(Script);
  const TRun Run = RunAgainst(Server, 2);
  EXPECT_TRUE(Run.Success) << Run.ErrorMsg;
  EXPECT_EQ(Run.Directory, "/var/etc/satellites.xml");
}

TEST(FtpFake, FetchReadsTheDataConnectionWhole) {
  TFakeFtpScript Script;
  // 153,600 bytes, too many to count on a single read. The value lies outside ASCII, so a
  // conversion to text on the way would change the data.
  Script.RetrData = QByteArray(150 * 1024, '\xB0');
  TFakeFtpServer Server(Script);
  const TRun Run = RunAgainst(Server, 1);
  EXPECT_TRUE(Run.Success) << Run.ErrorMsg;
  EXPECT_EQ(Run.Stream, Script.RetrData);
  EXPECT_EQ(Server.Verbs(), Then(LoginVerbs, {"PORT", "RETR"}));
}

// Field values of which one holds a line break, with the message of the step that would have used
// it.
struct TInjectionCase {
  const char* Name;
  std::string UserName, Password, Directory, FileName;
  uint8_t Mode;
  std::string ErrorMsg;
};

class FtpLineBreaks : public ::testing::TestWithParam<TInjectionCase> {};

// FTP ends a command at its line break, so "root\r\nDELE x" sent as a user name would reach the
// server as two commands.
TEST_P(FtpLineBreaks, AreRefusedBeforeAnythingIsSent) {
  const TInjectionCase& Case = GetParam();
  TFakeFtpServer Server(TFakeFtpScript{});
  TFTPThread Thread(true);
  Thread.Host = "127.0.0.1";
  Thread.Port = Server.Port();
  Thread.UserName = Case.UserName;
  Thread.Password = Case.Password;
  Thread.Directory = Case.Directory;
  Thread.FileName = Case.FileName;
  Thread.Mode = Case.Mode;
  Thread.Stream = "data";
  Thread.ReplyTimeoutMs = 2000;
  Thread.Resume();
  Thread.WaitFor();
  EXPECT_FALSE(Thread.Success);
  EXPECT_EQ(Thread.ErrorMsg, Case.ErrorMsg);
  // The fields are checked before connecting: even a bad file name, used only after the login,
  // must prevent the connection.
  EXPECT_EQ(Server.Connections(), 0);
  EXPECT_TRUE(Server.Commands().empty());
}

// Covers CR LF as well as a lone LF and a lone CR. The message belongs to the step that uses the
// field, and it repeats a bad directory or file name unchanged.
INSTANTIATE_TEST_SUITE_P(
    Fields, FtpLineBreaks,
    ::testing::Values(
        TInjectionCase{"UserName", "root\r\nDELE x", "pw", "/d", "f", 0,
                       "FTP connection could not be established"},
        TInjectionCase{"Password", "root", "pw\nSITE x", "/d", "f", 0,
                       "FTP connection could not be established"},
        TInjectionCase{"Directory", "root", "pw", "/d\rRMD /", "f", 0,
                       "Could not change to directory \r/d\rRMD / on Dreambox"},
        TInjectionCase{"FileNameReplace", "root", "pw", "/d", "f\r\nDELE y", 0,
                       "Could not delete old f\r\nDELE y"},
        TInjectionCase{"FileNameFetch", "root", "pw", "/d", "f\nDELE y", 1,
                       "Error transferring file f\nDELE y"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(FtpFake, FileNameWithLineBreakIsHarmlessWhenOnlyCompared) {
  TFakeFtpScript Script;
  Script.ListData = "-rw-r--r-- 1 root root 1 Jan 1 12:00 f\n";
  TFakeFtpServer Server(Script);
  TFTPThread Thread(true);
  Thread.Host = "127.0.0.1";
  Thread.Port = Server.Port();
  Thread.Directory = "/d";
  Thread.FileName = "f\r\nDELE y";
  // Mode 2 sends LIST without the file name and only compares the name with the entries, so this
  // line break does not prevent the run.
  Thread.Mode = 2;
  Thread.Resume();
  Thread.WaitFor();
  EXPECT_TRUE(Thread.Success) << Thread.ErrorMsg;
  // No entry matches: the listing holds "f", which is only the part before the line break. The
  // result is an empty path with Success still set, not an error.
  EXPECT_EQ(Thread.Directory, "");
  for (const std::string& Command : Server.Commands())
    EXPECT_EQ(Command.find("DELE"), std::string::npos);
}

// One line of a listing and what should be read from it; the fields after IsEntry are checked only
// when it is true.
struct TListCase {
  const char* Name;
  std::string Line;
  bool IsEntry;
  std::string EntryName;
  bool IsLink;
  std::string Target;
};

class ListLine : public ::testing::TestWithParam<TListCase> {};

TEST_P(ListLine, ParsesUnixLongListings) {
  const TListCase& Case = GetParam();
  TListEntry Entry;
  ASSERT_EQ(ParseListLine(Case.Line, Entry), Case.IsEntry);
  // For a line that is no entry only the return value counts, not what Entry then holds.
  if (!Case.IsEntry)
    return;
  EXPECT_EQ(Entry.Name, Case.EntryName);
  EXPECT_EQ(Entry.IsLink, Case.IsLink);
  EXPECT_EQ(Entry.LinkTarget, Case.Target);
}

// The name is all that follows the date, double blanks included. The group column may be missing,
// the date may carry a time or a year, and the month may be in lower case. An arrow divides name
// and target only when the line begins with "l"; in a plain file "a -> b" is the whole name.
// Directories are entries too. Lines without a date or without a name after it are refused, as are
// the total line and the DOS form.
INSTANTIATE_TEST_SUITE_P(
    Lines, ListLine,
    ::testing::Values(
        TListCase{"File", "-rw-r--r--   1 root root  1234 Jan 01 12:00 satellites.xml", true,
                  "satellites.xml", false, ""},
        TListCase{"YearForm", "-rw-r--r--   1 root root  1234 Dec 31  2019 old.xml", true,
                  "old.xml", false, ""},
        TListCase{"NameWithBlanks", "-rw-r--r-- 1 u g 5 Jan 1 12:00 my  file.xml", true,
                  "my  file.xml", false, ""},
        TListCase{"NoGroupColumn", "-rw-r--r-- 1 ftp 5 Jan 1 12:00 a.xml", true, "a.xml", false,
                  ""},
        TListCase{"Link", "lrwxrwxrwx 1 root root 24 Feb 12 2021 s.xml -> /etc/s.xml", true,
                  "s.xml", true, "/etc/s.xml"},
        TListCase{"RelativeLink", "lrwxrwxrwx 1 0 0 7 feb 12 10:00 s.xml -> ../x", true, "s.xml",
                  true, "../x"},
        TListCase{"ArrowInPlainFile", "-rw-r--r-- 1 u g 5 Jan 1 12:00 a -> b", true, "a -> b",
                  false, ""},
        TListCase{"Directory", "drwxr-xr-x 2 root root 4096 Jan 1 12:00 etc", true, "etc", false,
                  ""},
        TListCase{"Total", "total 12", false, "", false, ""},
        TListCase{"Empty", "", false, "", false, ""},
        TListCase{"DosListing", "01-01-20  10:00AM       <DIR>          etc", false, "", false,
                  ""},
        TListCase{"NoName", "-rw-r--r-- 1 u g 5 Jan 1 12:00", false, "", false, ""},
        TListCase{"NoDate", "-rw-r--r-- 1 u g 5 satellites.xml", false, "", false, ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
