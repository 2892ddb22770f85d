// Child process for the tests of WaitFor under a running main loop: a quit ends loops only
// while QCoreApplication::exec runs, which the test process itself never does.
// Argument "plain" or "self-freeing". Two waits run from inside exec, the first with a quit
// armed 50 ms after its start, the second once that quit was asked. For wait N it prints
// the lines "waitN.ended=", "waitN.synchronized=", "waitN.terminated=" (0 or 1),
// "waitN.cpu-ms=" and "waitN.wall-ms=", then "exec=" with what exec returned.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include "platform/Thread.h"

namespace {

double Seconds(clockid_t Clock) {
  timespec Now{};
  clock_gettime(Clock, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

void Print(const char* Key, long long Value) {
  std::printf("%s=%lld\n", Key, Value);
  std::fflush(stdout); // a hang later must not lose what was measured
}

struct TWaitRecord {
  std::atomic<bool> Ended = false;
  std::atomic<bool> Synchronized = false;
  bool Terminated = false;
};

// Sleeps, makes one synchronised call, and ends.
class TSleepyThread : public TThread {
public:
  explicit TSleepyThread(TWaitRecord& ARecord) : TThread(true), Record(ARecord) {}

protected:
  void Execute() override {
    QThread::msleep(500);
    Synchronize([this] { Record.Synchronized = QThread::currentThread() == QCoreApplication::instance()->thread(); });
    Record.Ended = true;
  }

private:
  TWaitRecord& Record;
};

void RunWait(int Number, bool SelfFreeing) {
  TWaitRecord Record;
  auto* Worker = new TSleepyThread(Record);
  Worker->FreeOnTerminate = SelfFreeing;
  Worker->OnTerminate = [&Record](TThread*) { Record.Terminated = true; };
  const double Cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  const double Wall = Seconds(CLOCK_MONOTONIC);
  Worker->Resume();
  Worker->WaitFor();
  const double CpuMs = (Seconds(CLOCK_PROCESS_CPUTIME_ID) - Cpu) * 1000;
  const double WallMs = (Seconds(CLOCK_MONOTONIC) - Wall) * 1000;
  const std::string Prefix = "wait" + std::to_string(Number) + ".";
  Print((Prefix + "ended").c_str(), Record.Ended);
  Print((Prefix + "synchronized").c_str(), Record.Synchronized);
  Print((Prefix + "terminated").c_str(), Record.Terminated);
  Print((Prefix + "cpu-ms").c_str(), static_cast<long long>(CpuMs));
  Print((Prefix + "wall-ms").c_str(), static_cast<long long>(WallMs));
  if (!SelfFreeing)
    delete Worker;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  if (argc != 2 || (std::strcmp(argv[1], "plain") != 0 && std::strcmp(argv[1], "self-freeing") != 0)) {
    std::fprintf(stderr, "usage: %s plain|self-freeing\n", argv[0]);
    return 2;
  }
  const bool SelfFreeing = std::strcmp(argv[1], "self-freeing") == 0;
  QTimer::singleShot(0, &App, [SelfFreeing] {
    QTimer::singleShot(50, QCoreApplication::instance(), &QCoreApplication::quit);
    RunWait(1, SelfFreeing);
    RunWait(2, SelfFreeing);
  });
  Print("exec", QCoreApplication::exec());
  return 0;
}
