#include "gui/mainwindow/dialogs/AccessControlWrapper.h"

#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

AccessControlWrapper::AccessControlWrapper(int kind) : m_kind(kind)
{
    PullAccessControls();
}

std::wstring AccessControlWrapper::Key(const wchar_t* name) const
{
    return std::wstring(m_kind == 0 ? L"AccessControl\\AC_Client_" : L"AccessControl\\AC_Server_") +
           name;
}

void AccessControlWrapper::PullAccessControls()
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return;
    }
    const std::wstring type = Key(L"AccessControlType");
    const std::wstring fileTransfer = Key(L"Custom_FileTransferAccess");
    if (settings->IsPropertyRegistered(type))
    {
        m_accessControlType = settings->GetInt(type);
    }
    if (settings->IsPropertyRegistered(fileTransfer))
    {
        m_fileTransferAccess = settings->GetInt(fileTransfer);
    }
}

}  // namespace klgui
