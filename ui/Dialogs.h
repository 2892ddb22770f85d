#pragma once
// Modal message boxes of the window, with a hook so tests can answer them without a person.
#include <functional>
#include <string>
#include <vector>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3 };

// Shows Msg (8-bit text) with the given buttons and returns the one pressed; closing the box
// returns mrCancel when Cancel is offered, else the last button.
int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, const std::vector<TModalResult>& Buttons);

// When set, MessageDlg calls the hook instead of showing a box and returns its answer.
using TMessageDlgHook =
    std::function<int(const std::string& Msg, TMsgDlgType DlgType, const std::vector<TModalResult>& Buttons)>;
void SetMessageDlgHook(TMessageDlgHook Hook);
