#include "network/meeting/CMeetingControl.h"

#include <algorithm>
#include <sstream>

#include <boost/system/error_code.hpp>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/DateTime.h"
#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/ipc/IoServiceTimer.h"
#include "network/meeting/ForwardedMeetingCommands.h"
#include "network/meeting/MeetingCommands.h"
#include "transport/router/meeting/CParticipantRouter.h"
#include "transport/router/meeting/DataStreamRouter.h"
#include "transport/sessions/IRemoteSender.h"

namespace klasiolib
{
namespace
{
namespace meeting = klnetwork::meetingcommand;

constexpr std::uint32_t kMcSendPriority = 1003;
constexpr std::int64_t kMcEveryone = -1;
// The statistics record's longest text in bytes: whole UTF-16 units.
constexpr std::uint32_t kMcMaxStatisticsText = 254;

std::mutex& InstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::uint64_t NextInstanceNumber()
{
    static std::uint64_t counter = 0;
    std::lock_guard<std::mutex> lock(InstanceMutex());
    return ++counter;
}

// A parameter present as one byte of true.
bool McIsOneByteTrue(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamBool(number);
    return value.first == 1 && value.second;
}

bool McIsOneByte(const klhelper::BCommand& command, std::uint8_t number)
{
    return command.GetParamBool(number).first == 1;
}

void McAddBool(klhelper::BCommand& command, std::uint8_t number, bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    command.AddParam(number, &byte, 1);
}

klhelper::ParticipantIdentifier McReadIdentifier(const klhelper::BCommand& command,
                                                 std::uint8_t number)
{
    return klhelper::DeserializeParticipantIdentifier(command.GetParam(number));
}

void McCompleteBoth(CompletionHandler& completion, CompletionHandler& acknowledgement,
                    const boost::system::error_code& error)
{
    PostCompletion(completion, error);
    PostCompletion(acknowledgement, error);
}
}  // namespace

std::wstring ParticipantText(const klhelper::ParticipantIdentifier& identifier)
{
    std::wostringstream text;
    text << identifier;
    return text.str();
}

klhelper::ByteArrayTuple SerializeParticipantStatistics(const SParticipantStatistics& record)
{
    const klhelper::ByteArrayTuple text = klhelper::WStringToUtf16Tuple(record.connection, false);
    // One length byte: a longer text keeps its first 127 UTF-16 units rather
    // than wrapping round to a few bytes of it.
    const std::uint8_t textLength =
        static_cast<std::uint8_t>(std::min<std::uint32_t>(text.Length(), kMcMaxStatisticsText));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(19U + textLength);
    const auto put = [&bytes](std::uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
        {
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    put(static_cast<std::uint64_t>(record.participant.ToInt64()), 8);
    put(record.roles & 0xFF, 1);
    put(textLength, 1);
    bytes.insert(bytes.end(), text.Data(), text.Data() + textLength);
    put(record.joinSeconds, 4);
    put(record.leaveSeconds, 4);
    put(record.removed ? 1 : 0, 1);
    return klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

klhelper::CCommand MakeMeetingControlCommand(klhelper::BCommand command)
{
    if (!McIsOneByteTrue(command, meeting::kParamReplayed))
    {
        command.RemoveParam(meeting::kParamFromControl);
        McAddBool(command, meeting::kParamFromControl, true);
    }
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    return klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, bytes.Data(), bytes.Length());
}

klhelper::CCommand MakeMeetingAuthenticationCommand(const klhelper::BCommand& command)
{
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    return klhelper::CCommand(klhelper::CMD_MEETING_AUTHENTICATION, bytes.Data(), bytes.Length());
}

CMeetingControl::CMeetingControl(MeetingControlMode mode, std::uint32_t ownerId,
                                 std::shared_ptr<IStreamWriterFactory> writerFactory,
                                 std::shared_ptr<IStreamReaderFactory> readerFactory,
                                 std::shared_ptr<IParticipantRouterFactory> routerFactory,
                                 std::shared_ptr<CPriorizedCommandFactory> commandFactory,
                                 std::uint32_t meetingKind)
    : m_ownerId(ownerId),
      m_writerFactory(std::move(writerFactory)),
      m_readerFactory(std::move(readerFactory)),
      m_routerFactory(std::move(routerFactory)),
      m_mode(mode),
      m_commandFactory(std::move(commandFactory)),
      m_clock([] { return klhelper::GetTickCountSec(); }),
      m_timers([](std::chrono::milliseconds delay, std::function<void()> function)
               { return klnetwork::StartIoServiceTimer(delay, std::move(function)); }),
      m_creationSeconds(klhelper::GetTickCountSec()),
      m_instance(NextInstanceNumber()),
      m_meetingKind(meetingKind)
{
}

CMeetingControl::~CMeetingControl()
{
    CancelEndMeetingTimer();
}

void CMeetingControl::SetClock(SecondsClock clock, TimerStarter timers)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_clock = std::move(clock);
    m_timers = std::move(timers);
    m_creationSeconds = m_clock();
}

std::uint32_t CMeetingControl::SecondsSinceCreation() const
{
    return static_cast<std::uint32_t>(m_clock() - m_creationSeconds);
}

bool CMeetingControl::AcceptSession(const std::shared_ptr<IRemoteSender>&)
{
    return true;
}

void CMeetingControl::SetMode(MeetingControlMode mode)
{
    m_mode.store(mode);
}

void CMeetingControl::OnOrganizerAppointed(const std::shared_ptr<CParticipantRouter>&) {}

void CMeetingControl::SetCommitHandler(std::shared_ptr<IStreamCommitHandler> handler)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_commitHandler = std::move(handler);
}

bool CMeetingControl::IsQueueable(const klhelper::BCommand& command) const
{
    return IsAchieving() && !McIsOneByte(command, meeting::kParamReplayed) &&
           !McIsOneByte(command, meeting::kParamFromControl);
}

void CMeetingControl::CmdMeetingControl(const klhelper::CCommand& command,
                                        const std::shared_ptr<IRemoteSender>& sender,
                                        std::shared_ptr<IRemoteSender>* forwarder, bool replay,
                                        Handler completion, Handler acknowledgement)
{
    if (!AcceptSession(sender))
    {
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::CmdMeetingControl(): denied, "
                                          L"RemoteSessionID %2%") %
                          m_instance % (sender ? sender->GetObjectNumber() : 0),
                      klhelper::LogLevelError);
        return;
    }
    klhelper::BCommand bcommand;
    const auto length = static_cast<std::int32_t>(command.GetLength());
    const std::int32_t consumed = bcommand.Parse(command.GetData(), length);
    if (consumed != length || consumed == 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl::CmdMeetingControl() deserialize "
                                          L"CCommand: len=%1% deserialized=%2%") %
                          length % consumed,
                      klhelper::LogLevelError);
        return;
    }
    if (!replay && IsQueueable(bcommand))
    {
        std::lock_guard<std::recursive_mutex> lock(m_queueMutex);
        if (IsQueueable(bcommand))
        {
            m_queue.push_back(QueuedCommand{command, sender, {}, {}});
            return;
        }
    }
    const std::uint8_t type = bcommand.GetCommandType();
    if (!replay && McIsOneByteTrue(bcommand, meeting::kParamFromControl) && type != 7 && type != 19)
    {
        ForwardFromOtherControl(command, bcommand, forwarder);
        return;
    }
    if (ActsForAnotherSession(bcommand, sender))
    {
        McCompleteBoth(completion, acknowledgement,
                       boost::system::error_code(14, boost::system::system_category()));
        return;
    }
    DispatchMeetingCommand(bcommand, sender);
    // A handled command completes with success, whatever its answer said.
    McCompleteBoth(completion, acknowledgement, boost::system::error_code());
}

