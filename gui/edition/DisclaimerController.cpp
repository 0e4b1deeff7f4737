/*
 * Shows a disclaimer in a modal dialog and reports the user's choice: Decline closes it as
 * cancelled, Accept as OK, and only the OK code makes ShowDisclaimerWithText return true.
 */
#include "gui/edition/DisclaimerController.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "platform/application/windows/HeadlessWindow.h"

DisclaimerController::DisclaimerController(std::wstring text)
    : DialogBaseWindowController(kWindowTitle)
{
    std::vector<klplatform::HeadlessWindow::Button> buttons;
    // Escape stands for declining and Return for accepting, so both answers can be given from the
    // keyboard.
    buttons.push_back({klhelper::WStringToUtf8(TranslateStringID(L"IDS_DISCLAIMER_DECLINE")),
                       "\x1b", true, [this] { CloseDialogCancel(); }});
    buttons.push_back({klhelper::WStringToUtf8(TranslateStringID(L"IDS_DISCLAIMER_ACCEPT")), "\r",
                       true, [this] { CloseDialogOK(); }});
    GetWindow()->SetButtons(std::move(buttons));
    SetDisclaimerText(std::move(text));
}

void DisclaimerController::SetDisclaimerText(std::wstring text)
{
    m_disclaimerText = std::move(text);
    GetWindow()->SetLabel("Text", klhelper::WStringToUtf8(m_disclaimerText));
}

bool DisclaimerController::ShowDisclaimerWithText(const std::wstring& text)
{
    const auto controller = std::make_shared<DisclaimerController>(text);
    // RunModal blocks until a button has closed the dialog, and the local pointer keeps the
    // controller alive meanwhile.
    const int code = controller->RunModal();
    controller->Close();
    return code == kCodeOK;
}
