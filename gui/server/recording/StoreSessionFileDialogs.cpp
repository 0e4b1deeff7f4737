#include "gui/server/recording/StoreSessionFileDialogs.h"

#include <cstddef>

#include "core/logging/Logging.h"
#include "gui/server/ServerMessageBoxes.h"
#include "gui/widgets/shared/SaveFileDialog.h"
#include "settings/records/IMessageBox.h"

namespace klgui
{

std::optional<std::wstring> StoreSessionFileDialogs::RunSaveDialog(const std::wstring& proposedName)
{
    std::wstring chosen = proposedName;
    if (!ShowSaveFileDialog(chosen, std::wstring(), {L"kls"}))
    {
        return std::nullopt;
    }
    return chosen;
}

int StoreSessionFileDialogs::ShowModal(const std::wstring& title, const std::wstring& text,
                                       const std::vector<std::wstring>& buttons, int focusedButton)
{
    const auto box = CreateServerMessageBox();
    if (!box)
    {
        klhelper::Log(L"StoreSessionFileDialogs: no message box can be shown",
                      klhelper::LogLevelWarning);
        return klshared::IMessageBox::kNoAnswer;
    }
    box->SetTitle(title);
    box->SetMessage(text);
    for (std::size_t index = 0; index < buttons.size(); ++index)
    {
        box->SetButton(static_cast<int>(index), buttons[index], nullptr);
    }
    box->SetFocusButton(focusedButton);
    return box->ShowModal();
}

}  // namespace klgui
