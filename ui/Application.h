#pragma once
// The application object: runs the event loop and is the default handler for errors that an
// event handler lets through, which it shows in a modal error box before the program goes on.
#include <exception>
#include <QApplication>

class TApplication : public QApplication {
public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* Receiver, QEvent* Event) override;
};

// Shows the message of an error that nothing else handled in a modal error box.
void ShowException(const std::exception& E);
void ShowUnknownException();

// Runs a handler that a widget's signal calls and shows what it lets through as the default
// handler does, so that no error unwinds through the toolkit's own code. A template, so that
// every event the application delivers is guarded without wrapping the call in an allocation.
template <typename THandler>
void RunGuarded(THandler&& Handler) {
  try {
    Handler();
  } catch (const std::exception& E) {
    ShowException(E);
  } catch (...) {
    ShowUnknownException();
  }
}