bool CMeetingControl::ActsForAnotherSession(klhelper::BCommand& bcommand,
                                            const std::shared_ptr<IRemoteSender>& sender)
{
    // While achieving, the commands replay a meeting whose sessions were
    // elsewhere: nothing ties them to the session they arrive through.
    if (IsAchieving())
    {
        return false;
    }
    const std::uint8_t type = bcommand.GetCommandType();
    if (IsForwardedMeetingCommand(type))
    {
        return ForwardedForAnotherSession(bcommand, sender);
    }
    if (type != 1 && type != 2 && type != 3 && type != 5 && type != 8)
    {
        return false;
    }
    const klhelper::ParticipantIdentifier claimed =
        McReadIdentifier(bcommand, meeting::kParamSource);
    // An unknown participant is the handlers' own case (answered or logged
    // there); a known one speaks only through its own session.
    const std::shared_ptr<CParticipantRouter> router = FindParticipant(claimed);
    const bool otherSession = router && router->GetRemoteSession() != sender;
    bool otherSource = false;
    if (!otherSession && router && type == 2)
    {
        // Only a stream's source closes it; a removed participant's streams
        // are closed by the removal itself.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const StreamRecord* const stream =
            FindStreamRecord(bcommand.GetParamUInt(meeting::kParamStreamId).second);
        otherSource = stream && stream->source != claimed;
    }
    if (!otherSession && !otherSource)
    {
        return false;
    }
    klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::CmdMeetingControl(): CommandType "
                                      L"%2% for Participant%3% %4%, RemoteSessionID %5%, "
                                      L"dropped") %
                      m_instance % static_cast<unsigned>(type) % ParticipantText(claimed) %
                      (otherSession ? L"through another session" : L"on a stream of another") %
                      (sender ? sender->GetObjectNumber() : 0),
                  klhelper::LogLevelError);
    return true;
}

