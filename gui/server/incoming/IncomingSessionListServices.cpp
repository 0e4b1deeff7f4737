#include "gui/server/incoming/IncomingSessionListServices.h"

#include <memory>
#include <utility>

#include "gui/server/CServerThreadInfo.h"
#include "gui/server/MultipleSessionManager.h"
#include "gui/server/SessionManagerServer.h"

namespace klgui
{

namespace
{

// The entries' view of one incoming session object.
class IncomingSessionEntryActions : public IIncomingSessionEntryActions
{
public:
    explicit IncomingSessionEntryActions(std::shared_ptr<CServerThreadInfo> session)
        : m_session(std::move(session))
    {
    }

    int GetLocalRemoteControl() const override
    {
        return m_session->GetLocalAccessControl().GetRemoteControl();
    }
    int GetAppliedRemoteControl() const override
    {
        return m_session->GetAppliedAccessControl().GetRemoteControl();
    }
    bool IsPartnerInputDisabled() const override { return m_session->IsRemoteControlRestricted(); }
    bool SendAccessControlRequest(std::uint32_t item,
                                  const klhelper::ParticipantIdentifier& participant,
                                  const klhelper::ParticipantIdentifier& second) override
    {
        return m_session->AskForConfirmation(participant, item, second);
    }
    void SetPartnerInputDisabled(bool disable) override
    {
        m_session->RequestRemoteControlChange(disable, m_session->GetSessionID());
    }

private:
    const std::shared_ptr<CServerThreadInfo> m_session;
};

}  // namespace

void FillIncomingSessionListServices(SessionListServices& services)
{
    services.anyIncomingFileTransfer = []
    {
        const auto manager = SessionManagerServer::Peek();
        return manager && manager->IsFileTransferRunning();
    };
    services.findIncomingSession =
        [](std::uint32_t sessionID) -> std::shared_ptr<CServerClientBaseGUI>
    {
        const auto manager = SessionManagerServer::Peek();
        return manager ? manager->FindServerThreadInfo(sessionID) : nullptr;
    };
    services.incomingSessionActions = [](const std::shared_ptr<CServerClientBaseGUI>& session)
        -> std::shared_ptr<IIncomingSessionEntryActions>
    {
        auto incoming = std::dynamic_pointer_cast<CServerThreadInfo>(session);
        return incoming ? std::make_shared<IncomingSessionEntryActions>(std::move(incoming))
                        : nullptr;
    };
    services.findSessionForParticipant = [](const klhelper::ParticipantIdentifier& participant)
    { return MultipleSessionManager::GetInstance()->FindSessionForParticipant(participant); };
}

}  // namespace klgui
