// The meeting control's streams: registration, closing, subscriptions and
// the reset of cached streams.
#include <algorithm>
#include <exception>
#include <sstream>

#include "core/errors/CException.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/net/StreamType.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "network/meeting/CMeetingControl.h"
#include "network/meeting/MeetingCommands.h"
#include "transport/router/meeting/CParticipantRouter.h"
#include "transport/router/meeting/CSubscriber.h"
#include "transport/router/meeting/DataStreamRouter.h"
#include "transport/sessions/IRemoteSender.h"

namespace klasiolib
{
namespace
{
namespace meeting = klnetwork::meetingcommand;

constexpr std::uint32_t kMcsSendPriority = 1003;

klhelper::ParticipantIdentifier McsReadParticipant(const klhelper::BCommand& command,
                                                   std::uint8_t number)
{
    return klhelper::DeserializeParticipantIdentifier(command.GetParam(number));
}

void McsAddParticipantParam(klhelper::BCommand& command, std::uint8_t number,
                            const klhelper::ParticipantIdentifier& participant)
{
    command.AddParam(number, klhelper::SerializeParticipantIdentifier(participant));
}

void McsAddByte(klhelper::BCommand& command, std::uint8_t number, std::uint8_t value)
{
    command.AddParam(number, &value, 1);
}

bool McsReadBool(const klhelper::BCommand& command, std::uint8_t number)
{
    return command.GetParamBool(number).second;
}

klhelper::BCommand McsMeetingCommand(std::uint8_t type)
{
    return klhelper::BCommand(type, meeting::kClass, nullptr);
}

// The answer carries the request's ID where the requester looks for it.
void McsMoveCommandIdToRequestId(klhelper::BCommand& command)
{
    const std::uint32_t requestID =
        command.GetParamUInt(klhelper::BCommand::kParamCommandId).second;
    command.RemoveParam(klhelper::BCommand::kParamCommandId);
    command.AddParamUInt(klhelper::BCommand::kParamRequestId, requestID);
}

// A private stream's target: another participant, with both words set.
bool McsIsValidTarget(const klhelper::ParticipantIdentifier& target,
                      const klhelper::ParticipantIdentifier& source)
{
    return target != source && target.GetHigh() != 0 && target.GetLow() != 0;
}
}  // namespace

klhelper::BCommand CMeetingControl::MakeRegisterStreamCommand(const StreamRecord& stream)
{
    klhelper::BCommand command = McsMeetingCommand(meeting::kRegisterStream);
    command.AddParamUInt(meeting::kParamStreamId, stream.router->GetStreamID());
    McsAddParticipantParam(command, meeting::kParamSource, stream.source);
    command.AddParamUInt(meeting::registerstream::kParamStreamType, stream.type);
    McsAddByte(command, meeting::registerstream::kParamPriority, stream.priority);
    McsAddByte(command, meeting::registerstream::kParamProperty102, stream.autoSubscribe ? 1 : 0);
    McsAddByte(command, meeting::registerstream::kParamCommandStart, stream.commandStart ? 1 : 0);
    command.AddParamUInt(meeting::registerstream::kParamCompression, stream.compression);
    McsAddByte(command, meeting::registerstream::kParamYieldsCongestion, stream.cached ? 1 : 0);
    McsAddByte(command, meeting::registerstream::kParamPrivate, stream.isPrivate ? 1 : 0);
    const std::uint64_t features = stream.requiredFeatures;
    command.AddParam(meeting::registerstream::kParamRequiredFeatures, &features, sizeof(features));
    return command;
}

void CMeetingControl::Received_MeetingRegisterStream(klhelper::BCommand& command,
                                                     const std::shared_ptr<IRemoteSender>& sender)
{
    const klhelper::ParticipantIdentifier source =
        McsReadParticipant(command, meeting::kParamSource);
    if (!IsAchieving())
    {
        McsMoveCommandIdToRequestId(command);
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::shared_ptr<CParticipantRouter> sourceRouter = FindParticipant(source);
    if (!sourceRouter)
    {
        klhelper::Log(
            L"CMeetingControl::Received_MeetingRegisterStream(): participant doesn't "
            L"exists: " +
                ParticipantText(source),
            klhelper::LogLevelWarning);
        command.AddParamUInt(meeting::kParamResult, ResultUnknownParticipant);
        if (sender)
        {
            sender->SendCmd(MakeMeetingControlCommand(command), {}, {}, kMcsSendPriority);
        }
        return;
    }

    const std::uint32_t streamID = AssignStreamID(command);
    StreamRecord stream = ReadStreamRecord(command, source);
    stream.router = MakeStreamRouter(stream, streamID, sourceRouter);
    if (stream.cached && !AttachCacheWriter(command, stream, streamID, sourceRouter))
    {
        return;
    }

    std::shared_ptr<CParticipantRouter> targetRouter;
    if (stream.isPrivate && !IsAchieving())
    {
        targetRouter =
            McsIsValidTarget(stream.target, source) ? FindParticipant(stream.target) : nullptr;
        if (!targetRouter)
        {
            klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::"
                                              L"Received_MeetingRegisterStream(): private stream "
                                              L"target invalid %2%") %
                              m_instance % ParticipantText(stream.target),
                          klhelper::LogLevelError);
            SendAnswer(command, sourceRouter, ResultInvalidPrivateTarget);
            return;
        }
    }

