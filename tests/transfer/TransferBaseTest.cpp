// The report handlers of the transfer threads: the two texts and the hand-over to the window.
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include "transfer/FTPUnit.h"

namespace {

// A transfer thread whose body sends the reports a test gives it.
class TReportingThread : public TTPBaseThread {
public:
  TReportingThread() : TTPBaseThread(true) {}
  // May stay empty for tests that call the report handlers directly and don't start the thread.
  std::function<void(TReportingThread&)> Body;

protected:
  void Execute() override {
    // Calling an empty std::function would throw std::bad_function_call.
    if (Body)
      Body(*this);
  }
};

// Expected is the status text after one report; ClientText is the text the client passes along,
// possibly empty.
struct TStatusCase {
  int Status;
  std::string ClientText;
  std::string Expected;
};

class StatusText : public ::testing::TestWithParam<TStatusCase> {};

// Calls the handler on the test's own thread, without starting the worker. WorkText is filled
// first, so the last check shows that a status report clears it.
TEST_P(StatusText, FollowsTheClientTextOrTheTable) {
  const TStatusCase& Case = GetParam();
  TReportingThread Thread;
  Thread.Host = "http://127.0.0.1:8/_data/0192.sdx";
  Thread.WorkText = "7 Bytes transferred";
  Thread.ClientStatus(nullptr, Case.Status, Case.ClientText);
  EXPECT_EQ(Thread.StatusText, Case.Expected);
  EXPECT_TRUE(Thread.WorkText.empty());
}

// A client text that isn't empty wins over the table, even for code 42, which has no entry. With
// an empty text, codes outside the table such as 9 and -1 give the fallback text, and the first
// three entries add Host.
INSTANTIATE_TEST_SUITE_P(
    Codes, StatusText,
    ::testing::Values(
        TStatusCase{hsResolving, "", "Resolving http://127.0.0.1:8/_data/0192.sdx"},
        TStatusCase{hsConnecting, "", "Connecting to http://127.0.0.1:8/_data/0192.sdx"},
        TStatusCase{hsConnected, "", "Connected to http://127.0.0.1:8/_data/0192.sdx"},
        TStatusCase{hsDisconnecting, "", "Disconnecting"},
        TStatusCase{hsDisconnected, "", "Disconnected"}, TStatusCase{hsStatusText, "", "Status"},
        TStatusCase{ftpTransfer, "", "Transferring"}, TStatusCase{ftpReady, "", "FTP Ready"},
        TStatusCase{ftpAborted, "", "FTP Aborted"}, TStatusCase{9, "", "Unknown Status"},
        TStatusCase{-1, "", "Unknown Status"},
        TStatusCase{hsConnecting, "Connecting to 10.0.0.1.", "Connecting to 10.0.0.1."},
        TStatusCase{42, "own text", "own text"}));

TEST(TransferBase, FreshThreadHasNoOutcome) {
  TReportingThread Thread;
  EXPECT_FALSE(Thread.Success);
  EXPECT_TRUE(Thread.ErrorMsg.empty());
  EXPECT_TRUE(Thread.Stream.isEmpty());
  EXPECT_TRUE(Thread.StatusText.empty());
  EXPECT_TRUE(Thread.WorkText.empty());
}

// Each report sets its own text and empties the other, so a subscriber can tell the kind of report
// by which text is filled. A count of 0 still gives a progress text and not an empty one.
TEST(TransferBase, ProgressAndStatusReportsKeepExactlyOneTextSet) {
  TReportingThread Thread;
  Thread.Host = "dreambox";
  Thread.ClientWork(nullptr, 0, 0);
  EXPECT_EQ(Thread.WorkText, "0 Bytes transferred");
  EXPECT_TRUE(Thread.StatusText.empty());
  Thread.ClientStatus(nullptr, hsDisconnected, "");
  EXPECT_EQ(Thread.StatusText, "Disconnected");
  EXPECT_TRUE(Thread.WorkText.empty());
  Thread.ClientWork(nullptr, 1, 32768);
  EXPECT_EQ(Thread.WorkText, "32768 Bytes transferred");
  EXPECT_TRUE(Thread.StatusText.empty());
}

TEST(TransferBase, ReportsOfTheWorkerReachTheSubscriberOnTheWindowThread) {
  // Copies of the texts are needed because the next report overwrites the fields of the thread.
  struct TSeen {
    std::string Status, Work;
    bool OnWindow;
  };
  std::vector<TSeen> Seen;
  TReportingThread Thread;
  Thread.Host = "box";
  Thread.OnStatusChange = [&](TTPBaseThread* Sender) {
    Seen.push_back({Sender->StatusText, Sender->WorkText,
                    QThread::currentThread() == QCoreApplication::instance()->thread()});
  };
  // The three reports alternate between status and progress, so a text left over from the report
  // before would show up in Seen.
  Thread.Body = [](TReportingThread& Self) {
    Self.ClientStatus(nullptr, hsConnecting, "");
    Self.ClientWork(nullptr, 1, 100);
    Self.ClientStatus(nullptr, hsDisconnected, "");
  };
  Thread.Resume();
  Thread.WaitFor();
  // Must be fatal, because the lines below index three entries.
  ASSERT_EQ(Seen.size(), 3u);
  EXPECT_EQ(Seen[0].Status, "Connecting to box");
  EXPECT_EQ(Seen[0].Work, "");
  EXPECT_EQ(Seen[1].Status, "");
  EXPECT_EQ(Seen[1].Work, "100 Bytes transferred");
  EXPECT_EQ(Seen[2].Status, "Disconnected");
  for (const TSeen& S : Seen)
    EXPECT_TRUE(S.OnWindow);
}

// With OnStatusChange unset, the reports must neither fail nor block. The loop counts from 0 to
// 49, so the last text names 49 bytes.
TEST(TransferBase, ReportsWithoutSubscriberChangeOnlyTheTexts) {
  TReportingThread Thread;
  Thread.Body = [](TReportingThread& Self) {
    for (int i = 0; i < 50; ++i)
      Self.ClientWork(nullptr, 1, i);
  };
  Thread.Resume();
  Thread.WaitFor();
  EXPECT_EQ(Thread.WorkText, "49 Bytes transferred");
  EXPECT_TRUE(Thread.StatusText.empty());
}

} // namespace
