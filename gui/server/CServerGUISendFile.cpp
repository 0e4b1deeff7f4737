// The incoming side's send-file sessions: their servers, made for a
// partner's socket, and the list of those that run.
#include "gui/server/CServerGUI.h"

#include "app/text/ClientBaseText.h"

#include "core/system/SystemInformation.h"

#include "gui/client/manager/SessionManagerClient.h"

#include "gui/server/remotesupport/CSessionIncomingRemoteSupport.h"
#include "gui/server/remotesupport/RemoteSupportSessionManager.h"
#include "gui/server/remotesupport/sendfile/CSendFileModuleConnector.h"
#include "gui/server/remotesupport/sendfile/CSendFileModule_Server.h"

#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"

#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

#include "settings/records/StatusMessages.h"

namespace klgui
{

void CServerGUI::CreateSendFileServer(const std::shared_ptr<klshared::CPseudoSocket>& socket,
                                      const std::shared_ptr<klshared::CConnectParam>& param)
{
    if (!param)
    {
        return;
    }
    // The rules of incoming sessions, as the connection's profile names them.
    const int profile = param->accessControl.GetProfile();
    if (profile == klclientbase::RCAccessControl::kUndefinedProfile ||
        profile == klclientbase::RCAccessControl::kCustomProfile)
    {
        param->accessControl = klclientbase::RCAccessControlSettings::Load(
            klclientbase::RCAccessControlSettings::Server, klshared::GetUserSettings().get());
    }
    else
    {
        param->accessControl = klclientbase::RCAccessControl(profile);
    }
    const auto session = klremotesupport::CSessionIncomingRemoteSupport::Create(
        socket, param, std::make_shared<klremotesupport::RSModuleServerFactory>());
    if (!session)
    {
        klhelper::Log(
            L"CServerGUI::CreateSendFileServer: incoming remote support session could "
            L"not be created!",
            klhelper::LogLevelError);
        return;
    }
    AddSendFileSession(param->sessionID, session,
                       CreateSendFileModuleConnector(static_cast<int>(param->sessionID)));
    if (!param->GetParticipantManager())
    {
        klhelper::Log(L"CServerGUI::CreateSendFileServer: ParticipantManager is not available!",
                      klhelper::LogLevelError);
        return;
    }
    session->StartParticipantManager();
    session->ConnectStreamSignals();
    session->CreateModuleStream(klremotesupport::CRemoteSupportSession::kMainStreamType);
}

void CServerGUI::AddSendFileSession(
    std::uint32_t sessionID, const std::shared_ptr<klremotesupport::CRemoteSupportSession>& session,
    const std::shared_ptr<CSendFileModuleConnector>& connector)
{
    const auto socket = session ? session->GetPseudoSocket() : nullptr;
    if (sessionID == 0 || !socket || !connector)
    {
        klhelper::Log(
            L"CServerGUI::AddSendFileSession: invalid parameters encountered, cannot "
            L"create session!",
            klhelper::LogLevelError);
        return;
    }
    if (socket->GetStartTime() == 0)
    {
        socket->SetStartTime(static_cast<std::uint32_t>(klhelper::GetTickCount()));
    }
    klremotesupport::RemoteSupportSessionManager::GetInstance()->AddSession(session);
    std::lock_guard<std::mutex> lock(m_sendFileMutex);
    if (m_sendFileSessions.count(sessionID) != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CServerGUI::AddSendFileSession: SendFile session "
                                          L"already exists: %1%.") %
                          sessionID,
                      klhelper::LogLevelWarning);
    }
    m_sendFileSessions[sessionID] = connector;
}

void CServerGUI::RemoveSendFileSession(std::uint32_t sessionID)
{
    const auto registry = klremotesupport::RemoteSupportSessionManager::GetInstance();
    const auto session = registry->FindSession(static_cast<std::int32_t>(sessionID));
    const auto param = session ? session->GetConnectParam() : nullptr;
    if (!param || !param->HasModeChangeOrItems())
    {
        return;
    }
    std::shared_ptr<CSendFileModuleConnector> connector;
    {
        std::lock_guard<std::mutex> lock(m_sendFileMutex);
        const auto found = m_sendFileSessions.find(sessionID);
        if (found == m_sendFileSessions.end())
        {
            klhelper::Log(klhelper::LogFormat(L"CServerGUI::RemoveSendFileSession: SendFile "
                                              L"session does not exist: %1%.") %
                              sessionID,
                          klhelper::LogLevelWarning);
        }
        else
        {
            connector = std::move(found->second);
            m_sendFileSessions.erase(found);
        }
    }
    // The counterpart of AddSendFileSession: the ended session leaves the
    // registry too.
    registry->RemoveSession(session);
    if (const auto socket = session->GetPseudoSocket())
    {
        klshared::PostStatusInfo("IDS_STATUS_SESSIONCLOSED_EX", param->partnerName.substr(0, 60),
                                 klclientbase::FormatDuration(socket->GetStartTime()));
    }
}

bool CServerGUI::HasSendFileSession(std::uint32_t sessionID) const
{
    std::lock_guard<std::mutex> lock(m_sendFileMutex);
    return m_sendFileSessions.count(sessionID) != 0;
}

void CServerGUI::InstallSendFileServer(SessionManagerClient& manager)
{
    const std::weak_ptr<CServerGUI> weak = weak_from_this();
    SessionManagerClient::SendFileServerHooks hooks;
    hooks.create = [weak](const std::shared_ptr<klshared::CPseudoSocket>& socket,
                          const std::shared_ptr<klshared::CConnectParam>& param)
    {
        if (const auto self = weak.lock())
        {
            self->CreateSendFileServer(socket, param);
        }
    };
    hooks.remove = [weak](std::uint32_t sessionID)
    {
        if (const auto self = weak.lock())
        {
            self->RemoveSendFileSession(sessionID);
        }
    };
    manager.SetSendFileServerHooks(std::move(hooks));
}

}  // namespace klgui