    if (!m_streams.emplace(streamID, stream).second)
    {
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::Received_MeetingRegisterStream()"
                                          L": Trying to add stream on an existent ID: %2%") %
                          m_instance % m_lastStreamID,
                      klhelper::LogLevelError);
        SendAnswer(command, sourceRouter, ResultStreamExists);
        return;
    }
    sourceRouter->AddSourceStream(stream.router);
    klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::Received_MeetingRegisterStream(): "
                                      L"StreamID %2% (%3%), Source%4%") %
                      m_instance % streamID % klhelper::StreamTypeToString(stream.type, false) %
                      ParticipantText(source),
                  klhelper::LogLevelVerbose);
    if (!IsAchieving())
    {
        AnnounceRegisteredStream(command, stream, sourceRouter, targetRouter);
    }
}

std::uint32_t CMeetingControl::AssignStreamID(klhelper::BCommand& command)
{
    // In achieving mode the command brings its stream ID; otherwise the next
    // free ID is taken.
    std::uint32_t streamID = 0;
    if (IsAchieving())
    {
        streamID = command.GetParamUInt(meeting::kParamStreamId).second;
        m_lastStreamID = std::max(m_lastStreamID, streamID);
    }
    else
    {
        streamID = ++m_lastStreamID;
    }
    command.AddParamUInt(meeting::kParamStreamId, streamID);
    return streamID;
}

CMeetingControl::StreamRecord CMeetingControl::ReadStreamRecord(
    const klhelper::BCommand& command, const klhelper::ParticipantIdentifier& source)
{
    StreamRecord stream;
    stream.source = source;
    stream.type = command.GetParamUInt(meeting::registerstream::kParamStreamType).second;
    stream.priority = command.GetParamUChar(meeting::registerstream::kParamPriority).second;
    stream.autoSubscribe = McsReadBool(command, meeting::registerstream::kParamProperty102);
    stream.commandStart = McsReadBool(command, meeting::registerstream::kParamCommandStart);
    stream.isPrivate = McsReadBool(command, meeting::registerstream::kParamPrivate);
    stream.compression = command.GetParamUInt(meeting::registerstream::kParamCompression).second;
    stream.cached = McsReadBool(command, meeting::registerstream::kParamYieldsCongestion);
    stream.requiredFeatures =
        command.GetParamUINT64(meeting::registerstream::kParamRequiredFeatures).second;
    stream.target = McsReadParticipant(command, meeting::kParamTarget);
    return stream;
}

