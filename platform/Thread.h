#pragma once
// A worker thread in the manner of the class library's thread class, built on QThread:
// created suspended and started by Resume, an optional self-free after its completion event,
// Synchronize into the window thread, and WaitFor that keeps serving synchronised calls.
// The window thread is the thread of the QCoreApplication instance.
#include <atomic>
#include <exception>
#include <functional>
#include <QObject>

class QThread;

class TThread : public QObject {
  Q_OBJECT
public:
  explicit TThread(bool CreateSuspended);
  ~TThread() override; // only after the body has ended

  void Resume();   // starts the body (once)
  // On the window thread: returns once the body and the completion event have run, also when
  // the application is asked to quit meanwhile (inside that completion event: at once);
  // elsewhere it joins the body. A thread created running whose start is still queued is
  // started first.
  void WaitFor();
  bool Finished() const;

  bool FreeOnTerminate = false;                  // deleteLater after OnTerminate has returned
  std::function<void(TThread* Sender)> OnTerminate; // run on the window thread, Sender = this

  // Receives, on the window thread, an error that a completion event let through, once the
  // thread's end has run; the application shows it. Unset, the error goes to the debug output.
  static inline std::function<void(const std::exception_ptr& Error)> OnHandlerError;

protected:
  virtual void Execute() = 0; // must catch everything itself
  // Runs Method on the window thread while the caller waits; directly when already there.
  void Synchronize(const std::function<void()>& Method);
  // Joins the body. A class whose members the body uses calls it first in its destructor,
  // so that no member goes while the body may still read it.
  void WaitForBody();

private:
  class TWorker;
  TWorker* FWorker = nullptr;
  std::atomic<bool> FStarted{false};
  const bool FStartQueued;        // created running: Resume is queued until construction ends
  bool FTerminating = false;      // the completion event has begun (window thread)
  std::atomic<bool> FDone{false}; // body and completion event have run (set on the window thread)
  void ServeUntilDone(); // window thread: the wait of WaitFor
  void Finish();       // window thread: after the body ended
  static void WakeWindowThread();
  static void ReportHandlerError(const std::exception_ptr& Error);
};
