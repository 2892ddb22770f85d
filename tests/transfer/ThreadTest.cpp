// The worker thread class: start, synchronised calls served while the window thread waits,
// the completion event on the window thread, and self-freeing after it.
#include <atomic>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include "platform/Thread.h"

namespace {

// Runs thread bodies given as lambdas and checks, from the window thread, what starting, waiting,
// finishing and destroying a worker does. Tests set handlers on a suspended TBodyThread, resume
// it, then either block in WaitFor or turn the event loop with ServeUntil until the result shows.
// Results come back through locals captured by reference, so those must outlive the body and its
// completion event. Error reports go through one static handler shared by all threads, which a
// test that sets it must clear again. The last suite needs a real main loop, so it starts a child
// process and judges the lines that it prints.
QThread* WindowThread() { return QCoreApplication::instance()->thread(); }

class TBodyThread : public TThread {
public:
  // Passing true leaves the thread suspended, so a test can set FreeOnTerminate and OnTerminate
  // before Resume lets the body run.
  explicit TBodyThread(std::function<void(TBodyThread&)> ABody)
      : TThread(true), Body(std::move(ABody)) {}
  using TThread::Synchronize;
  std::function<void(TBodyThread&)> Body;

protected:
  void Execute() override {
    // A throwing body ends here as if it had returned, so an exception can't leave Execute on the
    // worker thread.
    try {
      Body(*this);
    } catch (...) {
    }
  }
};

// Runs the event loop until Done holds or the limit passes.
bool ServeUntil(const std::function<bool()>& Done, int LimitMs = 5000) {
  // The limit makes a condition that never holds a failed expectation rather than a hang.
  const QDeadlineTimer Deadline(LimitMs);
  while (!Done() && !Deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents alone leaves deferred deletes pending when no event loop is running, so
    // without this line an object released by deleteLater would never go away here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Asked once more, so a condition met by the last round of events still counts after the limit
  // has passed.
  return Done();
}

TEST(Thread, SynchronizedCallsRunOnTheWindowThreadInsideWaitFor) {
  // Needs no lock: the pushes happen on the window thread while the worker waits for each one, and
  // the test reads the list after WaitFor.
  std::vector<QThread*> Ran;
  TBodyThread Worker([&](TBodyThread& Self) {
    for (int i = 0; i < 20; ++i)
      Self.Synchronize([&] { Ran.push_back(QThread::currentThread()); });
  });
  Worker.Resume();
  // WaitFor has to serve the 20 calls while it waits. If it only blocked, the worker would wait
  // for the window thread and the window thread for the worker.
  Worker.WaitFor();
  EXPECT_TRUE(Worker.Finished());
  ASSERT_EQ(Ran.size(), 20u);
  for (QThread* T : Ran)
    EXPECT_EQ(T, WindowThread());
}

TEST(Thread, SynchronizeOnTheWindowThreadCallsDirectly) {
  bool Ran = false;
  TBodyThread Idle([](TBodyThread&) {});
  // Idle is never started and no events are processed here, so a call that was queued instead of
  // made directly would leave Ran false.
  Idle.Synchronize([&] { Ran = QThread::currentThread() == WindowThread(); });
  EXPECT_TRUE(Ran);
}

TEST(Thread, ExceptionOfASynchronizedCallReturnsToTheWorker) {
  bool Caught = false;
  TBodyThread Worker([&](TBodyThread& Self) {
    try {
      // The throw happens on the window thread but must surface at this call in the worker, with
      // its type kept, or the handler below would not match and Execute would swallow it.
      Self.Synchronize([] { throw std::runtime_error("window side failed"); });
    } catch (const std::runtime_error&) {
      Caught = true;
    }
  });
  Worker.Resume();
  Worker.WaitFor();
  EXPECT_TRUE(Caught);
}

TEST(Thread, CompletionOfASelfFreeingThreadRunsInsideAnotherWait) {
  QSemaphore SecondTerminated;
  bool SeenInsideWait = false;
  auto* Second = new TBodyThread([](TBodyThread&) {});
  // From Resume on, the thread deletes itself, so the test must not delete it and watches it
  // through the QPointer, which turns null on destruction.
  Second->FreeOnTerminate = true;
  QPointer<TThread> SecondAlive(Second);
  Second->OnTerminate = [&](TThread*) { SecondTerminated.release(); };
  // The first body only ends after the second's completion event ran on the window thread,
  // which at that time is blocked in the first's WaitFor.
  TBodyThread First([&](TBodyThread&) { SeenInsideWait = SecondTerminated.tryAcquire(1, 5000); });
  First.Resume();
  Second->Resume();
  First.WaitFor();
  EXPECT_TRUE(SeenInsideWait);
  // The wait for First promises nothing about the freeing of Second, so the loop is turned until
  // the pointer is null.
  EXPECT_TRUE(ServeUntil([&] { return SecondAlive.isNull(); }));
}

TEST(Thread, OnTerminateRunsOnTheWindowThreadWithSenderBeforeTheSelfFree) {
  auto* Worker = new TBodyThread([](TBodyThread&) {});
  QPointer<TThread> Alive(Worker);
  Worker->FreeOnTerminate = true;
  TThread* Sender = nullptr;
  QThread* RanOn = nullptr;
  bool AliveDuringEvent = false;
  int Calls = 0;
  Worker->OnTerminate = [&](TThread* S) {
    ++Calls;
    Sender = S;
    RanOn = QThread::currentThread();
    // Both halves matter: the object still exists during the event, and Finished turns true only
    // after the event.
    AliveDuringEvent = !Alive.isNull() && !Alive->Finished();
  };
  Worker->Resume();
  ASSERT_TRUE(ServeUntil([&] { return Alive.isNull(); }));
  EXPECT_EQ(Calls, 1);
  // Worker is already deleted here, so only the two addresses are compared and neither is
  // followed.
  EXPECT_EQ(Sender, Worker);
  EXPECT_EQ(RanOn, WindowThread());
  EXPECT_TRUE(AliveDuringEvent);
}

TEST(Thread, WaitForReturnsAtOnceWhenNotStartedOrAlreadyDone) {
  std::atomic<int> Runs = 0;
  TBodyThread Worker([&](TBodyThread&) { ++Runs; });
  Worker.WaitFor(); // never started: nothing to wait for
  // Shows that the wait on a suspended thread came back without starting it.
  EXPECT_FALSE(Worker.Finished());
  Worker.Resume();
  Worker.Resume(); // a second start is ignored
  Worker.WaitFor();
  Worker.WaitFor();
  EXPECT_TRUE(Worker.Finished());
  // One run in spite of two Resume calls and three waits.
  EXPECT_EQ(Runs, 1);
}

TEST(Thread, ThreadCreatedRunningStartsOnceConstructed) {
  std::atomic<bool> Ran = false;
  struct TRunning : TThread {
    std::atomic<bool>& Flag;
    // The base constructor runs before Flag is bound, so the start asked for by false must be held
    // back until the whole object exists. Otherwise Execute could use an unbound reference.
    explicit TRunning(std::atomic<bool>& F) : TThread(false), Flag(F) {}
    void Execute() override { Flag = true; }
  } Worker(Ran);
  // The start is queued to the window thread, so the loop has to turn before the body can run.
  EXPECT_TRUE(ServeUntil([&] { return Worker.Finished(); }));
  EXPECT_TRUE(Ran);
}

TEST(Thread, WaitForRightAfterCreatingRunningStartsAndWaits) {
  std::atomic<bool> Ended = false;
  struct TRunning : TThread {
    std::atomic<bool>& Flag;
    explicit TRunning(std::atomic<bool>& F) : TThread(false), Flag(F) {}
    void Execute() override {
      // Long enough that a WaitFor returning early would find the flag still false.
      QThread::msleep(50);
      Flag = true;
    }
  } Worker(Ended);
  Worker.WaitFor(); // before the queued start has run
  EXPECT_TRUE(Ended);
  EXPECT_TRUE(Worker.Finished());
}

TEST(Thread, WaitForInsideAnotherCompletionEventWaitsForItsThread) {
  // The sleep keeps Slow busy while Quick ends, so the nested wait really has something to wait
  // for.
  TBodyThread Slow([](TBodyThread&) { QThread::msleep(100); });
  TBodyThread Quick([](TBodyThread&) {});
  bool SlowDoneInside = false;
  Quick.OnTerminate = [&](TThread*) {
    // Runs inside Quick.WaitFor, so two waits are nested on the window thread. The inner one must
    // also let the completion of Slow through, or Finished would still be false on the next line.
    Slow.WaitFor();
    SlowDoneInside = Slow.Finished();
  };
  Slow.Resume();
  Quick.Resume();
  Quick.WaitFor();
  EXPECT_TRUE(SlowDoneInside);
  EXPECT_TRUE(Quick.Finished());
}

TEST(Thread, WaitForInsideItsOwnCompletionEventReturns) {
  TBodyThread Worker([](TBodyThread&) {});
  bool Returned = false;
  Worker.OnTerminate = [&](TThread* Sender) {
    Sender->WaitFor(); // the body has ended; the rest of this event cannot run before it returns
    Returned = true;
  };
  Worker.Resume();
  // The outer wait serves the completion event, which then waits on the same thread from inside.
  Worker.WaitFor();
  EXPECT_TRUE(Returned);
  EXPECT_TRUE(Worker.Finished());
}

TEST(Thread, WaitForOffTheWindowThreadJoins) {
  std::atomic<bool> InnerDone = false;
  TBodyThread Inner([](TBodyThread&) { QThread::msleep(50); });
  TBodyThread Outer([&](TBodyThread&) {
    // Called on the worker of Outer, where there are no window events to serve, so this wait has
    // to be a plain join.
    Inner.WaitFor();
    InnerDone = true;
  });
  Inner.Resume();
  Outer.Resume();
  Outer.WaitFor();
  EXPECT_TRUE(InnerDone);
  // Waits again on the window thread, so Inner is finished there before the locals are destroyed.
  Inner.WaitFor();
}

// Collects what the completion events let through, for the length of one test.
class TReportedErrors {
public:
  TReportedErrors() {
    // The handler is static and captures this object, so only one collector may be alive at a
    // time, and the destructor must clear the handler before Messages goes.
    TThread::OnHandlerError = [this](const std::exception_ptr& Error) {
      try {
        // An exception_ptr can only be read by throwing it again. Exceptions not derived from
        // std::exception are recorded as "?".
        std::rethrow_exception(Error);
      } catch (const std::exception& E) {
        Messages.push_back(E.what());
      } catch (...) {
        Messages.push_back("?");
      }
    };
  }
  ~TReportedErrors() { TThread::OnHandlerError = nullptr; }
  std::vector<std::string> Messages;
};

// Ends every event loop of the window thread if a test would otherwise hang in one.
class TWatchdog {
public:
  explicit TWatchdog(int LimitMs) {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    FTimer.start(LimitMs);
  }
  // A single-shot timer stays active until it fires, so an inactive one means the limit has
  // passed.
  bool Fired() const { return !FTimer.isActive(); }

private:
  QTimer FTimer;
};

void ThrowFromHandler(TThread*) { throw std::runtime_error("handler failed"); }

TEST(Thread, ThrowingOnTerminateStillEndsWaitFor) {
  TReportedErrors Errors;
  TBodyThread Worker([](TBodyThread&) {});
  Worker.OnTerminate = ThrowFromHandler;
  const TWatchdog Watchdog(5000);
  Worker.Resume();
  Worker.WaitFor();
  EXPECT_FALSE(Watchdog.Fired()) << "WaitFor did not return";
  EXPECT_TRUE(Worker.Finished());
  // Exactly one entry: the error is reported, and reported once.
  EXPECT_EQ(Errors.Messages, std::vector<std::string>{"handler failed"});
}

TEST(Thread, ThrowingOnTerminateStillFreesASelfFreeingThread) {
  TReportedErrors Errors;
  auto* Worker = new TBodyThread([](TBodyThread&) {});
  QPointer<TThread> Alive(Worker);
  Worker->FreeOnTerminate = true;
  Worker->OnTerminate = ThrowFromHandler;
  Worker->Resume();
  // The throw must not skip the step that frees the thread after its event.
  EXPECT_TRUE(ServeUntil([&] { return Alive.isNull(); }));
  EXPECT_EQ(Errors.Messages, std::vector<std::string>{"handler failed"});
}

TEST(Thread, ThrowingReportOfAHandlerErrorStaysInside) {
  // Here the report itself throws, so neither exception has anywhere left to go, and WaitFor must
  // still return.
  TThread::OnHandlerError = [](const std::exception_ptr&) { throw std::runtime_error("report failed"); };
  TBodyThread Worker([](TBodyThread&) {});
  Worker.OnTerminate = ThrowFromHandler;
  Worker.Resume();
  Worker.WaitFor();
  // Cleared by hand because no TReportedErrors does it in this test. A later test would otherwise
  // inherit the throwing handler.
  TThread::OnHandlerError = nullptr;
  EXPECT_TRUE(Worker.Finished());
}

TEST(Thread, DestroyingWaitsForTheBodyBeforeTheMembersGo) {
  std::atomic<bool> MemberGone = false;
  std::atomic<bool> BodySawMember = false;
  struct TMember {
    std::atomic<bool>& Gone;
    // Records the moment of destruction in a flag outside the thread object, which can still be
    // read once the object is gone.
    ~TMember() { Gone = true; }
  };
  struct TSlowThread : TThread {
    TMember Member;
    std::atomic<bool>& Saw;
    TSlowThread(std::atomic<bool>& Gone, std::atomic<bool>& S) : TThread(true), Member{Gone}, Saw(S) {}
    // Members are destroyed after this destructor's body but before the base destructor runs, so a
    // wait in the base would come too late for Member.
    ~TSlowThread() override { WaitForBody(); }
    void Execute() override {
      // Keeps the body asleep while reset destroys the thread. Without the wait in the destructor,
      // Member would be gone when the next line reads it.
      QThread::msleep(100);
      Saw = !Member.Gone;
    }
  };
  auto Worker = std::make_unique<TSlowThread>(MemberGone, BodySawMember);
  Worker->Resume();
  Worker.reset();
  EXPECT_TRUE(BodySawMember);
}

// A quit reaches loops only while QCoreApplication::exec runs, so these waits run in a child
// process that runs it (ThreadWaitChild.cpp): two waits, the first with a quit armed 50 ms in.
struct TMainLoopCase {
  // Also becomes the suffix of the test name, so it may hold only letters and digits.
  const char* Name;
  const char* Mode;    // argument of the child
  bool UnixDispatcher; // the dispatcher without glib, which may block again after an event
};

// Makes GoogleTest show the case by its name instead of dumping the bytes of the struct.
void PrintTo(const TMainLoopCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ThreadUnderMainLoop : public ::testing::TestWithParam<TMainLoopCase> {};

std::map<std::string, std::string> KeyValues(const QByteArray& Output) {
  std::map<std::string, std::string> Values;
  for (const QByteArray& Line : Output.split('\n')) {
    // Splits at the first equals sign: "wait1.ended=1" gives the key "wait1.ended" with value "1".
    // Lines without a key are skipped, and a repeated key keeps its last value.
    const qsizetype Equals = Line.indexOf('=');
    if (Equals > 0)
      Values[Line.left(Equals).toStdString()] = Line.mid(Equals + 1).trimmed().toStdString();
  }
  return Values;
}

TEST_P(ThreadUnderMainLoop, WaitForOutlastsAQuitThatStillEndsTheLoop) {
  QProcess Child;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  if (GetParam().UnixDispatcher)
    Environment.insert("QT_NO_GLIB", "1");
  Child.setProcessEnvironment(Environment);
  Child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  Child.start(QUILLORN_THREAD_WAIT_CHILD, {GetParam().Mode});
  ASSERT_TRUE(Child.waitForStarted(5000));
  const bool Exited = Child.waitForFinished(10000);
  // A hung child is killed, but its output is still read below. The child flushes each line, so
  // what it measured before the hang survives.
  if (!Exited) {
    Child.kill();
    Child.waitForFinished(5000);
  }
  const QByteArray Output = Child.readAllStandardOutput();
  const std::map<std::string, std::string> Values = KeyValues(Output);
  auto Value = [&Values](const std::string& Key) {
    const auto It = Values.find(Key);
    // A key that was not printed reads as "missing", so a failed comparison says what was wrong.
    return It == Values.end() ? std::string("missing") : It->second;
  };
  for (const std::string Wait : {"wait1.", "wait2."}) {
    SCOPED_TRACE(Wait);
    EXPECT_EQ(Value(Wait + "ended"), "1");
    EXPECT_EQ(Value(Wait + "synchronized"), "1");
    EXPECT_EQ(Value(Wait + "terminated"), "1");
    // Must stop the test here, since std::stod throws on "missing".
    ASSERT_NE(Value(Wait + "cpu-ms"), "missing") << Output.toStdString();
    const double CpuMs = std::stod(Value(Wait + "cpu-ms"));
    const double WallMs = std::stod(Value(Wait + "wall-ms"));
    // The worker sleeps 500 ms, so a wait lasts at least that long and may use about 200 ms of
    // processor time. A wait that spins instead of blocking would use nearly all of it.
    EXPECT_LT(CpuMs, 0.4 * WallMs) << "the wait spent its time on the processor";
  }
  EXPECT_TRUE(Exited) << "the child hung: " << Output.toStdString();
  // Shows that the quit asked during the first wait was kept and still ended exec afterwards.
  EXPECT_EQ(Value("exec"), "0") << "exec did not return after the quit";
  EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Child.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Thread, ThreadUnderMainLoop,
                         ::testing::Values(TMainLoopCase{"Plain", "plain", false},
                                           TMainLoopCase{"SelfFreeing", "self-freeing", false},
                                           TMainLoopCase{"PlainUnixDispatcher", "plain", true},
                                           TMainLoopCase{"SelfFreeingUnixDispatcher", "self-freeing", true}),
                         [](const ::testing::TestParamInfo<TMainLoopCase>& Info) { return Info.param.Name; });

} // namespace
