// The message box itself, answered by a timer as a user would answer it.
#include <functional>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include "ui/Dialogs.h"

namespace {

// Runs Answer on the box once it is up; a box still open after a few seconds is closed by force.
int AnswerBox(const std::vector<TModalResult>& Buttons, const std::function<void(QMessageBox&)>& Answer,
              QString* ShownText = nullptr) {
  // MessageDlg() does not return before the box is answered, so the answering timers are started
  // first and fire from the box's own event loop.
  QTimer Poll;
  Poll.setInterval(10);
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box)
      return;
    // Stopped before Answer runs, so that a later tick cannot answer a second time.
    Poll.stop();
    if (ShownText)
      *ShownText = Box->text();
    Answer(*Box);
  });
  QTimer Guard;
  Guard.setSingleShot(true);
  // If Answer leaves the box open, closing it lets MessageDlg() return and the test fail on its
  // result instead of hanging.
  QObject::connect(&Guard, &QTimer::timeout, [] {
    if (QWidget* Box = QApplication::activeModalWidget())
      Box->close();
  });
  Poll.start();
  Guard.start(5000);
  return MessageDlg("Caf\xE9 <b>&amp;</b>", TMsgDlgType::mtError, Buttons);
}

QAbstractButton* ButtonOf(QMessageBox& Box, QMessageBox::StandardButton Which) { return Box.button(Which); }

TEST(MessageDlgTest, AnswersAreTheButtonsPressed) {
  const struct {
    const char* Label;
    std::vector<TModalResult> Buttons;
    QMessageBox::StandardButton Press;
    int Result;
  } Cases[] = {
      {"OK", {mrOk}, QMessageBox::Ok, mrOk},
      {"OK of two", {mrOk, mrCancel}, QMessageBox::Ok, mrOk},
      {"Cancel of two", {mrOk, mrCancel}, QMessageBox::Cancel, mrCancel},
      {"Abort", {mrAbort}, QMessageBox::Abort, mrAbort},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    EXPECT_EQ(AnswerBox(Case.Buttons, [&](QMessageBox& Box) { ButtonOf(Box, Case.Press)->click(); }), Case.Result);
  }
}

TEST(MessageDlgTest, ClosingAnswersCancelWhenOfferedElseTheLastButton) {
  const auto Close = [](QMessageBox& Box) { Box.close(); };
  EXPECT_EQ(AnswerBox({mrOk, mrCancel}, Close), mrCancel);
  // No mrCancel is offered here, so closing gives the last button, mrAbort.
  EXPECT_EQ(AnswerBox({mrAbort}, Close), mrAbort);
  EXPECT_EQ(AnswerBox({mrOk}, Close), mrOk);
}

TEST(MessageDlgTest, ShowsLatin1TextAsPlainText) {
  QString Shown;
  AnswerBox({mrOk}, [](QMessageBox& Box) { Box.close(); }, &Shown);
  // The single byte E9 has become the character U+00E9, and the tags and the entity are still
  // there as typed.
  EXPECT_EQ(Shown, QString::fromUtf8("Caf\u00E9 <b>&amp;</b>"));
}

TEST(MessageDlgTest, HookAnswersInsteadOfABox) {
  std::string Seen;
  // mrAbort is not among the buttons offered below, so that result can have come from the hook
  // alone.
  SetMessageDlgHook([&](const std::string& Msg, TMsgDlgType, const std::vector<TModalResult>&) {
    Seen = Msg;
    return int(mrAbort);
  });
  EXPECT_EQ(MessageDlg("asked", TMsgDlgType::mtConfirmation, {mrOk, mrCancel}), mrAbort);
  // The hook refers to the local Seen and must not outlive this test; later tests also need real
  // boxes.
  SetMessageDlgHook(nullptr);
  EXPECT_EQ(Seen, "asked");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
