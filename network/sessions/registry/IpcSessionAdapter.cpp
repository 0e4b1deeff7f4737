#include "network/sessions/registry/IpcSessionAdapter.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{
namespace
{
constexpr std::uint8_t kSwitchRemoteControl = 1;
constexpr int kSwitchCloseReason = 8;

class RegisteredSession : public IIpcNetworkSession
{
public:
    explicit RegisteredSession(std::shared_ptr<KLSessionInformation> session)
        : m_session(std::move(session))
    {
    }
    int GetOSSession() const override { return m_session->osSession; }
    void HandleIpcCommand(std::uint8_t commandClass, const klhelper::BCommand& command,
                          const std::shared_ptr<klhelper::CProcessConnector>&) override
    {
        klhelper::BCommand copy = command;
        m_session->setup->ipcHandler->HandleIpcCommand(commandClass, copy);
    }

private:
    const std::shared_ptr<KLSessionInformation> m_session;
};
}  // namespace

std::shared_ptr<IIpcNetworkSession> FindRegisteredSession(std::uint32_t sessionID)
{
    const auto found =
        KLSessionInformationManager::GetInstance().FindSessionByKLSessionID(sessionID);
    if (!found || !*found)
    {
        return nullptr;
    }
    return std::make_shared<RegisteredSession>(*found);
}

void CloseSessionsOfOSSession(int osSession, int reason)
{
    if (osSession < 0)
    {
        return;
    }
    for (const auto& session : KLSessionInformationManager::GetInstance().GetSessions(osSession))
    {
        session->setup->sessionControl->CloseSession(reason);
    }
}

bool SwitchDesktopSession(int targetOSSession, bool closeOthers)
{
    bool moved = false;
    for (const auto& session : KLSessionInformationManager::GetInstance().GetSessions(-1))
    {
        if (session->osSession == targetOSSession)
        {
            continue;
        }
        const bool sharedRemoteControl = session->interfaceTarget == IPCHandler::kMaskDesktop &&
                                         session->connectionMode == kSwitchRemoteControl;
        if (!sharedRemoteControl && !closeOthers)
        {
            continue;
        }
        klhelper::Log(
            klhelper::LogFormat(L"SessionInformationManager[%1%]::SwitchDesktopSession(): "
                                L"%2%->%3%, mode=%4% %5%") %
                session->setup->transportNumber % session->osSession % targetOSSession %
                static_cast<int>(session->connectionMode) %
                (sharedRemoteControl ? L"switched" : L"terminated"),
            klhelper::LogLevelInfo);
        if (sharedRemoteControl)
        {
            // The guard's registration moves with the session.
            if (session->setup->localConnectionGuard)
            {
                session->setup->localConnectionGuard->MoveIncomingRemoteControl(targetOSSession);
            }
            else
            {
                session->setup->sessionControl->ChangeOSSession(targetOSSession);
            }
            moved = true;
        }
        else
        {
            session->setup->sessionControl->CloseSession(kSwitchCloseReason);
        }
    }
    return moved;
}

}  // namespace klnetwork
