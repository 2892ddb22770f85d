#pragma once
// A worker thread in the manner of the class library's thread class, built on QThread:
// created suspended and started by Resume, an optional self-free after its completion event,
// Synchronize into the window thread, and WaitFor that keeps serving synchronised calls.
// The window thread is the thread of the QCoreApplication instance.
#include <atomic>
#include <functional>
#include <QObject>

class QEventLoop;
class QThread;

class TThread : public QObject {
  Q_OBJECT
public:
  explicit TThread(bool CreateSuspended);
  ~TThread() override; // only after the body has ended

  void Resume();   // starts the body (once)
  void WaitFor();  // returns once the body and the completion event have run
  bool Finished() const;

  bool FreeOnTerminate = false;                  // deleteLater after OnTerminate has returned
  std::function<void(TThread* Sender)> OnTerminate; // run on the window thread, Sender = this

protected:
  virtual void Execute() = 0; // must catch everything itself
  // Runs Method on the window thread while the caller waits; directly when already there.
  void Synchronize(const std::function<void()>& Method);

private:
  class TWorker;
  TWorker* FWorker = nullptr;
  bool FStarted = false;
  std::atomic<bool> FDone{false}; // body and completion event have run (set on the window thread)
  QEventLoop* FWaitLoop = nullptr; // the WaitFor under way on the window thread, if any
  void Finish();       // window thread: after the body ended
};
