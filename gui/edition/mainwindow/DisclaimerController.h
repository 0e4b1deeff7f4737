#pragma once

#include <memory>
#include <string>

#include "gui/mainwindow/dialogs/DialogBaseWindowController.h"
#include "platform/application/windows/views/DisplayViews.h"

// The disclaimer of a customised module, shown modally at launch: the window
// "Disclaimer" with the text (selectable, scrolling when long), and buttons to accept (Return) or
// decline (Escape, or closing the window). Main thread.
class DisclaimerController : public klgui::DialogBaseWindowController
{
public:
    static constexpr const char* kWindowTitle = "Disclaimer";

    explicit DisclaimerController(std::wstring text);

    // Runs the window modally; true only when the user accepted, so any
    // other end of the run counts as declined.
    static bool ShowDisclaimerWithText(const std::wstring& text);

    const std::wstring& DisclaimerText() const { return m_disclaimerText; }
    void SetDisclaimerText(std::wstring text);

private:
    std::wstring m_disclaimerText;
    std::shared_ptr<klplatform::TextView> m_text;
};
