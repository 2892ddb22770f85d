#pragma once
// The file-save dialog, with a hook so tests can answer it without a person.
#include <functional>
#include <optional>
#include <string>

class QFileDialog;

// Offers FileName (a path in the file system's encoding) in Dialog and shows it modally; the
// chosen path in the same encoding, or nothing when the user cancels.
std::optional<std::string> SaveDialogExecute(QFileDialog& Dialog, const std::string& FileName);

// When set, SaveDialogExecute calls the hook with the offered name instead of showing the dialog.
using TSaveDialogHook = std::function<std::optional<std::string>(const std::string& OfferedName)>;
void SetSaveDialogHook(TSaveDialogHook Hook);
