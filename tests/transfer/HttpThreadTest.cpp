// THTTPThread against the loopback HTTP server of the tests.
#include <memory>
#include <stdexcept>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>
#include "tests/support/HttpFixture.h"
#include "tests/support/ProcessMemory.h"
#include "transfer/FTPUnit.h"

namespace {

// The total time and body limits come from a fresh thread, so a test that doesn't set them runs
// with the class's own defaults. Only the idle limit has a value of its own here.
struct TLimits {
  int IdleTimeoutMs = 5000;
  int TotalTimeoutMs = THTTPThread(true).TotalTimeoutMs;
  qint64 MaxBodyBytes = THTTPThread(true).MaxBodyBytes;
};

// Runs one download to its end and returns the finished thread, whose Success, ErrorMsg and Stream
// can then be read directly.
std::unique_ptr<THTTPThread> Download(const std::string& Url, const TLimits& Limits = {}) {
  auto Thread = std::make_unique<THTTPThread>(true);
  Thread->Host = Url;
  Thread->IdleTimeoutMs = Limits.IdleTimeoutMs;
  Thread->TotalTimeoutMs = Limits.TotalTimeoutMs;
  Thread->MaxBodyBytes = Limits.MaxBodyBytes;
  // The unique_ptr owns the thread; if it also freed itself, it would be deleted twice.
  Thread->FreeOnTerminate = false;
  Thread->Resume();
  Thread->WaitFor();
  return Thread;
}

// Listening on port 0 makes the system choose a free port.
uint16_t UnusedPort() {
  QTcpServer Probe;
  Probe.listen(QHostAddress::LocalHost, 0);
  return Probe.serverPort(); // closed again when Probe goes
}

// Name becomes part of the generated test name, so it must be unique in the table and use only
// letters, digits or underscores.
struct THttpCase {
  const char* Name;
  THttpReply Reply;
  bool Success;
};

class HttpReplies : public ::testing::TestWithParam<THttpCase> {};

TEST_P(HttpReplies, GiveTheOutcomeAndTheRetrievalText) {
  const THttpCase& Case = GetParam();
  TLoopbackHttpServer Server;
  Server.SetReply("/data", Case.Reply);
  // The redirect target really exists, so a client that followed the Location header would show up
  // as a second request and not merely as another error.
  Server.SetReply("/elsewhere", {200, "redirect target", {}, false});
  const std::string Url = Server.Url("/data");
  const auto Thread = Download(Url);
  EXPECT_EQ(Thread->Success, Case.Success);
  // The text is the same for success and failure, so it can't be used to tell them apart.
  EXPECT_EQ(Thread->ErrorMsg, "Error retreiving " + Url);
  // Only a success promises the content of Stream; what a failed download leaves there is not
  // checked.
  if (Case.Success) {
    EXPECT_EQ(Thread->Stream, Case.Reply.Body);
  }
  const auto Requests = Server.Requests();
  // Must be fatal, because the next lines index the first request.
  ASSERT_EQ(Requests.size(), 1u) << "redirects are not followed";
  EXPECT_EQ(Requests[0].Method, "GET");
  EXPECT_EQ(Requests[0].Path, "/data");
}

THttpReply Redirect(int Status) {
  return {Status, "moved", {{"Location", "/elsewhere"}}, false};
}

THttpReply EndingAtClose(const QByteArray& Body) {
  THttpReply Reply{200, Body, {}, false};
  Reply.CloseDelimited = true;
  return Reply;
}

// Framed in one chunk, still packed once the chunk is taken off.
THttpReply GzipTransferCoded(const QByteArray& Plain) {
  const QByteArray Packed = GzipEncoded(Plain);
  return {200, QByteArray::number(Packed.size(), 16) + "\r\n" + Packed + "\r\n0\r\n\r\n",
          {{"Transfer-Encoding", "gzip, chunked"}}, false};
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, HttpReplies,
    ::testing::Values(
        THttpCase{"Ok", {200, "19.2E line one\r\nline two\r\n", {}, false}, true},
        THttpCase{"OkEmpty", {200, "", {}, false}, true},
        THttpCase{"NoContent", {204, "", {}, false}, true},
        THttpCase{"Large", {200, QByteArray(3 * 1024 * 1024 + 17, '\xE9'), {}, false}, true},
        THttpCase{"NotFound", {404, "missing", {}, false}, false},
        THttpCase{"MovedPermanently", Redirect(301), false},
        THttpCase{"Found", Redirect(302), false},
        THttpCase{"NotModified", {304, "", {}, false}, false},
        THttpCase{"ServerError", {500, "oops", {}, false}, false},
        THttpCase{"BodyCutShort", {200, "only ten b", {{"Content-Length", "100"}}, false}, false},
        THttpCase{"BodyEndsAtClose", EndingAtClose("no length given\r\n"), true},
        THttpCase{"IdentityCoding", {200, "plain\r\n", {{"Content-Encoding", "identity"}}}, true},
        THttpCase{"IdentityCodingInCapitals",
                  {200, "plain\r\n", {{"Content-Encoding", "IDENTITY"}}}, true},
        THttpCase{"UnknownCoding", {200, "packed?", {{"Content-Encoding", "x-unknown"}}}, false},
        THttpCase{"BrotliCoding", {200, "packed?", {{"Content-Encoding", "br"}}}, false},
        THttpCase{"GzipTransferCoding", GzipTransferCoded("plain text\r\n"), false},
        THttpCase{"TwoEqualLengths",
                  {200, "sixteen bytes!\r\n", {{"Content-Length", "16"}, {"Content-Length", "16"}}},
                  true},
        THttpCase{"TwoLengthsLongerLast",
                  {200, "sixteen bytes!\r\n", {{"Content-Length", "16"}, {"Content-Length", "19"}}},
                  false},
        THttpCase{"TwoLengthsLongerFirst",
                  {200, "sixteen bytes!\r\n", {{"Content-Length", "19"}, {"Content-Length", "16"}}},
                  false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

QByteArray RealSdxBody() {
  QFile File(QUILLORN_REALDATA_DIR "/satcodx105_telefunken_excerpt.sdx");
  EXPECT_TRUE(File.open(QIODevice::ReadOnly));
  return File.readAll();
}

struct TPackedCase {
  const char* Name;
  QByteArray (*Encode)(const QByteArray&);
  QByteArray Coding;
  bool CloseDelimited; // else a Content-Length that matches the bytes sent
};

class HttpPackedBodies : public ::testing::TestWithParam<TPackedCase> {
protected:
  std::unique_ptr<THTTPThread> DownloadPacked(const QByteArray& Sent) {
    const TPackedCase& Case = GetParam();
    THttpReply Reply{200, Sent, {{"Content-Encoding", Case.Coding}}};
    Reply.CloseDelimited = Case.CloseDelimited;
    Server.SetReply("/0192.sdx", Reply);
    return Download(Url);
  }

  TLoopbackHttpServer Server;
  const std::string Url = Server.Url("/0192.sdx");
  const QByteArray Plain = RealSdxBody();
};

TEST_P(HttpPackedBodies, CutInHalfFails) {
  const QByteArray Packed = GetParam().Encode(Plain);
  ASSERT_GT(Packed.size(), 100);
  const auto Thread = DownloadPacked(Packed.left(Packed.size() / 2));
  EXPECT_FALSE(Thread->Success) << Thread->Stream.size() << " of " << Plain.size() << " bytes";
  EXPECT_EQ(Thread->ErrorMsg, "Error retreiving " + Url);
}

TEST_P(HttpPackedBodies, WholeIsNeverTakenStillPacked) {
  const auto Thread = DownloadPacked(GetParam().Encode(Plain));
  EXPECT_EQ(Thread->ErrorMsg, "Error retreiving " + Url);
  if (Thread->Success) {
    EXPECT_EQ(Thread->Stream, Plain);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codings, HttpPackedBodies,
    ::testing::Values(TPackedCase{"GzipWithLength", GzipEncoded, "gzip", false},
                      TPackedCase{"GzipToClose", GzipEncoded, "gzip", true},
                      TPackedCase{"DeflateWithLength", DeflateEncoded, "deflate", false},
                      TPackedCase{"DeflateToClose", DeflateEncoded, "deflate", true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(HttpThread, ChunkedBodyArrivesDecoded) {
  TLoopbackHttpServer Server;
  // The chunks of 5 and 6 bytes and the closing zero chunk must come out as 11 bytes, without the
  // size lines.
  Server.SetReply("/c", {200, "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
                         {{"Transfer-Encoding", "chunked"}}, false});
  const auto Thread = Download(Server.Url("/c"));
  EXPECT_TRUE(Thread->Success);
  EXPECT_EQ(Thread->Stream, "hello world");
}

// Each Download call creates its own thread, and no cookie may pass from one to the next through
// shared state.
TEST(HttpThread, CookieOfOneDownloadIsNotSentWithTheNext) {
  TLoopbackHttpServer Server;
  Server.SetReply("/first", {200, "first body", {{"Set-Cookie", "session=abc; Path=/"}}, false});
  Server.SetReply("/second", {200, "second body", {}, false});
  EXPECT_TRUE(Download(Server.Url("/first"))->Success);
  const auto Second = Download(Server.Url("/second"));
  EXPECT_TRUE(Second->Success);
  EXPECT_EQ(Second->Stream, "second body");
  const auto Requests = Server.Requests();
  ASSERT_EQ(Requests.size(), 2u);
  EXPECT_EQ(Requests[1].Headers.count("cookie"), 0u);
}

TEST(HttpThread, SendsOurUserAgentAndTheHost) {
  TLoopbackHttpServer Server;
  Server.SetReply("/x", {200, "body", {}, false});
  Download(Server.Url("/x"));
  const auto Requests = Server.Requests();
  ASSERT_EQ(Requests.size(), 1u);
  EXPECT_EQ(Requests[0].Headers.at("user-agent").left(9), "Quillorn/");
  EXPECT_EQ(Requests[0].Headers.at("host"), "127.0.0.1:" + QByteArray::number(Server.Port()));
  EXPECT_EQ(Requests[0].Headers.at("accept-encoding"), "identity"); // a packed body is refused
}

// The lower bound of 250 ms leaves some slack for timer precision below the 300 ms limit. The
// upper one shows that the idle limit ended the download.
TEST(HttpThread, ServerThatNeverAnswersFailsAfterTheIdleLimit) {
  TLoopbackHttpServer Server;
  THttpReply Silent;
  Silent.NeverAnswer = true;
  Server.SetReply("/slow", Silent);
  QElapsedTimer Clock;
  Clock.start();
  const auto Thread = Download(Server.Url("/slow"), {.IdleTimeoutMs = 300});
  EXPECT_FALSE(Thread->Success);
  EXPECT_EQ(Thread->ErrorMsg, "Error retreiving " + Server.Url("/slow"));
  EXPECT_GE(Clock.elapsed(), 250);
  EXPECT_LT(Clock.elapsed(), 5000);
}

struct TSlowCase {
  const char* Name;
  THttpReply Reply;
};

class HttpSlowServer : public ::testing::TestWithParam<TSlowCase> {};

// The idle limit of 30 seconds lies far beyond the upper bound of 3 seconds, so only the total
// limit of 1.5 seconds can end these downloads in time.
TEST_P(HttpSlowServer, FailsAtTheWholeDownloadLimit) {
  TLoopbackHttpServer Server;
  Server.SetReply("/drip", GetParam().Reply);
  const std::string Url = Server.Url("/drip");
  QElapsedTimer Clock;
  Clock.start();
  const auto Thread = Download(Url, {.IdleTimeoutMs = 30000, .TotalTimeoutMs = 1500});
  EXPECT_FALSE(Thread->Success);
  EXPECT_EQ(Thread->ErrorMsg, "Error retreiving " + Url);
  EXPECT_GE(Clock.elapsed(), 1400);
  EXPECT_LT(Clock.elapsed(), 3000);
}

// Data that keeps trickling in is the case an idle limit alone can't end. BodyOnly decides whether
// the reply head trickles as well.
THttpReply Dripping(bool BodyOnly) {
  THttpReply Reply{200, QByteArray(1000, 'd'), {}, false};
  Reply.DripIntervalMs = 100;
  Reply.DripBodyOnly = BodyOnly;
  return Reply;
}

// The cases stall in three phases: before any answer, within the head and within the body. The
// total limit has to cover all of them.
INSTANTIATE_TEST_SUITE_P(
    Answers, HttpSlowServer,
    ::testing::Values(TSlowCase{"Silent", {200, "", {}, true}},
                      TSlowCase{"DrippingHead", Dripping(false)},
                      TSlowCase{"DrippingBody", Dripping(true)}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The counterpart to the cases above: five body bytes sent slowly stay within the total limit, so
// slowness alone must not fail a download.
TEST(HttpThread, SlowAnswerWithinTheWholeDownloadLimitArrives) {
  TLoopbackHttpServer Server;
  THttpReply Slow{200, "slow!", {}, false};
  Slow.DripIntervalMs = 20;
  Slow.DripBodyOnly = true;
  Server.SetReply("/slow", Slow);
  const auto Thread = Download(Server.Url("/slow"), {.TotalTimeoutMs = 5000});
  EXPECT_TRUE(Thread->Success);
  EXPECT_EQ(Thread->Stream, "slow!");
}

// The cap is inclusive: with a limit of 1000, a body of 1000 bytes arrives and one of 1001 fails.
TEST(HttpThread, BodyUpToTheCapArrivesOneByteMoreFails) {
  TLoopbackHttpServer Server;
  Server.SetReply("/at", {200, QByteArray(1000, 'a'), {}, false});
  Server.SetReply("/over", {200, QByteArray(1001, 'o'), {}, false});
  const auto At = Download(Server.Url("/at"), {.MaxBodyBytes = 1000});
  EXPECT_TRUE(At->Success);
  EXPECT_EQ(At->Stream.size(), 1000);
  const auto Over = Download(Server.Url("/over"), {.MaxBodyBytes = 1000});
  EXPECT_FALSE(Over->Success);
  EXPECT_EQ(Over->ErrorMsg, "Error retreiving " + Server.Url("/over"));
}

TEST(HttpThread, EndlessBodyFailsAtTheCapWithBoundedMemory) {
  TLoopbackHttpServer Server;
  THttpReply Endless;
  Endless.EndlessBody = true;
  Server.SetReply("/endless", Endless);
  // Clears the peak right before the download, so memory used by earlier tests doesn't count.
  ResetPeakResidentMemory();
  const auto Thread = Download(Server.Url("/endless"));
  EXPECT_FALSE(Thread->Success);
  EXPECT_EQ(Thread->ErrorMsg, "Error retreiving " + Server.Url("/endless"));
  // One byte above the cap is allowed, as it is enough to prove that the body is too long.
  EXPECT_LE(Thread->Stream.size(), Thread->MaxBodyBytes + 1);
  const int64_t Peak = PeakResidentMemory();
  // A peak of zero or less would pass the upper bound without having measured anything.
  ASSERT_GT(Peak, 0);
  if (PeakMemoryIsMeaningful) {
    EXPECT_LT(Peak, 100 * 1024 * 1024);
  }
}

TEST(HttpThread, RefusedConnectionFails) {
  const std::string Url = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/x";
  const auto Thread = Download(Url);
  EXPECT_FALSE(Thread->Success);
  EXPECT_EQ(Thread->ErrorMsg, "Error retreiving " + Url);
}

// The parameter is a URL in which PORT stands for the port of the running server.
class HttpUrls : public ::testing::TestWithParam<std::string> {};

TEST_P(HttpUrls, OtherThanPlainHttpFailBeforeAnythingIsSent) {
  TLoopbackHttpServer Server;
  Server.SetReply("/x", {200, "body", {}, false});
  std::string Url = GetParam();
  const std::string Port = std::to_string(Server.Port());
  // The real port goes in so that a wrongly accepted URL would reach the server and be recorded
  // there. Entries without PORT stay unchanged.
  if (const auto At = Url.find("PORT"); At != std::string::npos)
    Url.replace(At, 4, Port);
  const auto Thread = Download(Url);
  EXPECT_FALSE(Thread->Success);
  EXPECT_EQ(Thread->ErrorMsg, "Error retreiving " + Url);
  EXPECT_TRUE(Server.Requests().empty());
}

// Covers other schemes, a missing scheme, a missing host, an empty string, and a URL whose line
// break would begin a header line of its own if it were sent as is.
INSTANTIATE_TEST_SUITE_P(Schemes, HttpUrls,
                         ::testing::Values("https://127.0.0.1:PORT/x", "ftp://127.0.0.1:PORT/x",
                                           "127.0.0.1:PORT/x", "http:///x", "",
                                           "http://127.0.0.1:PORT/x y\r\nHost: evil"));

TEST(HttpThread, StatusReportsFollowTheClientOnTheWindowThread) {
  TLoopbackHttpServer Server;
  Server.SetReply("/s", {200, "body", {}, false});
  const std::string Url = Server.Url("/s");
  std::vector<std::string> Texts;
  // Starts true, and a single report on another thread turns it false for good.
  bool AllOnWindow = true;
  bool WorkTextSeen = false;
  // Built by hand instead of through Download, because OnStatusChange has to be set before Resume.
  THTTPThread Thread(true);
  Thread.Host = Url;
  Thread.OnStatusChange = [&](TTPBaseThread* Sender) {
    Texts.push_back(Sender->StatusText);
    WorkTextSeen = WorkTextSeen || !Sender->WorkText.empty();
    AllOnWindow = AllOnWindow && QThread::currentThread() == QCoreApplication::instance()->thread();
  };
  Thread.Resume();
  Thread.WaitFor();
  EXPECT_TRUE(Thread.Success);
  // The whole list is compared, so an extra, missing or reordered report fails. A small body
  // arrives without any progress text.
  EXPECT_EQ(Texts, (std::vector<std::string>{"Connecting to " + Url, "Connected to " + Url,
                                             "Disconnected"}));
  EXPECT_TRUE(AllOnWindow);
  EXPECT_FALSE(WorkTextSeen);
}

TEST(HttpThread, SubscriberThatThrowsLeavesTheOutcome) {
  TLoopbackHttpServer Server;
  Server.SetReply("/s", {200, "body", {}, false});
  THTTPThread Thread(true);
  Thread.Host = Server.Url("/s");
  int Reports = 0;
  Thread.OnStatusChange = [&Reports](TTPBaseThread*) {
    ++Reports;
    throw std::runtime_error("subscriber failed");
  };
  Thread.Resume();
  Thread.WaitFor();
  // More than one report shows that the first exception neither ended the worker nor switched off
  // later reports.
  EXPECT_GT(Reports, 1);
  EXPECT_TRUE(Thread.Success);
  EXPECT_EQ(Thread.Stream, QByteArray("body"));
}

} // namespace
