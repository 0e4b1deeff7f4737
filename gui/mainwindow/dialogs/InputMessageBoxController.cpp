#include "gui/mainwindow/dialogs/InputMessageBoxController.h"

#include <memory>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{

constexpr klplatform::WindowFrame kInputFrame = {0, 0, 380, 110};

}  // namespace

InputMessageBoxController::InputMessageBoxController(const std::wstring& title,
                                                     const std::wstring& text)
    : DialogBaseWindowController(klhelper::WStringToUtf8(title)), m_label(text)
{
    GetWindow()->SetButtons({{klhelper::WStringToUtf8(TranslateStringID(L"IDS_CANCEL")), "\x1b",
                              true, [this] { CloseDialogCancel(); }},
                             {klhelper::WStringToUtf8(TranslateStringID(L"IDS_OK")), "\r", true,
                              [this] { CloseDialogOK(); }}});
    const auto& window = GetWindow();
    window->SetFrame(kInputFrame);
    const auto stack = AddDialogStack(*window);
    m_prompt = std::make_shared<klplatform::TextView>("Prompt");
    m_prompt->SetWraps(true);
    stack->AddArranged(m_prompt, klplatform::ViewAlignment::Fill);
    // The user types the text into the field ("set <window> Text <text>").
    m_field = std::make_shared<klplatform::EditableFieldView>("Text");
    m_field->SetEditHandler([this](const std::string& typed)
                            { m_resultText = klhelper::Utf8ToWString(typed); });
    stack->AddArranged(m_field, klplatform::ViewAlignment::Fill);
    window->SetInitialFirstResponder(m_field);
    ShowContent();
}

void InputMessageBoxController::SetLabel(std::wstring label)
{
    m_label = std::move(label);
    ShowContent();
}

void InputMessageBoxController::SetResultText(std::wstring text)
{
    m_resultText = std::move(text);
    ShowContent();
}

void InputMessageBoxController::ShowContent()
{
    m_prompt->SetText(klhelper::WStringToUtf8(m_label));
    m_field->SetText(klhelper::WStringToUtf8(m_resultText));
}

std::wstring InputMessageBoxController::AskForText(std::int64_t parentWindow,
                                                   const std::wstring& prompt)
{
    return AskForTextOrCancel(parentWindow, prompt).value_or(std::wstring());
}

std::optional<std::wstring> InputMessageBoxController::AskForTextOrCancel(
    std::int64_t parentWindow, const std::wstring& prompt)
{
    const auto dialog = std::make_shared<InputMessageBoxController>(L"", prompt);
    dialog->GetWindow()->SetSheetParent(parentWindow);
    const int code = dialog->RunModal();
    dialog->GetWindow()->SetSheetParent(0);
    dialog->Close();
    return code == kCodeOK ? std::optional<std::wstring>(dialog->GetResultText()) : std::nullopt;
}

}  // namespace klgui