std::shared_ptr<DataStreamRouter> CMeetingControl::MakeStreamRouter(
    const StreamRecord& stream, std::uint32_t streamID,
    const std::shared_ptr<CParticipantRouter>& sourceRouter)
{
    DataStreamDescription description;
    description.streamID = streamID;
    description.priority = stream.priority;
    description.streamFlag = stream.commandStart ? 1 : 0;
    description.cached = stream.cached;
    description.meetingControl = shared_from_this();
    description.source = sourceRouter;
    return std::make_shared<DataStreamRouter>(description);
}

bool CMeetingControl::AttachCacheWriter(const klhelper::BCommand& command,
                                        const StreamRecord& stream, std::uint32_t streamID,
                                        const std::shared_ptr<CParticipantRouter>& sourceRouter)
{
    std::shared_ptr<IStreamCacheWriter> writer;
    try
    {
        writer = m_writerFactory ? m_writerFactory->CreateWriter(m_ownerId, streamID) : nullptr;
    }
    catch (const klhelper::CException& error)
    {
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl::Received_MeetingRegisterStream(): "
                                          L"StreamID %1% CAsyncWriteFile::CreateCacheFile() "
                                          L"failed: %2%") %
                          streamID % klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
        SendAnswer(command, sourceRouter, ResultCacheFailed);
        return false;
    }
    if (!writer)
    {
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl::Received_MeetingRegisterStream(): "
                                          L"StreamID %1% CAsyncWriteFile::CreateCacheFile() "
                                          L"failed: not enoug free disk space") %
                          streamID,
                      klhelper::LogLevelError);
        SendAnswer(command, sourceRouter, ResultNoDiskSpace);
        return false;
    }
    stream.router->SetCacheWriter(writer);
    if (McsReadBool(command, meeting::kParamReplayed))
    {
        stream.router->SetWaitingForStart(true);
    }
    return true;
}

void CMeetingControl::AnnounceRegisteredStream(
    const klhelper::BCommand& command, const StreamRecord& stream,
    const std::shared_ptr<CParticipantRouter>& sourceRouter,
    const std::shared_ptr<CParticipantRouter>& targetRouter)
{
    SendAnswer(command, sourceRouter, ResultDone);
    if (stream.isPrivate)
    {
        SendAnswer(command, targetRouter, ResultDone);
        if (stream.autoSubscribe)
        {
            AddSubscriber(stream, targetRouter, klhelper::InvalidParticipantIdentifier);
        }
        return;
    }
    BroadcastAnswer(command, ResultDone, stream.source);
    if (stream.autoSubscribe)
    {
        for (const auto& entry : m_participants)
        {
            if (entry.first != stream.source)
            {
                AddSubscriber(stream, entry.second, klhelper::InvalidParticipantIdentifier);
            }
        }
    }
}

void CMeetingControl::Received_MeetingCloseStream(klhelper::BCommand& command)
{
    const klhelper::ParticipantIdentifier source =
        McsReadParticipant(command, meeting::kParamSource);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!HasParticipant(source))
    {
        klhelper::Log(L"CMeetingControl[" + std::to_wstring(m_instance) +
                          L"]::Received_MeetingCloseStream(): participant doesn't exists: " +
                          ParticipantText(source),
                      klhelper::LogLevelError);
        return;
    }
    CloseStream(command.GetParamUInt(meeting::kParamStreamId).second, source, command);
}

