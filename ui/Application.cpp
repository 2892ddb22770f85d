#include "ui/Application.h"

#include "ui/Dialogs.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  bool Result = false;
  RunGuarded([&] { Result = QApplication::notify(Receiver, Event); });
  return Result;
}

void ShowException(const std::exception& E) { MessageDlg(E.what(), TMsgDlgType::mtError, {mrOk}); }

void ShowUnknownException() { MessageDlg("Unexpected error", TMsgDlgType::mtError, {mrOk}); }
