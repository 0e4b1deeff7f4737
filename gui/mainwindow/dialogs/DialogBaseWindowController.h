#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "gui/mainwindow/dialogs/KLWindowController.h"

namespace klgui
{

// The base of the program's dialogs: background 2, scaled, and an end that
// matches how the dialog was opened (a modal run, a sheet on another window
// or a plain window). OK and Cancel buttons call CloseDialogOK and
// CloseDialogCancel; a dialog that checks its input overrides CloseDialogOK
// and calls the base only when the input is accepted. Main thread; the
// modal run goes on the message boxes' main loop (MessageBoxEnvironment).
class DialogBaseWindowController : public KLWindowController
{
public:
    static constexpr int kCodeOK = 1;
    static constexpr int kCodeCancel = 0;

    using KLWindowController::KLWindowController;

    int BackgroundID() const override { return 2; }
    bool ScaleBackground() const override { return true; }

    // Shows the window and runs the loop until CloseDialog ends the run;
    // answers its code (Cancel when the loop ends first).
    int RunModal();
    // Shows the window as a sheet on the parent window; CloseDialog hands
    // its code to `didEnd`, after which the sheet is ordered out.
    void BeginSheet(std::int64_t parentWindow, std::function<void(int)> didEnd);
    bool IsModalPanel() const { return m_modalRunning; }
    bool IsSheet() const { return static_cast<bool>(m_sheetDidEnd); }

    void CloseDialog(int code);
    virtual void CloseDialogOK() { CloseDialog(kCodeOK); }
    virtual void CloseDialogCancel() { CloseDialog(kCodeCancel); }

protected:
    // The title bar's close button cancels the dialog.
    void CloseButtonPressed() override { CloseDialogCancel(); }

private:
    bool m_modalRunning = false;
    std::optional<int> m_modalCode;
    std::function<void(int)> m_sheetDidEnd;
};

}  // namespace klgui