void CMeetingControl::CloseStream(std::uint32_t streamID,
                                  const klhelper::ParticipantIdentifier& participant,
                                  klhelper::BCommand& command)
{
    klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::CloseStream(): StreamID %2%, "
                                      L"Participant%3%") %
                      m_instance % streamID % ParticipantText(participant),
                  klhelper::LogLevelVerbose);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const StreamRecord* const found = FindStreamRecord(streamID);
    if (!found)
    {
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::CloseStream(): StreamID %2% not "
                                          L"available.") %
                          m_instance % streamID,
                      klhelper::LogLevelWarning);
        return;
    }
    const StreamRecord stream = *found;
    const std::unique_lock<std::recursive_mutex> streamLock = stream.router->Lock();
    const std::vector<klhelper::ParticipantIdentifier> subscribers =
        stream.router->GetSubscriberIDs();
    std::shared_ptr<CParticipantRouter> privateTarget;
    if (stream.isPrivate && !subscribers.empty())
    {
        privateTarget = FindParticipant(subscribers.front());
    }
    for (const auto& subscriber : subscribers)
    {
        RemoveSubscriber(stream, subscriber, klhelper::InvalidParticipantIdentifier);
    }
    if (!stream.isPrivate)
    {
        BroadcastAnswer(command, ResultDone, klhelper::InvalidParticipantIdentifier);
    }
    else if (!IsAchieving() && privateTarget)
    {
        command.AddParamUInt(meeting::kParamResult, ResultDone);
        SendToParticipant(MakeMeetingControlCommand(command), privateTarget);
    }
    // Any participant may close any stream; the stream leaves its source's
    // list, whoever closed it, so that no participant lists a stream that is
    // gone.
    if (const auto router = FindParticipant(stream.source))
    {
        router->RemoveSourceStream(streamID);
    }
    else
    {
        klhelper::Log(L"CMeetingControl[" + std::to_wstring(m_instance) +
                          L"]::CloseStream(): Source-Participant of StreamID " +
                          std::to_wstring(streamID) + L" not found",
                      klhelper::LogLevelError);
    }
    if (m_streams.erase(streamID) == 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::CloseStream(): Tried to delete "
                                          L"non-existing stream %2%") %
                          m_instance % streamID,
                      klhelper::LogLevelWarning);
    }
}

void CMeetingControl::Received_MeetingSubscribeStream(klhelper::BCommand& command)
{
    const klhelper::ParticipantIdentifier requester =
        McsReadParticipant(command, meeting::kParamSource);
    const klhelper::ParticipantIdentifier subscriber =
        command.GetParam(meeting::kParamTarget).Length() == 8
            ? McsReadParticipant(command, meeting::kParamTarget)
            : requester;
    const std::wstring prefix = L"CMeetingControl[" + std::to_wstring(m_instance) + L"]";
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!HasParticipant(requester))
    {
        klhelper::Log(prefix +
                          L"::Received_MeetingSubscribeStream(): source participant doesn't "
                          L"exists: " +
                          ParticipantText(requester),
                      klhelper::LogLevelWarning);
        return;
    }
    const std::shared_ptr<CParticipantRouter> subscriberRouter = FindParticipant(subscriber);
    if (!subscriberRouter)
    {
        klhelper::Log(prefix +
                          L"::Received_MeetingSubscribeStream(): subscriber participant doesn't "
                          L"exists: " +
                          ParticipantText(subscriber),
                      klhelper::LogLevelWarning);
        return;
    }
    const std::uint32_t streamID = command.GetParamUInt(meeting::kParamStreamId).second;
    const StreamRecord* const found = FindStreamRecord(streamID);
    if (!found)
    {
        klhelper::Log(prefix + L"::Received_MeetingSubscribeStream(): invalid streamID=" +
                          std::to_wstring(streamID),
                      klhelper::LogLevelWarning);
        return;
    }
    const StreamRecord stream = *found;
    if (stream.source == subscriber)
    {
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::Received_MeetingSubscribeStream()"
                                          L": Participant%2% tried to subscribed his own stream "
                                          L"%3%") %
                          m_instance % ParticipantText(subscriber) % streamID,
                      klhelper::LogLevelWarning);
        return;
    }
    if (McsReadBool(command, meeting::subscribestream::kParamSubscribe))
    {
        if (stream.isPrivate && !IsAchieving())
        {
            klhelper::Log(prefix + L"::Received_MeetingSubscribeStream() source " +
                              ParticipantText(requester) + L"tried to register private stream " +
                              std::to_wstring(streamID),
                          klhelper::LogLevelError);
            return;
        }
        AddSubscriber(stream, subscriberRouter, requester);
        return;
    }
    const std::unique_lock<std::recursive_mutex> streamLock = stream.router->Lock();
    if (m_pseudoRouted.load() && m_participants.size() == 2 && stream.cached)
    {
        // Between two parties the source starts the stream afresh for the
        // one who comes back, instead of a replay of the cache.
        stream.router->SetWaitingForStart(true);
        stream.router->ResetCachedBytes();
        if (!IsAchieving())
        {
            klhelper::BCommand reset = McsMeetingCommand(meeting::kResetRequest);
            reset.AddParamUInt(meeting::kParamStreamId, streamID);
            reset.AddParamUInt(meeting::kParamResult, ResultDone);
            stream.router->SendToSource(MakeMeetingControlCommand(reset));
        }
    }
    RemoveSubscriber(stream, subscriber, requester);
}