bool CMeetingControl::ForwardedForAnotherSession(klhelper::BCommand& bcommand,
                                                 const std::shared_ptr<IRemoteSender>& sender)
{
    // The receivers take parameter 1 as the sender's identity (a confirmed
    // change counts only from the administrator): it must name the
    // participant whose session the command came through.
    const std::shared_ptr<CParticipantRouter> own = FindParticipantBySession(sender);
    const bool claims = bcommand.HasParam(meeting::kParamSource);
    const klhelper::ParticipantIdentifier claimed =
        McReadIdentifier(bcommand, meeting::kParamSource);
    if (own && !claims)
    {
        bcommand.AddParam(meeting::kParamSource, klhelper::SerializeParticipantIdentifier(
                                                     own->GetParticipantIdentifier()));
        return false;
    }
    if (own && claimed == own->GetParticipantIdentifier())
    {
        return false;
    }
    klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::CmdMeetingControl(): CommandType "
                                      L"%2% for Participant%3% %4%, RemoteSessionID %5%, "
                                      L"dropped") %
                      m_instance % static_cast<unsigned>(bcommand.GetCommandType()) %
                      ParticipantText(claimed) %
                      (own ? L"through another session" : L"through a session of nobody") %
                      (sender ? sender->GetObjectNumber() : 0),
                  klhelper::LogLevelError);
    return true;
}

void CMeetingControl::ForwardFromOtherControl(const klhelper::CCommand& command,
                                              const klhelper::BCommand& bcommand,
                                              std::shared_ptr<IRemoteSender>* forwarder)
{
    if (forwarder && *forwarder)
    {
        (*forwarder)->SendCmd(command, {}, {}, kMcSendPriority);
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::CmdMeetingControl(): "
                                          L"Received CCommand from other MeetingControl for "
                                          L"unknown partner: %2%") %
                          m_instance % bcommand.ToString(),
                      klhelper::LogLevelWarning);
    }
}

void CMeetingControl::DispatchMeetingCommand(klhelper::BCommand& bcommand,
                                             const std::shared_ptr<IRemoteSender>& sender)
{
    switch (bcommand.GetCommandType())
    {
        case 1:
            Received_MeetingRegisterStream(bcommand, sender);
            break;
        case 2:
            Received_MeetingCloseStream(bcommand);
            break;
        case 3:
            Received_MeetingSubscribeStream(bcommand);
            break;
        case 4:
            Received_MeetingAddParticipant(bcommand, sender);
            break;
        case 5:
            Received_MeetingRemoveParticipant(bcommand);
            break;
        case 7:
            Received_MeetingStreamCommit(bcommand, sender);
            break;
        case 8:
            Received_MeetingChangeRole(bcommand);
            break;
        case 9:
            Received_MeetingEndSession(sender);
            break;
        case 19:
            Received_MeetingPRRemovePartner(sender);
            break;
        default:
            Received_UnknownMeetingCommand(bcommand);
            break;
    }
}

void CMeetingControl::Received_MeetingStreamCommit(klhelper::BCommand& bcommand,
                                                   const std::shared_ptr<IRemoteSender>& sender)
{
    std::shared_ptr<IStreamCommitHandler> handler;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        handler = m_commitHandler;
    }
    if (handler)
    {
        handler->StreamCommitted(bcommand, sender);
    }
}

