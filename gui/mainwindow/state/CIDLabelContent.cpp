#include "gui/mainwindow/state/CIDLabelContent.h"

#include "core/bytes/PropertyValue.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/PropertyFlags.h"

namespace klgui
{

int CIDLabelContent::ComputeState(bool networkAvailable, bool loggedIn, bool directLan,
                                  bool lanOnly)
{
    if (networkAvailable && ((directLan && (!loggedIn || lanOnly)) || (loggedIn && lanOnly)))
    {
        return 2;
    }
    return loggedIn && !lanOnly ? 1 : 0;
}

void CIDLabelContent::Start(CGUIStateManager& /*manager*/)
{
    if (const auto settings = klshared::GetUserSettings())
    {
        std::weak_ptr<CGUIState> weakSelf = weak_from_this();
        const auto post = [weakSelf](const std::wstring&, bool)
        {
            if (const auto self = weakSelf.lock())
            {
                self->PostUpdate();
            }
        };
        // "NetworkAvail" twice, as the label has always listened: its second
        // update finds nothing changed.
        for (const wchar_t* key : {L"NetworkAvail", L"Is_Logged_In", L"NetworkAvail", L"LanOnly"})
        {
            m_connections.emplace_back(settings->ConnectBoolChanged(key, post));
        }
        m_connections.emplace_back(settings->ConnectIntChanged(
            L"ClientIdOfSession", [post](const std::wstring& key, int) { post(key, true); }));
    }
    PostUpdate();
}

void CIDLabelContent::Stop()
{
    m_connections.clear();
}

void CIDLabelContent::UpdateImpl()
{
    std::lock_guard<std::mutex> lock(m_updateLock);
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return;
    }
    const bool network = settings->GetBool(L"NetworkAvail");
    const bool loggedIn = settings->GetBool(L"Is_Logged_In");
    const bool directLan = settings->GetBool(L"General_DirectLAN");
    const bool lanOnly = settings->GetBool(L"LanOnly");
    const std::int32_t sessionId = settings->GetInt(L"ClientIdOfSession");
    const std::int32_t tsUserId = settings->GetInt(L"ClientIDOfTSUser");
    const std::int32_t serverId = settings->GetInt(L"ClientIDOfServer");
    const int state = ComputeState(network, loggedIn, directLan, lanOnly);
    const bool multiUser =
        klhelper::IsTerminalServerMode() && settings->GetBool(L"MultiUserSupport");

    const bool idsChanged =
        sessionId != m_sessionId || tsUserId != m_tsUserId || serverId != m_serverId;
    const bool changed = network != m_networkAvailable || loggedIn != m_loggedIn ||
                         directLan != m_directLan || lanOnly != m_lanOnly || idsChanged ||
                         multiUser;
    m_networkAvailable = network;
    m_loggedIn = loggedIn;
    m_directLan = directLan;
    m_lanOnly = lanOnly;
    m_sessionId = sessionId;
    m_tsUserId = tsUserId;
    m_serverId = serverId;
    if (!changed)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"IDLabelContent::UpdateImpl() State changed: "
                                      L"NetworkAvailable \"%1%\", LoggedIn \"%2%\", DirectLAN "
                                      L"\"%3%\", OnlyLAN \"%4%\", MultiUser \"%5%\"") %
                      network % loggedIn % directLan % lanOnly % multiUser,
                  klhelper::LogLevelVerbose);
    if (idsChanged)
    {
        klhelper::Log(klhelper::LogFormat(L"IDLabelContent::UpdateImpl() IDs changed: SessionID "
                                          L"\"%1%\", TSUserID \"%2%\", ServerID \"%3%\"") %
                          sessionId % tsUserId % serverId,
                      klhelper::LogLevelInfo);
    }
    settings->SetProperty(L"CGSIDLabelContent", klhelper::PropertyValue(state), true,
                          klhelper::ChangedByLogic);
}

}  // namespace klgui
