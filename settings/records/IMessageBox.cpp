#include "settings/records/IMessageBox.h"

#include <map>

namespace klshared
{

void IMessageBox::SetButton(int index, const std::wstring& text, ButtonCallback callback)
{
    switch (index)
    {
        case 0:
            SetButton1(text, std::move(callback));
            break;
        case 1:
            SetButton2(text, std::move(callback));
            break;
        case 2:
            SetButton3(text, std::move(callback));
            break;
        case 3:
            SetButton4(text, std::move(callback));
            break;
        default:
            break;
    }
}

std::wstring GetMessageBoxButtonText(
    int kind, const std::function<std::wstring(const std::wstring&)>& translate)
{
    static const std::map<int, const wchar_t*> kButtonTexts{{1, L"IDS_OK"},
                                                            {2, L"IDS_CANCEL"},
                                                            {3, L"IDS_FT_ALLOW"},
                                                            {4, L"IDS_DENY"},
                                                            {5, L"IDS_FT_BUTTON_OVERWRITE"},
                                                            {6, L"IDS_FT_BUTTON_SKIP"},
                                                            {7, L"IDS_FT_BUTTON_RESUME"},
                                                            {8, L"IDS_FT_BUTTON_RETRY"},
                                                            {9, L"IDS_FT_ALLOWALL"},
                                                            {10, L"IDS_PROXY_SETTINGS"},
                                                            {11, L"IDS_FT_BUTTON_OVERWRITEALL"},
                                                            {12, L"IDS_SHOW_INFO"},
                                                            {13, L"IDS_DISABLE"},
                                                            {14, L"IDS_EXIT"},
                                                            {15, L"IDS_SKIP_PASSWORD"},
                                                            {16, L"IDS_DEFINE_PASSWORD"},
                                                            {17, L"IDS_SHOW_SCREEN"},
                                                            {18, L"IDS_REBOOT"},
                                                            {19, L"IDS_LOGOFF"},
                                                            {20, L"IDS_DELETE"},
                                                            {21, L"IDS_BUDDY_CHAT_MENU_CONNECT"},
                                                            {22, L"IDS_INSTALL_FULL"},
                                                            {23, L"IDS_UPDATE"},
                                                            {24, L"IDS_REMOVE"},
                                                            {25, L"IDS_DECLINE"},
                                                            {26, L"IDS_RESET"},
                                                            {27, L"IDS_CLEAR_HISTORY"},
                                                            {29, L"IDS_SAVE_AS"},
                                                            {30, L"IDS_COPY_TO_CLIPBOARD"},
                                                            {31, L"IDS_BUTTON_END_MEETING"},
                                                            {32, L"IDS_BUTTON_LEAVE_MEETING"},
                                                            {33, L"IDS_BUTTON_ACTIVATE"},
                                                            {34, L"IDS_JOIN"},
                                                            {35, L"IDS_ABORT"},
                                                            {36, L"IDS_INSTALL"},
                                                            {37, L"IDS_CONTINUE"},
                                                            {38, L"IDS_BUTTON_END_REMOTECONTROL"},
                                                            {39, L"IDS_BUTTON_LEAVE_REMOTECONTROL"},
                                                            {40, L"IDS_APPLY"},
                                                            {41, L"IDS_BUTTON_CLOSE_AND_REMOVE"},
                                                            {42, L"IDS_BUTTON_RECONNECT"},
                                                            {43, L"IDS_BUTTON_ABORT_FILETRANSFER"},
                                                            {44, L"IDS_CLOSE_ALL"},
                                                            {45, L"IDS_BUTTON_SWITCH"},
                                                            {46, L"IDS_ACCEPT"}};
    const auto found = kButtonTexts.find(kind);
    if (found == kButtonTexts.end())
    {
        return L"Undefined";
    }
    return translate ? translate(found->second) : std::wstring(found->second);
}

}  // namespace klshared
