// The meeting control's participants: joining, leaving, role changes and
// the end of the meeting.
#include <sstream>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "network/meeting/CMeetingControl.h"
#include "network/meeting/MeetingCommands.h"
#include "transport/router/meeting/CParticipantRouter.h"
#include "transport/router/meeting/DataStreamRouter.h"
#include "transport/sessions/IRemoteSender.h"

namespace klasiolib
{
namespace
{
namespace meeting = klnetwork::meetingcommand;

constexpr std::uint32_t kMcpSendPriority = 1003;

constexpr std::uint32_t kReasonPartnerRemoval = 0;
constexpr std::uint32_t kReasonLeft = 1;
constexpr std::uint32_t kReasonEndedAtOnce = 20;
constexpr std::uint32_t kReasonEndTimer = 21;
constexpr std::uint32_t kReasonRemovedByOther = 23;
constexpr std::uint32_t kEndNoticeAtOnce = 1;
constexpr std::uint32_t kEndNoticeTimer = 2;

std::wstring McpRoleNames(std::uint32_t roles)
{
    return klhelper::Utf8ToWString(klhelper::RolesToString(roles, false));
}
}  // namespace

std::shared_ptr<IStreamCacheWriter> CDirectStreamWriterFactory::CreateWriter(std::uint32_t,
                                                                             std::uint32_t)
{
    // Nothing is kept: the stream reaches whoever subscribes while it runs.
    class NoCache : public IStreamCacheWriter
    {
    public:
        void AppendPacket(const klhelper::CCommand&) override {}
    };
    return std::make_shared<NoCache>();
}

std::shared_ptr<IStreamCacheReader> CDirectStreamReaderFactory::CreateReader(
    const std::shared_ptr<CSubscriber>&, std::uint32_t, std::uint32_t)
{
    class NoCache : public IStreamCacheReader
    {
    public:
        void ReadNextBlock() override {}
    };
    return std::make_shared<NoCache>();
}

std::shared_ptr<CParticipantRouter> CParticipantRouterFactory::CreateParticipantRouter(
    const klhelper::BCommand& command)
{
    return std::make_shared<CParticipantRouter>(klhelper::CParticipant(command));
}

void CMeetingControl::Received_MeetingAddParticipant(klhelper::BCommand& command,
                                                     const std::shared_ptr<IRemoteSender>& sender)
{
    if (IsAchieving())
    {
        std::shared_ptr<IStreamCommitHandler> handler;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            handler = m_commitHandler;
        }
        if (handler)
        {
            handler->AddParticipantWhileAchieving(command);
        }
        return;
    }
    AddParticipant(command, sender);
}

void CMeetingControl::RecordParticipantJoined(const std::shared_ptr<CParticipantRouter>& router)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    SParticipantStatistics& record = m_statistics[router->GetParticipantIdentifier()];
    record.participant = router->GetParticipantIdentifier();
    record.joinSeconds = SecondsSinceCreation();
    record.roles = router->GetRoles();
    record.connection = GetConnectionInfo(router->GetRemoteSession());
}

void CMeetingControl::RecordParticipantLeft(const std::shared_ptr<CParticipantRouter>& router,
                                            bool removed)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    SParticipantStatistics& record = m_statistics[router->GetParticipantIdentifier()];
    record.participant = router->GetParticipantIdentifier();
    record.leaveSeconds = SecondsSinceCreation();
    record.removed = removed;
    record.roles = router->GetRoles();
    record.connection = GetConnectionInfo(router->GetRemoteSession());
}

void CMeetingControl::RecordAllParticipantsLeft(bool removed)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& entry : m_participants)
    {
        RecordParticipantLeft(entry.second, removed);
    }
}

