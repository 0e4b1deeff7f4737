#include "gui/preferences/PreferencesPasswordWindowController.h"

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "gui/preferences/pages/PreferencesPageValues.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace
{
constexpr klplatform::WindowFrame kPasswordFrame = {0, 0, 340, 150};
}  // namespace

PreferencesPasswordWindowController::PreferencesPasswordWindowController(std::string tabIdentifier,
                                                                         DidEnd didEnd)
    : DialogBaseWindowController(LocalisedText(L"IDS_OPTIONS_PASSWORD_TITLE")),
      m_tabIdentifier(std::move(tabIdentifier)),
      m_didEnd(std::move(didEnd))
{
    const auto& window = GetWindow();
    window->SetFrame(kPasswordFrame);
    window->SetButtons(
        {{LocalisedText(L"IDS_CANCEL"), "\x1b", true, [this] { CloseDialogCancel(); }},
         {LocalisedText(L"IDS_OK"), "\r", true, [this] { CloseDialogOK(); }}});
    const auto stack = AddDialogStack(*window);
    stack->AddArranged(std::make_shared<klplatform::TextView>(
        "Message", LocalisedText(L"IDS_OPTIONS_PASSWORD_MESSAGE")));
    auto field = std::make_shared<klplatform::EditableFieldView>(kPasswordField, true);
    field->SetLabel(kPasswordField);
    field->SetEditHandler(
        [this](const std::string& text)
        { m_passwordObfuscator.SetPrivatePassword(klhelper::Utf8ToWString(text)); });
    stack->AddArranged(field, klplatform::ViewAlignment::Fill);
    window->SetInitialFirstResponder(field);
}

void PreferencesPasswordWindowController::CloseDialogOK()
{
    Finish(kCodeOK);
}

void PreferencesPasswordWindowController::CloseDialogCancel()
{
    Finish(kCodeCancel);
}

void PreferencesPasswordWindowController::Finish(int code)
{
    // The handler may let go of the dialog: it is held until the end here.
    const auto self = shared_from_this();
    CloseDialog(code);
    if (const DidEnd didEnd = std::move(m_didEnd))
    {
        didEnd(*this, code);
    }
    SetInstance(nullptr);
}

}  // namespace klgui