void CMeetingControl::Received_UnknownMeetingCommand(klhelper::BCommand& command)
{
    const klhelper::ParticipantIdentifier source = McReadIdentifier(command, meeting::kParamSource);
    const klhelper::ParticipantIdentifier target = McReadIdentifier(command, meeting::kParamTarget);
    const unsigned type = command.GetCommandType();
    if (IsAchieving())
    {
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::Received_UnknownMeetingCommand()"
                                          L": Received MeetingCommand %2% while achieving meeting "
                                          L"control, Source %3%, Target %4%") %
                          m_instance % type % ParticipantText(source) % ParticipantText(target),
                      klhelper::LogLevelError);
        return;
    }
    if (target == klhelper::InvalidParticipantIdentifier)
    {
        klhelper::Log(L"CMeetingControl" + std::to_wstring(m_instance) +
                          L"::Received_UnknownMeetingCommand(): target invalid, source" +
                          ParticipantText(source) + L", CommandType " + std::to_wstring(type),
                      klhelper::LogLevelError);
        return;
    }
    if (target.ToInt64() == kMcEveryone)
    {
        BroadcastAnswer(command, ResultDone, source);
        return;
    }
    const std::shared_ptr<CParticipantRouter> router = FindParticipant(target);
    if (!router)
    {
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::Received_UnknownMeetingCommand()"
                                          L": target %2% does not exists, source %3%, "
                                          L"CommandType %4%") %
                          m_instance % ParticipantText(target) % ParticipantText(source) % type,
                      klhelper::LogLevelVerbose);
        return;
    }
    SendToParticipant(MakeMeetingControlCommand(command), router);
}

void CMeetingControl::CmdDataStream(const klhelper::CCommand& command,
                                    const std::shared_ptr<IRemoteSender>& sender, bool replay,
                                    Handler completion, Handler acknowledgement)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_queueMutex);
        if (IsAchieving() && !replay)
        {
            m_queue.push_back(
                QueuedCommand{command, sender, std::move(completion), std::move(acknowledgement)});
            return;
        }
    }
    const std::uint32_t length = command.GetLength();
    const std::uint8_t* const data = command.GetData();
    if (length < 2)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CMeetingControl[%1%]::CmdDataStream(): cmd.ulLength=%2%") %
                m_instance % length,
            klhelper::LogLevelError);
    }
    else
    {
        const std::uint32_t headerLength = data[0] | (static_cast<std::uint32_t>(data[1]) << 8);
        if (headerLength <= 11)
        {
            klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::CmdDataStream(): "
                                              L"headerlen=%2% smaller than "
                                              L"tDataStreamHeaderSizeV1") %
                              m_instance % headerLength,
                          klhelper::LogLevelError);
        }
        else if (length <= headerLength)
        {
            klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::CmdDataStream(): "
                                              L"cmd.ulLength=%2%, but headerlen=%3%") %
                              m_instance % length % headerLength,
                          klhelper::LogLevelError);
        }
        else
        {
            const auto word = [data](std::uint32_t offset, int size)
            {
                std::uint32_t value = 0;
                for (int i = 0; i < size; ++i)
                {
                    value |= static_cast<std::uint32_t>(data[offset + i]) << (8 * i);
                }
                return value;
            };
            const std::uint32_t streamID = word(8, 4);
            const std::shared_ptr<DataStreamRouter> stream = FindStream(streamID);
            if (stream && !IsAchieving() && !ComesFromSource(*stream, sender))
            {
                klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::CmdDataStream(): "
                                                  L"StreamID=%2% not from its source's session, "
                                                  L"RemoteSessionID %3%, discarding %4% bytes") %
                                  m_instance % streamID % (sender ? sender->GetObjectNumber() : 0) %
                                  length,
                              klhelper::LogLevelError);
            }
            else if (stream)
            {
                DataStreamRouter::PacketHeader header;
                header.flags = static_cast<std::uint16_t>(word(2, 2));
                header.packetID = word(4, 4);
                stream->HandleDataStreamPacket(command, header, std::move(completion),
                                               std::move(acknowledgement));
                return;
            }
            else
            {
                klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::CmdDataStream(): "
                                                  L"invalid StreamID=%2%, discarding %3% bytes") %
                                  m_instance % streamID % length,
                              klhelper::LogLevelWarning);
            }
        }
    }
    McCompleteBoth(completion, acknowledgement,
                   boost::system::error_code(14, boost::system::system_category()));
}

