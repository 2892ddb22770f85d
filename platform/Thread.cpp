#include "platform/Thread.h"

#include <exception>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace {

QThread* WindowThread() {
  QCoreApplication* App = QCoreApplication::instance();
  return App ? App->thread() : nullptr;
}

bool OnWindowThread() {
  QThread* Window = WindowThread();
  return Window == nullptr || Window == QThread::currentThread();
}

} // namespace

class TThread::TWorker : public QThread {
public:
  explicit TWorker(TThread* Owner) : QThread(Owner), FOwner(Owner) {}

protected:
  void run() override {
    // The body is meant to catch everything; this keeps a stray exception off Qt's thread entry.
    try {
      FOwner->Execute();
    } catch (...) {
    }
  }

private:
  TThread* FOwner;
};

TThread::TThread(bool CreateSuspended) : FWorker(new TWorker(this)), FStartQueued(!CreateSuspended) {
  // Connected before any start, so the completion event can never be missed.
  connect(FWorker, &QThread::finished, this, [this] { Finish(); }, Qt::QueuedConnection);
  if (!CreateSuspended) {
    // The derived object is not complete yet inside this constructor: start once it is.
    QMetaObject::invokeMethod(this, [this] { Resume(); }, Qt::QueuedConnection);
  }
}

TThread::~TThread() { WaitForBody(); }

void TThread::WaitForBody() { FWorker->wait(); }

void TThread::Resume() {
  if (FStarted.exchange(true))
    return;
  FWorker->start();
}

void TThread::WaitFor() {
  if (FStartQueued)
    Resume(); // the queued start finds it started
  if (!FStarted || FDone)
    return;
  if (WindowThread() != QThread::currentThread()) {
    FWorker->wait();
    return;
  }
  ServeUntilDone();
  // A self-freeing thread may be gone now: touch no member after the wait.
  // A quit asked meanwhile reached the dispatcher inside the wait; woken, the loops below
  // see their exit flags.
  WakeWindowThread();
}

void TThread::ServeUntilDone() {
  // Blocking in the dispatcher serves synchronised calls, queued completions of every worker
  // and sockets of the window thread, but no user input. No local event loop: once a quit was
  // asked, each new one would return at once. Inside its own completion event the body has
  // ended already and the rest of that event can only run after this returns.
  const QPointer<TThread> Self(this);
  while (Self && !FDone && !FTerminating)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

bool TThread::Finished() const { return FDone; }

void TThread::Synchronize(const std::function<void()>& Method) {
  if (OnWindowThread()) {
    Method();
    return;
  }
  // An exception of Method is handed back to the worker instead of escaping the event loop.
  std::exception_ptr Failure;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&Method, &Failure] {
        try {
          Method();
        } catch (...) {
          Failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (Failure)
    std::rethrow_exception(Failure);
}

void TThread::Finish() {
  // The thread's end runs whatever the completion event does: a waiting WaitFor returns and a
  // self-freeing thread goes. Its error is reported only after that.
  FTerminating = true;
  std::exception_ptr Failure;
  if (OnTerminate) {
    try {
      OnTerminate(this);
    } catch (...) {
      Failure = std::current_exception();
    }
  }
  FDone = true;
  // A dispatcher that delivered this event may block again before a waiting WaitFor looks.
  WakeWindowThread();
  if (FreeOnTerminate)
    deleteLater();
  if (Failure)
    ReportHandlerError(Failure); // touches no member: a self-freeing thread may be gone after it
}

void TThread::WakeWindowThread() {
  QThread* Window = WindowThread();
  if (QAbstractEventDispatcher* Dispatcher = Window ? Window->eventDispatcher() : nullptr)
    Dispatcher->wakeUp();
}

void TThread::ReportHandlerError(const std::exception_ptr& Error) {
  // The report itself must not throw into the event loop either.
  try {
    if (OnHandlerError) {
      OnHandlerError(Error);
      return;
    }
    std::rethrow_exception(Error);
  } catch (const std::exception& E) {
    qWarning("Completion event failed: %s", E.what());
  } catch (...) {
    qWarning("Completion event failed");
  }
}