std::uint32_t CMeetingControl::AddSubscriber(const StreamRecord& stream,
                                             const std::shared_ptr<CParticipantRouter>& router,
                                             const klhelper::ParticipantIdentifier& requester)
{
    const std::unique_lock<std::recursive_mutex> streamLock = stream.router->Lock();
    const std::uint32_t streamID = stream.router->GetStreamID();
    const klhelper::ParticipantIdentifier participant = router->GetParticipantIdentifier();
    klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::AddSubscriber(): StreamID %2%, "
                                      L"Participant%3%, Source%4%") %
                      m_instance % streamID % ParticipantText(participant) %
                      ParticipantText(stream.source),
                  klhelper::LogLevelVerbose);
    const auto subscriber = std::make_shared<CSubscriber>(router, stream.router, m_commandFactory);
    std::uint32_t result = ResultDone;
    bool readerFailed = false;
    if (stream.cached && stream.router->GetCachedBytes() != 0)
    {
        try
        {
            subscriber->SetCacheReader(
                m_readerFactory ? m_readerFactory->CreateReader(subscriber, m_ownerId, streamID)
                                : nullptr);
            subscriber->StartReading();
        }
        catch (const std::exception& error)
        {
            klhelper::Log(
                L"CMeetingControl::AddSubscriber(): CAsyncReadFile::CreateCacheFile() "
                L"failed:" +
                    klhelper::Utf8ToWString(error.what()),
                klhelper::LogLevelError);
            result = ResultCacheFailed;
            readerFailed = true;
        }
    }
    if (!readerFailed)
    {
        if (!stream.router->AddSubscriber(subscriber))
        {
            result = ResultAlreadySubscribed;
            klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::AddSubscriber(): StreamID "
                                              L"%2%, Participant%3% already in stream's "
                                              L"subscribers list") %
                              m_instance % streamID % ParticipantText(participant),
                          klhelper::LogLevelVerbose);
        }
        if (!router->AddSubscription(subscriber))
        {
            result = ResultAlreadySubscribed;
            klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::AddSubscriber(): "
                                              L"Participant%2%, StreamID %3% already in "
                                              L"participant's subscribed stream list") %
                              m_instance % ParticipantText(participant) % streamID,
                          klhelper::LogLevelVerbose);
        }
    }
    SendSubscribeAnswer(stream, router, requester, true, result);
    return result;
}

