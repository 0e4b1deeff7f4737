#include "gui/client/manager/SessionManagerMeetingClient.h"

#include <utility>

#include "app/dispatch/MainThreadDispatcher.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/manager/ClientSessions.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "ipc/InterProcessBase.h"
#include "platform/process/SharedSlot.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/connect/CConnectParam.h"

namespace klgui
{

namespace
{

constexpr std::int32_t kMeetingConnectionMode = 9;
constexpr int kMeetingTabDisplayWaiting = 1;
constexpr int kMeetingViewAlone = 0;

klplatform::SharedSlot<SessionManagerMeetingClient>& MeetingClientSlot()
{
    static klplatform::SharedSlot<SessionManagerMeetingClient> slot;
    return slot;
}

}  // namespace

std::shared_ptr<SessionManagerMeetingClient> SessionManagerMeetingClient::GetInstance()
{
    bool created = false;
    auto instance = MeetingClientSlot().GetOrCreate(
        [&created]
        {
            created = true;
            return Create([](std::function<void()> work)
                          { MainThreadDispatcher::GetInstance()->Post(work); });
        });
    if (created)
    {
        if (const auto endpoint = klinterprocessbase::InterProcessBase::GetEndpoint())
        {
            RegisterForCommands(instance, endpoint);
        }
    }
    return instance;
}

std::shared_ptr<SessionManagerMeetingClient> SessionManagerMeetingClient::Peek()
{
    return MeetingClientSlot().Get();
}

void SessionManagerMeetingClient::ReleaseInstance()
{
    MeetingClientSlot().Set(nullptr);
}

std::shared_ptr<SessionManagerMeetingClient> SessionManagerMeetingClient::Create(
    MainThreadPoster poster)
{
    auto manager = std::make_shared<SessionManagerMeetingClient>(PrivateTag{}, std::move(poster));
    // Nothing else registers the manager; without these its removal
    // handling would never run.
    for (const auto type :
         {klshared::EVENT_MEETING_REMOVED_PARTICIPANT, klshared::EVENT_SESSION_TERMINATE})
    {
        manager->GetHub()->RegisterEvent(type, manager);
    }
    return manager;
}

SessionManagerMeetingClient::SessionManagerMeetingClient(PrivateTag, MainThreadPoster poster)
    : m_poster(std::move(poster)), m_sessionManager(SessionManagerClient::GetInstance())
{
}

SessionManagerMeetingClient::~SessionManagerMeetingClient()
{
    for (const auto type :
         {klshared::EVENT_SESSION_TERMINATE, klshared::EVENT_MEETING_REMOVED_PARTICIPANT})
    {
        GetHub()->TryUnregisterEvent(type, this);
    }
}

bool SessionManagerMeetingClient::Connect(const std::shared_ptr<klshared::CConnectParam>& param,
                                          std::shared_ptr<klclientbase::CGUIStateBeacon> beacon)
{
    const auto manager = m_sessionManager.lock();
    if (!manager)
    {
        return false;
    }
    return manager->Connect(param, std::move(beacon), nullptr);
}

void SessionManagerMeetingClient::HandleEvent(
    klshared::eEventType type, std::shared_ptr<klshared::CEventProperties> properties)
{
    if (type != klshared::EVENT_MEETING_REMOVED_PARTICIPANT || !properties)
    {
        return;
    }
    PartnerLeft(static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_SESSION_ID)),
                properties->GetInt64(klshared::PROPERTY_PARTICIPANT_ID));
}

void SessionManagerMeetingClient::PartnerLeft(std::uint32_t sessionID, std::int64_t participant)
{
    const auto sessions = ClientSessions::Peek();
    const std::shared_ptr<CClient> session = sessions ? sessions->FindSession(sessionID) : nullptr;
    if (!session)
    {
        return;
    }
    const auto param = session->GetConnectParam();
    if (!param || param->connectionMode != kMeetingConnectionMode ||
        session->GetParticipantIdentifier() != klhelper::ParticipantIdentifier(participant))
    {
        return;
    }
    if (m_poster)
    {
        m_poster([session] { session->SetTabDisplayMode(kMeetingTabDisplayWaiting); });
    }
    session->SetMeetingViewState(kMeetingViewAlone);
}

bool SessionManagerMeetingClient::HandleCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    return command && command->GetCommandType() == kIpcMeetingCommand &&
           command->GetParamUChar(klhelper::BCommand::kParamCommandClass).second ==
               kIpcSessionClass;
}

void SessionManagerMeetingClient::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[kIpcSessionClass][klinterprocessbase::PriorityOutgoingSessions].insert(
        kIpcMeetingCommand);
}

}  // namespace klgui