void CMeetingControl::AddParticipant(const klhelper::BCommand& command,
                                     const std::shared_ptr<IRemoteSender>& sender)
{
    klhelper::BCommand copy(command);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::shared_ptr<CParticipantRouter> router =
        m_routerFactory ? m_routerFactory->CreateParticipantRouter(copy) : nullptr;
    if (!router)
    {
        return;
    }
    router->SetRemoteSession(sender);
    const klhelper::ParticipantIdentifier identifier = router->GetParticipantIdentifier();
    // Before the table is consulted: a second add refreshes the record.
    RecordParticipantJoined(router);
    const bool inserted = m_participants.emplace(identifier, router).second;
    if (router->IsOrganizer())
    {
        CancelEndMeetingTimer();
    }
    if (!inserted)
    {
        klhelper::Log(L"CMeetingControl[" + std::to_wstring(m_instance) +
                          L"]::Received_MeetingAddParticipant(): participant already exists: " +
                          ParticipantText(identifier),
                      klhelper::LogLevelWarning);
        copy.AddParamUInt(meeting::kParamResult, ResultParticipantExists);
        if (sender)
        {
            sender->SendCmd(MakeMeetingControlCommand(copy), {}, {}, kMcpSendPriority);
        }
        return;
    }
    if (m_participants.size() > m_maxParticipants)
    {
        m_maxParticipants = static_cast<std::uint32_t>(m_participants.size());
        m_secondsToMax.store(SecondsSinceCreation());
    }
    for (const auto& entry : m_participants)
    {
        if (entry.first == identifier)
        {
            continue;
        }
        klhelper::BCommand present(meeting::kAddParticipant, meeting::kClass, nullptr);
        entry.second->WriteToCommand(present);
        SendAnswer(present, router, ResultDone);
    }
    klhelper::Log(L"CMeetingControl[" + std::to_wstring(m_instance) +
                      L"]::AddParticipant(): Participant" + ParticipantText(identifier) + L" " +
                      McpRoleNames(copy.GetParamUInt(meeting::changerole::kParamRoles).second),
                  klhelper::LogLevelVerbose);
    BroadcastAnswer(copy, ResultDone, klhelper::InvalidParticipantIdentifier);
    for (const auto& entry : m_streams)
    {
        if (entry.second.isPrivate)
        {
            continue;
        }
        SendAnswer(MakeRegisterStreamCommand(entry.second), router, ResultDone);
        if (entry.second.autoSubscribe)
        {
            AddSubscriber(entry.second, router, klhelper::InvalidParticipantIdentifier);
        }
    }
    if (m_pseudoRouted.load() && m_participants.size() == 2)
    {
        ResetCachedStreams();
    }
}

void CMeetingControl::Received_MeetingRemoveParticipant(klhelper::BCommand& command)
{
    const bool byOther = command.HasParam(meeting::removeparticipant::kParamParticipant);
    const klhelper::ParticipantIdentifier identifier =
        klhelper::DeserializeParticipantIdentifier(command.GetParam(
            byOther ? meeting::removeparticipant::kParamParticipant : meeting::kParamSource));
    if (const auto router = FindParticipant(identifier))
    {
        RemoveParticipant(
            router, true, byOther ? kReasonRemovedByOther : kReasonLeft,
            command.GetParamBool(meeting::removeparticipant::kParamEndMeeting).second);
    }
}

void CMeetingControl::RemoveParticipant(const std::shared_ptr<CParticipantRouter>& router,
                                        bool disconnect, std::uint32_t reason, bool endMeeting)
{
    if (!router)
    {
        klhelper::Log(L"CMeetingControl[" + std::to_wstring(m_instance) +
                          L"]::RemoveParticipant(): !participant",
                      klhelper::LogLevelError);
        return;
    }
    const klhelper::ParticipantIdentifier identifier = router->GetParticipantIdentifier();
    std::size_t remaining = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (const auto& stream : router->GetSubscribedStreams())
        {
            if (const StreamRecord* const record = FindStreamRecord(stream->GetStreamID()))
            {
                const StreamRecord copy = *record;
                RemoveSubscriber(copy, identifier, klhelper::InvalidParticipantIdentifier);
            }
        }
        for (const auto& stream : router->GetSourceStreams())
        {
            klhelper::BCommand close(meeting::kCloseStream, meeting::kClass, nullptr);
            close.AddParam(meeting::kParamSource,
                           klhelper::SerializeParticipantIdentifier(identifier));
            close.AddParamUInt(meeting::kParamStreamId, stream->GetStreamID());
            CloseStream(stream->GetStreamID(), identifier, close);
        }
        klhelper::BCommand notice(meeting::kRemoveParticipant, meeting::kClass, nullptr);
        notice.AddParam(meeting::kParamSource,
                        klhelper::SerializeParticipantIdentifier(identifier));
        notice.AddParamUInt(meeting::removeparticipant::kParamReason, reason);
        // Still in the table: the participant hears of its own removal too.
        BroadcastAnswer(notice, ResultDone, klhelper::InvalidParticipantIdentifier);
        const std::size_t erased = m_participants.erase(identifier);
        RecordParticipantLeft(router, disconnect);
        remaining = m_participants.size();
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::RemoveParticipant(): "
                                          L"Participant %2%, %3%, %4% erased, size %5%, "
                                          L"EndMeeting %6%") %
                          m_instance % ParticipantText(identifier) %
                          McpRoleNames(router->GetRoles()) % erased % remaining %
                          (endMeeting ? 1 : 0),
                      klhelper::LogLevelVerbose);
    }
    // While the meeting ends, its removals decide nothing more: each would
    // end it once again.
    if (m_ending.load())
    {
    }
    else if (endMeeting)
    {
        EndMeeting(true);
    }
    else if (IsLastOrganizer(router))
    {
        if (disconnect)
        {
            EndMeeting(true);
        }
        else
        {
            StartEndMeetingTimer();
        }
    }
    if (remaining == 0)
    {
        CancelEndMeetingTimer();
    }
    if (disconnect)
    {
        if (const auto sender = router->GetRemoteSession())
        {
            sender->EndSession(reason);
        }
    }
}

