#include "network/sessions/registry/IpcSessionAdapter.h"

#include "core/io/CProcessConnector.h"
#include "core/wire/BCommand.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{
namespace
{
class RegisteredSession : public IIpcNetworkSession
{
public:
    explicit RegisteredSession(std::shared_ptr<KLSessionInformation> session)
        : m_session(std::move(session))
    {
    }
    int GetOSSession() const override { return m_session->osSession; }
    void HandleIpcCommand(std::uint8_t commandClass, const klhelper::BCommand& command,
                          const std::shared_ptr<klhelper::CProcessConnector>& sender) override
    {
        klhelper::BCommand copy = command;
        const std::int32_t processType = sender ? sender->GetProcessType() : 0;
        m_session->setup->ipcHandler->HandleIpcCommand(commandClass, copy,
                                                       static_cast<std::uint32_t>(processType));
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

}  // namespace klnetwork