bool CMeetingControl::ComesFromSource(const DataStreamRouter& stream,
                                      const std::shared_ptr<IRemoteSender>& sender)
{
    const std::shared_ptr<CParticipantRouter> source = stream.GetDescription().source.lock();
    return source && source->GetRemoteSession() == sender;
}

std::shared_ptr<CParticipantRouter> CMeetingControl::FindParticipant(
    const klhelper::ParticipantIdentifier& id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_participants.find(id);
    return found == m_participants.end() ? nullptr : found->second;
}

bool CMeetingControl::HasParticipant(const klhelper::ParticipantIdentifier& id)
{
    return FindParticipant(id) != nullptr;
}

std::shared_ptr<DataStreamRouter> CMeetingControl::FindStream(std::uint32_t streamID)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const StreamRecord* const record = FindStreamRecord(streamID);
    return record ? record->router : nullptr;
}

CMeetingControl::StreamRecord* CMeetingControl::FindStreamRecord(std::uint32_t streamID)
{
    const auto found = m_streams.find(streamID);
    return found == m_streams.end() ? nullptr : &found->second;
}

bool CMeetingControl::HasStream(std::uint32_t streamID)
{
    return FindStream(streamID) != nullptr;
}

std::shared_ptr<CParticipantRouter> CMeetingControl::FindParticipantBySession(
    const std::shared_ptr<IRemoteSender>& sender)
{
    if (!sender)
    {
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& entry : m_participants)
    {
        if (entry.second->GetRemoteSession() == sender)
        {
            return entry.second;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<CParticipantRouter>> CMeetingControl::GetParticipants()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::shared_ptr<CParticipantRouter>> routers;
    routers.reserve(m_participants.size());
    for (const auto& entry : m_participants)
    {
        routers.push_back(entry.second);
    }
    return routers;
}

std::size_t CMeetingControl::GetQueuedCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_queueMutex);
    return m_queue.size();
}

std::uint32_t CMeetingControl::GetMaxParticipantCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_maxParticipants;
}

std::vector<SParticipantStatistics> CMeetingControl::GetParticipantStatistics()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<SParticipantStatistics> records;
    records.reserve(m_statistics.size());
    for (const auto& entry : m_statistics)
    {
        records.push_back(entry.second);
    }
    return records;
}

std::shared_ptr<CPriorizedCommandFactory> CMeetingControl::GetPriorizedCommandFactory() const
{
    return m_commandFactory;
}

std::uint32_t CMeetingControl::NextPacketSequence()
{
    return ++m_packetSequence;
}

bool CMeetingControl::SendToParticipant(const klhelper::CCommand& command,
                                        const std::shared_ptr<CParticipantRouter>& router)
{
    if (router)
    {
        return router->SendCCommand(command);
    }
    klhelper::Log(
        klhelper::LogFormat(L"CMeetingControl[%1%]::SendToParticipant(): !participant, "
                            L"CCommand %2%, Length %3% Bytes") %
            m_instance %
            klhelper::CommandToString(static_cast<std::int16_t>(command.GetCommandType())) %
            command.GetLength(),
        klhelper::LogLevelError);
    return false;
}

bool CMeetingControl::SendAnswer(klhelper::BCommand command,
                                 const std::shared_ptr<CParticipantRouter>& router,
                                 std::uint32_t result)
{
    if (IsAchieving())
    {
        return false;
    }
    command.RemoveParam(meeting::kParamResult);
    command.AddParamUInt(meeting::kParamResult, result);
    return SendToParticipant(MakeMeetingControlCommand(command), router);
}

void CMeetingControl::BroadcastAnswer(klhelper::BCommand command, std::uint32_t result,
                                      const klhelper::ParticipantIdentifier& except)
{
    if (IsAchieving())
    {
        return;
    }
    command.RemoveParam(meeting::kParamResult);
    command.AddParamUInt(meeting::kParamResult, result);
    SendToAllExcept(MakeMeetingControlCommand(command), except);
}

void CMeetingControl::SendToAllExcept(const klhelper::CCommand& command,
                                      const klhelper::ParticipantIdentifier& except)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& entry : m_participants)
    {
        if (entry.first != except)
        {
            entry.second->SendCCommand(command);
        }
    }
}

}  // namespace klasiolib
