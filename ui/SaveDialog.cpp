/*
 * Asks for a file name through the given dialog, or through a replaceable hook that bypasses it,
 * converting paths between file-system bytes and Qt strings.
 */
#include "ui/SaveDialog.h"

#include <utility>
#include <QByteArray>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace {

// A function-local static is built at its first use, so setting the hook works even during static
// initialisation.
TSaveDialogHook& Hook() {
  static TSaveDialogHook Instance;
  return Instance;
}

} // namespace

void SetSaveDialogHook(TSaveDialogHook NewHook) { Hook() = std::move(NewHook); }

std::optional<std::string> SaveDialogExecute(QFileDialog& Dialog, const std::string& FileName) {
  if (Hook())
    return Hook()(FileName);

  Dialog.selectFile(QFile::decodeName(QByteArray(FileName.data(), static_cast<qsizetype>(FileName.size()))));
  if (Dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  const QStringList Chosen = Dialog.selectedFiles();
  if (Chosen.isEmpty())
    return std::nullopt;
  return QFile::encodeName(Chosen.first()).toStdString();
}
