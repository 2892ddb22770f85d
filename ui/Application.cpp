#include "ui/Application.h"

#include "platform/Thread.h"
#include "ui/Dialogs.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // An error that an upload's completion event lets through is shown like any handler's.
  TThread::OnHandlerError = [](const std::exception_ptr& Error) {
    RunGuarded([&Error] { std::rethrow_exception(Error); });
  };
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  bool Result = false;
  RunGuarded([&] { Result = QApplication::notify(Receiver, Event); });
  return Result;
}

void ShowException(const std::exception& E) { MessageDlg(E.what(), TMsgDlgType::mtError, {mrOk}); }

void ShowUnknownException() { MessageDlg("Unexpected error", TMsgDlgType::mtError, {mrOk}); }
