#include "gui/widgets/sessionlist/entries/SessionListEntryHelpers.h"

#include <exception>

#include "core/bytes/PropertyValue.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/sessionlist/entries/SessionListServices.h"
#include "session/channel/CPseudoSocket.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/MessageBoxHandler.h"

namespace klgui
{
namespace sessionlist_entry
{

namespace
{

constexpr int kWarningIcon = 3;

template <typename Value, typename Read>
Value ReadSetting(const wchar_t* key, Read read)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return Value();
    }
    try
    {
        return read(*settings, key);
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(L"SessionListEntry: reading a user setting", error);
        return Value();
    }
}

void WriteValue(const wchar_t* key, const klhelper::PropertyValue& value)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return;
    }
    try
    {
        settings->SetProperty(key, value, false, klhelper::ChangedByLogic);
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(L"SessionListEntry: writing a user setting", error);
    }
}

}  // namespace

std::uint32_t SocketIDOf(const CServerClientBaseGUI& session)
{
    const auto socket = session.GetPseudoSocket();
    return socket ? socket->GetSocketID() : session.GetSessionID();
}

std::int64_t ReadInt64Setting(const wchar_t* key)
{
    return ReadSetting<std::int64_t>(
        key, [](auto& settings, const wchar_t* name) { return settings.GetInt64(name); });
}

bool ReadBoolSetting(const wchar_t* key)
{
    return ReadSetting<bool>(
        key, [](auto& settings, const wchar_t* name) { return settings.GetBool(name); });
}

int ReadIntSetting(const wchar_t* key)
{
    return ReadSetting<int>(
        key, [](auto& settings, const wchar_t* name) { return settings.GetInt(name); });
}

void WriteSetting(const wchar_t* key, std::int64_t value)
{
    WriteValue(key, klhelper::PropertyValue(value));
}

void WriteSetting(const wchar_t* key, const std::wstring& value)
{
    WriteValue(key, klhelper::PropertyValue(value));
}

void ShowNoticeModal(const wchar_t* titleId, const wchar_t* textId)
{
    const auto box = CMessageBoxImpl::FromIds(titleId, textId, klshared::IMessageBox::MBBtnOK, 0, 0,
                                              0, 0, klshared::IMessageBox::kNoAnswer);
    box->SetIcon(kWarningIcon);
    box->ShowModal();
}

void ShowWaitingBox(klshared::CKLMessageBoxHandler& owner, const wchar_t* titleId,
                    std::uint32_t boxID)
{
    const auto box = CMessageBoxImpl::FromIds(titleId, L"IDS_ACCESS_WAITFORCONFIRMATION",
                                              klshared::IMessageBox::MBBtnOK, 0, 0, 0, 0,
                                              klshared::IMessageBox::kNoAnswer);
    box->SetCategory(kWaitingBoxCategory);
    box->SetID(static_cast<int>(boxID));
    box->Show();
    owner.AddMessageBox(box);
}

bool HasOpenWaitingBox(const klshared::CKLMessageBoxHandler& owner, std::uint32_t boxID)
{
    return owner.HasOpenMessageBox(kWaitingBoxCategory, static_cast<int>(boxID));
}

std::shared_ptr<IKLWidget> GetOrCreateWidget(const std::shared_ptr<CServerClientBaseGUI>& session,
                                             WidgetType type)
{
    if (!session)
    {
        return nullptr;
    }
    const auto manager = CWidgetManager::GetInstance();
    std::shared_ptr<IKLWidget> widget = manager->GetWidget(type, session);
    if (!widget)
    {
        widget = session->GetEndpointSide() == kSessionKindOutgoing
                     ? manager->CreateClientWidget(type, session, false, true, true, false)
                     : manager->CreateWidget(type, session->GetControlPanel(), session, true, false,
                                             true, false, -1, false);
    }
    if (!widget)
    {
        return nullptr;
    }
    manager->ShowWidget(widget,
                        CWidgetManager::kShowFlashIfExpanded | CWidgetManager::kShowFlashIfHidden);
    if (const auto view = widget->GetView())
    {
        view->SetFocus();
    }
    return widget;
}

void OpenConnectionInfo(std::shared_ptr<IConnectionInfoWindow>& holder,
                        const std::shared_ptr<CServerClientBaseGUI>& session,
                        const std::wstring& partnerName)
{
    const auto make = GetSessionListServices().makeConnectionInfo;
    if (!session || !make)
    {
        return;
    }
    // The previous window closes as its holder is replaced.
    holder = make(session, partnerName);
    if (holder)
    {
        holder->Show();
    }
}

}  // namespace sessionlist_entry
}  // namespace klgui
