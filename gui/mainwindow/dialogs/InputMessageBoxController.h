#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gui/mainwindow/dialogs/DialogBaseWindowController.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

// A small dialog that asks for one line of text: a prompt (the label), an
// edit field (the field "Text", the result text), OK and Cancel, one below
// the other. Main thread; owned by a shared pointer (the modal run keeps it
// alive).
class InputMessageBoxController : public DialogBaseWindowController
{
public:
    // The window title and the prompt.
    InputMessageBoxController(const std::wstring& title, const std::wstring& text);

    const std::wstring& GetLabel() const { return m_label; }
    void SetLabel(std::wstring label);
    const std::wstring& GetResultText() const { return m_resultText; }
    // Also the user's edit of the field.
    void SetResultText(std::wstring text);

    // Shows a dialog with an empty title and `prompt` as a sheet on the
    // parent window and runs it modally: the entered text after OK, the
    // empty text after Cancel (whatever was typed).
    static std::wstring AskForText(std::int64_t parentWindow, const std::wstring& prompt);
    // The same, but empty after Cancel (an empty text after OK).
    static std::optional<std::wstring> AskForTextOrCancel(std::int64_t parentWindow,
                                                          const std::wstring& prompt);

private:
    void ShowContent();

    std::wstring m_label;
    std::wstring m_resultText;
    std::shared_ptr<klplatform::TextView> m_prompt;
    std::shared_ptr<klplatform::EditableFieldView> m_field;
};

}  // namespace klgui