std::uint32_t CMeetingControl::RemoveSubscriber(const StreamRecord& stream,
                                                const klhelper::ParticipantIdentifier& subscriber,
                                                const klhelper::ParticipantIdentifier& requester)
{
    const std::unique_lock<std::recursive_mutex> streamLock = stream.router->Lock();
    const std::uint32_t streamID = stream.router->GetStreamID();
    klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::RemoveSubscriber(): StreamID %2%, "
                                      L"Participant %3%, Source%4%") %
                      m_instance % streamID % ParticipantText(subscriber) %
                      ParticipantText(stream.source),
                  klhelper::LogLevelVerbose);
    std::uint32_t result = ResultDone;
    if (!stream.router->RemoveSubscriber(subscriber))
    {
        result = ResultNotSubscriber;
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::RemoveSubscriber(): "
                                          L"Subscriber%2% not found in stream's subscriber list") %
                          m_instance % ParticipantText(subscriber),
                      klhelper::LogLevelError);
    }
    const std::shared_ptr<CParticipantRouter> router = FindParticipant(subscriber);
    if (!router)
    {
        result = ResultUnknownParticipant;
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::RemoveSubscriber(): "
                                          L"participant%2% not found") %
                          m_instance % ParticipantText(subscriber),
                      klhelper::LogLevelVerbose);
    }
    else if (!router->RemoveSubscription(streamID))
    {
        result = ResultNotSubscribed;
        klhelper::Log(klhelper::LogFormat(L"CMeetingControl[%1%]::RemoveSubscriber(): Stream %2% "
                                          L"not found in participant's subscribed stream list") %
                          m_instance % streamID,
                      klhelper::LogLevelVerbose);
    }
    SendSubscribeAnswer(stream, router, requester, false, result);
    return result;
}

void CMeetingControl::SendSubscribeAnswer(const StreamRecord& stream,
                                          const std::shared_ptr<CParticipantRouter>& participant,
                                          const klhelper::ParticipantIdentifier& requester,
                                          bool subscribed, std::uint32_t result)
{
    if (IsAchieving())
    {
        return;
    }
    const klhelper::ParticipantIdentifier participantID =
        participant ? participant->GetParticipantIdentifier() : klhelper::ParticipantIdentifier();
    klhelper::BCommand answer = McsMeetingCommand(meeting::kSubscribeStream);
    answer.AddParamUInt(meeting::kParamStreamId, stream.router->GetStreamID());
    answer.AddParamUInt(meeting::kParamResult, result);
    const bool requestedByOther =
        requester != klhelper::InvalidParticipantIdentifier && requester != participantID;
    if (requestedByOther)
    {
        McsAddParticipantParam(answer, meeting::kParamTarget, participantID);
        McsAddParticipantParam(answer, meeting::kParamSource, requester);
    }
    else
    {
        McsAddParticipantParam(answer, meeting::kParamSource, participantID);
    }
    McsAddByte(answer, meeting::subscribestream::kParamSubscribe, subscribed ? 1 : 0);
    const klhelper::CCommand packet = MakeMeetingControlCommand(answer);
    const std::shared_ptr<CParticipantRouter> requesterRouter =
        requester != klhelper::InvalidParticipantIdentifier ? FindParticipant(requester) : nullptr;
    if (result != ResultDone)
    {
        if (requesterRouter)
        {
            SendToParticipant(packet, requesterRouter);
        }
        return;
    }
    stream.router->SendToSource(packet);
    SendToParticipant(packet, participant);
    if (requesterRouter && requestedByOther && requester != stream.source)
    {
        SendToParticipant(packet, requesterRouter);
    }
}

void CMeetingControl::ResetCachedStreams()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& entry : m_streams)
    {
        if (entry.second.cached)
        {
            entry.second.router->SetWaitingForStart(true);
            entry.second.router->ResetCachedBytes();
        }
    }
    NotifyResetStreams();
}

void CMeetingControl::NotifyResetStreams()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (IsAchieving())
    {
        return;
    }
    klhelper::BCommand reset = McsMeetingCommand(meeting::kStreamReset);
    McsAddByte(reset, meeting::streamreset::kParamReset, 1);
    reset.AddParamUInt(meeting::kParamResult, ResultDone);
    for (const auto& entry : m_streams)
    {
        if (!entry.second.router->IsWaitingForStart())
        {
            continue;
        }
        reset.AddParamUInt(meeting::kParamStreamId, entry.first);
        const klhelper::CCommand packet = MakeMeetingControlCommand(reset);
        entry.second.router->SendToSubscribers(packet);
        entry.second.router->SendToSource(packet);
    }
}

}  // namespace klasiolib
