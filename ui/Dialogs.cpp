/*
 * Turns a message request into a modal QMessageBox and the pressed button back into a
 * TModalResult. An installed hook takes the request first; without one, small mapping functions
 * pick icon, caption and buttons, and the call blocks until the box is answered. The hook is the
 * only state kept between calls and has no lock, so set and use it on one thread.
 */
#include "ui/Dialogs.h"
#include "platform/Latin1.h"

#include <utility>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Built on first use, so a hook can be set even while other static objects are still being
// constructed.
TMessageDlgHook& Hook() {
  static TMessageDlgHook Instance;
  return Instance;
}

QMessageBox::Icon IconOf(TMsgDlgType DlgType) {
  switch (DlgType) {
  case TMsgDlgType::mtWarning: return QMessageBox::Warning;
  case TMsgDlgType::mtError: return QMessageBox::Critical;
  case TMsgDlgType::mtInformation: return QMessageBox::Information;
  case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QString CaptionOf(TMsgDlgType DlgType) {
  switch (DlgType) {
  case TMsgDlgType::mtWarning: return QStringLiteral("Warning");
  case TMsgDlgType::mtError: return QStringLiteral("Error");
  case TMsgDlgType::mtInformation: return QStringLiteral("Information");
  case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirm");
  }
  return QString();
}

QMessageBox::StandardButton StandardButtonOf(TModalResult Result) {
  switch (Result) {
  case mrOk: return QMessageBox::Ok;
  case mrCancel: return QMessageBox::Cancel;
  case mrAbort: return QMessageBox::Abort;
  case mrNone: break;
  }
  return QMessageBox::NoButton;
}

} // namespace

// An empty function brings the real boxes back.
void SetMessageDlgHook(TMessageDlgHook NewHook) { Hook() = std::move(NewHook); }

int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, const std::vector<TModalResult>& Buttons) {
  if (Hook())
    return Hook()(Msg, DlgType, Buttons);

  QMessageBox Box(IconOf(DlgType), CaptionOf(DlgType), ToQString(Msg),
                  QMessageBox::NoButton, QApplication::activeWindow());
  // A name such as "<none>" in a message must show as typed, not as markup.
  Box.setTextFormat(Qt::PlainText);

  // Pairs each button with its result, in the caller's order, to translate the click back after
  // exec.
  std::vector<std::pair<QAbstractButton*, TModalResult>> Added;
  for (TModalResult Result : Buttons) {
    const QMessageBox::StandardButton Standard = StandardButtonOf(Result);
    if (Standard != QMessageBox::NoButton)
      Added.emplace_back(Box.addButton(Standard), Result);
  }
  // An empty list, or one holding just mrNone, gets OK, so back() and front() below have an
  // element.
  if (Added.empty())
    Added.emplace_back(Box.addButton(QMessageBox::Ok), mrOk);

  // Closing the box (title bar or Esc) answers Cancel when it is offered, else the last button.
  auto Escape = Added.back();
  for (const auto& Entry : Added)
    if (Entry.second == mrCancel)
      Escape = Entry;
  Box.setEscapeButton(Escape.first);
  Box.setDefaultButton(qobject_cast<QPushButton*>(Added.front().first));

  Box.exec();
  QAbstractButton* Clicked = Box.clickedButton();
  for (const auto& [Button, Result] : Added)
    if (Button == Clicked)
      return Result;
  // Reached when the clicked button is null or not among those added.
  return Escape.second;
}
