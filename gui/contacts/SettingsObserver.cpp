#include "gui/contacts/SettingsObserver.h"

#include <string>
#include <utility>

#include <boost/signals2/connection.hpp>

#include "core/logging/Logging.h"
#include "gui/client/window/ClientWindowBase.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace
{

void LogNotAvailable(const wchar_t* what)
{
    klhelper::Log(std::wstring(L"SettingsObserver: ") + what + L" is not available here",
                  klhelper::LogLevelWarning);
}

}  // namespace

std::shared_ptr<SettingsObserver> SettingsObserver::Create(
    std::shared_ptr<klhelper::ISettings> settings, Actions actions)
{
    auto observer = std::make_shared<SettingsObserver>(std::move(actions));
    observer->m_settings = settings;
    if (settings)
    {
        observer->Subscribe(*settings);
    }
    return observer;
}

SettingsObserver::SettingsObserver(Actions actions) : m_actions(std::move(actions)) {}

SettingsObserver::~SettingsObserver()
{
    for (auto& connection : m_connections)
    {
        connection.disconnect();
    }
}

void SettingsObserver::Subscribe(klhelper::ISettings& settings)
{
    using BoolAction = void (SettingsObserver::*)(bool);
    // "Always_Online" has no action here; it is observed all the same.
    static const struct
    {
        const wchar_t* key;
        BoolAction act;
    } kBoolKeys[] = {
        {L"HideOnlineStateOfKL", &SettingsObserver::OnHideOnlineStateChanged},
        {L"ChatToThisMachine", &SettingsObserver::OnChatToThisMachineChanged},
        {klshared::UserSettingsKeys::ClientTabs, &SettingsObserver::OnClientTabsChanged},
        {L"Always_Online", nullptr},
        {klshared::UserSettingsKeys::AccessControl_AC_Pres_Autostart,
         &SettingsObserver::OnPresentationAutostartChanged},
        {L"Security_Adminrights", &SettingsObserver::OnAdminRightsChanged},
    };
    const std::weak_ptr<SettingsObserver> weakSelf = shared_from_this();
    const std::weak_ptr<klhelper::ISettings> weakSettings = m_settings;
    for (const auto& row : kBoolKeys)
    {
        const BoolAction act = row.act;
        m_connections.push_back(settings.ConnectBoolChanged(
            row.key,
            [weakSelf, weakSettings, act](const std::wstring& key, bool previous)
            {
                const auto self = weakSelf.lock();
                const auto current = weakSettings.lock();
                if (!self || !current)
                {
                    return;
                }
                const bool now = current->GetBool(key);
                if (now != previous && act)
                {
                    (self.get()->*act)(now);
                }
            }));
    }
    m_connections.push_back(
        settings.ConnectIntChanged(L"Security_PasswordStrength",
                                   [weakSelf, weakSettings](const std::wstring& key, int previous)
                                   {
                                       const auto self = weakSelf.lock();
                                       const auto current = weakSettings.lock();
                                       if (!self || !current)
                                       {
                                           return;
                                       }
                                       const int now = current->GetInt(key);
                                       if (now != previous)
                                       {
                                           self->OnPasswordStrengthChanged(now);
                                       }
                                   }));
    // The user name has no action here either.
    m_connections.push_back(settings.ConnectStringChanged(
        klshared::UserSettingsKeys::Username, [](const std::wstring&, const std::wstring&) {}));
}

void SettingsObserver::OnHideOnlineStateChanged(bool)
{
    SendClientInfo(true);
}

void SettingsObserver::OnChatToThisMachineChanged(bool now)
{
    SendInfoValue(kChatToThisMachineDisabled, now ? 0 : 1);
    SendClientInfo(false);
}

void SettingsObserver::OnPasswordStrengthChanged(int now)
{
    if (!m_actions.enforcePasswordSecurity)
    {
        LogNotAvailable(L"the password security of incoming sessions");
        return;
    }
    m_actions.enforcePasswordSecurity(now);
}

void SettingsObserver::OnClientTabsChanged(bool)
{
    if (m_actions.applyClientTabs)
    {
        m_actions.applyClientTabs();
        return;
    }
    ClientWindowBase::ApplyTabSetting();
}

void SettingsObserver::OnPresentationAutostartChanged(bool now)
{
    SendInfoValue(kPresentationAutostart, now ? 1 : 0);
}

void SettingsObserver::OnAdminRightsChanged(bool now)
{
    SendInfoValue(kAdminRights, now ? 1 : 0);
}

void SettingsObserver::SendInfoValue(std::uint32_t key, std::int64_t value)
{
    if (m_actions.sendInfoValue)
    {
        m_actions.sendInfoValue(key, value);
        return;
    }
    if (const auto endpoint = klshared::GetSettingsIpcEndpoint())
    {
        klshared::SendInfoValue(*endpoint, key, value);
        return;
    }
    LogNotAvailable(L"the service link for a keyed value");
}

void SettingsObserver::SendClientInfo(bool withHideOnlineState)
{
    if (!m_actions.sendClientInfo)
    {
        LogNotAvailable(L"the contact-list client information");
        return;
    }
    m_actions.sendClientInfo(withHideOnlineState);
}

}  // namespace klgui
