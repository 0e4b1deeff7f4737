/*
 * Builds a modal text window with two answers and reduces its run to one boolean. The constructor
 * lays out the buttons, the frame and a scrolling text view, then fills the view through the
 * setter that later callers can also use. The static entry creates the window, runs it, closes it
 * and compares the exit code.
 */
#include "gui/edition/mainwindow/DisclaimerController.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"

namespace
{

// Room for a few paragraphs; a longer text scrolls.
constexpr klplatform::WindowFrame kDisclaimerFrame = {0, 0, 520, 380};

}  // namespace

DisclaimerController::DisclaimerController(std::wstring text)
    : DialogBaseWindowController(kWindowTitle)
{
    std::vector<klplatform::HeadlessWindow::Button> buttons;
    buttons.push_back({klhelper::WStringToUtf8(TranslateStringID(L"IDS_DISCLAIMER_DECLINE")),
                       "\x1b", true, [this] { CloseDialogCancel(); }});
    buttons.push_back({klhelper::WStringToUtf8(TranslateStringID(L"IDS_DISCLAIMER_ACCEPT")), "\r",
                       true, [this] { CloseDialogOK(); }});
    const auto& window = GetWindow();
    window->SetButtons(std::move(buttons));
    window->SetFrame(kDisclaimerFrame);
    const auto stack = klgui::AddDialogStack(*window);
    const auto scroll = std::make_shared<klplatform::ScrollAreaView>();
    m_text = std::make_shared<klplatform::TextView>("Text");
    m_text->SetWraps(true);
    m_text->SetSelectable(true);
    scroll->AddSubview(m_text);
    stack->AddArranged(scroll, klplatform::ViewAlignment::Fill);
    // Comes last because the setter writes into m_text, which has to exist by then.
    SetDisclaimerText(std::move(text));
}

void DisclaimerController::SetDisclaimerText(std::wstring text)
{
    // The member keeps the wide text for DisclaimerText(), and the view gets a UTF-8 copy. After
    // the move only the member still holds the text, so the next line reads it from there.
    m_disclaimerText = std::move(text);
    m_text->SetText(klhelper::WStringToUtf8(m_disclaimerText));
}

bool DisclaimerController::ShowDisclaimerWithText(const std::wstring& text)
{
    const auto controller = std::make_shared<DisclaimerController>(text);
    const int code = controller->RunModal();
    controller->Close();
    return code == kCodeOK;
}