bool CMeetingControl::IsLastOrganizer(const std::shared_ptr<CParticipantRouter>& router)
{
    if (!router->IsOrganizer())
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& entry : m_participants)
    {
        if (entry.second != router && entry.second->IsOrganizer())
        {
            return false;
        }
    }
    return true;
}

void CMeetingControl::EndMeeting(bool immediately)
{
    klhelper::BCommand notice(meeting::kEndSession, meeting::kClass, nullptr);
    notice.AddParamUInt(meeting::endsession::kParamReason,
                        immediately ? kEndNoticeAtOnce : kEndNoticeTimer);
    BroadcastAnswer(notice, ResultDone, klhelper::InvalidParticipantIdentifier);
    const bool wasEnding = m_ending.exchange(true);
    for (const auto& router : GetParticipants())
    {
        RemoveParticipant(router, true, immediately ? kReasonEndedAtOnce : kReasonEndTimer, false);
    }
    m_ending.store(wasEnding);
}

void CMeetingControl::StartEndMeetingTimer()
{
    std::weak_ptr<CMeetingControl> weak = shared_from_this();
    // The timer's handler holds the control only weakly: the control owns
    // the timer, and its end cancels the wait.
    auto handle = m_timers(std::chrono::duration_cast<std::chrono::milliseconds>(kEndMeetingWait),
                           [weak]
                           {
                               if (const auto control = weak.lock())
                               {
                                   klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::"
                                                                     L"EndMeetingTimer(): "
                                                                     L"Timeout") %
                                                     control->m_instance,
                                                 klhelper::LogLevelWarning);
                                   control->EndMeeting(false);
                               }
                           });
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_endMeetingTimer = std::move(handle);
}

void CMeetingControl::CancelEndMeetingTimer()
{
    std::shared_ptr<void> released;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    released.swap(m_endMeetingTimer);
}

void CMeetingControl::Received_MeetingChangeRole(klhelper::BCommand& command)
{
    const klhelper::ParticipantIdentifier identifier = klhelper::DeserializeParticipantIdentifier(
        command.GetParam(meeting::changerole::kParamParticipant));
    const std::shared_ptr<CParticipantRouter> router = FindParticipant(identifier);
    if (!router)
    {
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::Received_MeetingChangeRole(): "
                                          L"Participant not found: %2%") %
                          m_instance % ParticipantText(identifier),
                      klhelper::LogLevelError);
        return;
    }
    const bool wasOrganizer = router->IsOrganizer();
    router->SetRoles(command.GetParamUInt(meeting::changerole::kParamRoles).second);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        SParticipantStatistics& record = m_statistics[identifier];
        record.participant = identifier;
        record.roles = router->GetRoles();
    }
    if (!wasOrganizer && router->IsOrganizer())
    {
        CancelEndMeetingTimer();
        OnOrganizerAppointed(router);
    }
}

void CMeetingControl::Received_MeetingEndSession(const std::shared_ptr<IRemoteSender>& sender)
{
    klhelper::Log(L"CMeetingControl[" + std::to_wstring(m_instance) +
                      L"]::Received_MeetingEndSession(): RemoteSessionID " +
                      std::to_wstring(sender ? sender->GetObjectNumber() : 0),
                  klhelper::LogLevelError);
}

void CMeetingControl::Received_MeetingPRRemovePartner(const std::shared_ptr<IRemoteSender>& sender)
{
    const std::shared_ptr<CParticipantRouter> router = FindParticipantBySession(sender);
    if (!router)
    {
        return;
    }
    klhelper::Log(L"CMeetingControl[" + std::to_wstring(m_instance) +
                      L"]::Received_MeetingPRRemovePartner(): removing " +
                      ParticipantText(router->GetParticipantIdentifier()),
                  klhelper::LogLevelVerbose);
    RemoveParticipant(router, false, kReasonPartnerRemoval, false);
}

}  // namespace klasiolib
