#include "network/meeting/streams/CStreamManager.h"

#include "network/meeting/participants/CPersistentParticipantManager.h"

#include <chrono>

#include "core/bytes/CStreamData.h"
#include "core/logging/Logging.h"
#include "core/net/DataStream.h"
#include "core/net/StreamType.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandStreamReader.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "network/meeting/MeetingCommandReceiver.h"
#include "network/meeting/MeetingCommandSender.h"
#include "network/meeting/MeetingCommands.h"
#include "network/meeting/streams/CPacketCache.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/sessions/registry/SessionTrackedSlot.h"

namespace klnetwork
{
namespace
{
constexpr std::uint32_t kUncompressed = 1;
constexpr std::uint32_t kSlotPrivate = 1;
constexpr std::uint32_t kSlotChat = 6;

struct SlotDefault
{
    std::uint32_t type;
    std::uint8_t priority;
    std::uint8_t flag102;
    std::uint8_t flag103;
    std::uint32_t compression;
    std::uint64_t features;
};

// The predefined streams by the index that parameter 245 of an outgoing
// product command names.
constexpr SlotDefault kSlotDefaults[CStreamManager::kPredefinedSlots] = {
    {klhelper::StreamType_Unknown, 128, 0, 0, 0, 0},
    {klhelper::StreamType_Unknown, 128, 0, 0, 0, 0},
    {klhelper::StreamType_Misc, 128, 1, 0, 2, 1},
    {klhelper::StreamType_Screen, 128, 0, 0, 4, 15},
    {klhelper::StreamType_Audio, 192, 0, 0, 1, 1},
    {klhelper::StreamType_Video, 64, 0, 0, 1, 1},
    {klhelper::StreamType_Chat, 128, 0, 1, 1, 1},
    {klhelper::StreamType_File, 64, 1, 0, 2, 1},
    {klhelper::StreamType_VPN, 128, 0, 0, 2, 0},
};

klhelper::ParticipantIdentifier ReadParticipant(const klhelper::BCommand& command,
                                                std::uint8_t number)
{
    return klhelper::DeserializeParticipantIdentifier(command.GetParam(number));
}

void WriteParticipant(klhelper::BCommand& command, std::uint8_t number,
                      const klhelper::ParticipantIdentifier& participant)
{
    command.AddParam(number, klhelper::SerializeParticipantIdentifier(participant));
}

bool IsValidParticipant(const klhelper::ParticipantIdentifier& participant)
{
    return participant.GetHigh() != 0 && participant.GetLow() != 0;
}

std::wstring Describe(const klhelper::ParticipantIdentifier& participant)
{
    return L"[" + std::to_wstring(participant.GetHigh()) + L"," +
           std::to_wstring(participant.GetLow()) + L"]";
}
// The registration's fields as the meeting control sent them.
void ReadRegisteredStreamInfo(const klhelper::BCommand& command,
                              const klhelper::ParticipantIdentifier& source, std::uint32_t streamID,
                              std::uint32_t compression, RegStreamInfo& info)
{
    info.compression = compression;
    info.flag103 = command.GetParamUChar(meetingcommand::registerstream::kParamCommandStart).second;
    info.source = source;
    info.streamID = streamID;
    info.streamType = command.GetParamUInt(meetingcommand::registerstream::kParamStreamType).second;
    info.priority = command.GetParamUChar(meetingcommand::registerstream::kParamPriority).second;
    info.flag102 = command.GetParamUChar(meetingcommand::registerstream::kParamProperty102).second;
    info.privateStream =
        command.GetParamUChar(meetingcommand::registerstream::kParamPrivate).second;
    info.yieldsCongestion =
        command.GetParamUChar(meetingcommand::registerstream::kParamYieldsCongestion).second;
    info.requiredFeatures =
        command.GetParamUINT64(meetingcommand::registerstream::kParamRequiredFeatures).second;
    info.flag240 = command.GetParamUChar(meetingcommand::registerstream::kParamProperty240).second;
    info.answerTo = command.GetParamUInt(klhelper::BCommand::kParamRequestId).second;
}

// The record the participant manager keeps of a registered stream.
klhelper::DataStream RegisteredStreamRecord(const RegStreamInfo& info, std::uint32_t value108)
{
    klhelper::DataStream stream;
    stream.source = info.source;
    stream.streamID = info.streamID;
    stream.streamType = info.streamType;
    stream.priority = info.priority;
    stream.property102 = info.flag102 != 0;
    stream.restartCompression = info.flag103 != 0;
    stream.privateStream = info.privateStream != 0;
    stream.compression = info.compression;
    stream.cached = info.yieldsCongestion != 0;
    stream.requiredFeatures = info.requiredFeatures;
    stream.value108 = value108;
    stream.answeredRequestID = info.answerTo;
    return stream;
}

}  // namespace

OwnStream::OwnStream() = default;
OwnStream::~OwnStream() = default;
RemoteStream::RemoteStream() = default;
RemoteStream::~RemoteStream() = default;

CStreamManager::CStreamManager(KLSessionInformation& session)
    : DataAccumulator(session), m_cachedBytes(std::make_shared<std::atomic<std::uint64_t>>(0))
{
    for (std::uint32_t index = 0; index < kPredefinedSlots; ++index)
    {
        PredefinedStream& slot = m_slots[index];
        slot.streamType = kSlotDefaults[index].type;
        slot.priority = kSlotDefaults[index].priority;
        slot.flag102 = kSlotDefaults[index].flag102;
        slot.flag103 = kSlotDefaults[index].flag103;
        slot.compression = kSlotDefaults[index].compression;
        slot.requiredFeatures = kSlotDefaults[index].features;
    }
    klhelper::Log(
        klhelper::LogFormat(L"CStreamManager[%1%]::CStreamManager():") % session.logNumber,
        klhelper::LogLevelVerbose);
}

CStreamManager::~CStreamManager()
{
    klhelper::Log(
        klhelper::LogFormat(L"CStreamManager[%1%]::~CStreamManager():") % GetSession().logNumber,
        klhelper::LogLevelVerbose);
}

void CStreamManager::OnSessionCreated()
{
    Initialize();
}

void CStreamManager::Initialize()
{
    KLSessionInformation& session = GetSession();
    if (!session.setup)
    {
        return;
    }
    if (const auto& receiver = session.setup->meetingCommandReceiver)
    {
        m_receiverConnection = receiver->GetFilterSignal().connect(
            TrackedBySession(session, [this](klhelper::BCommand& command)
                             { return Received_MeetingCommand(command); }));
    }
    if (const auto& sender = session.setup->meetingCommandSender)
    {
        m_senderFilterConnection = sender->GetFilterSignal().connect(TrackedBySession(
            session, [this](klhelper::BCommand&) { return FilterOutgoingMeetingCommand(); }));
        m_senderPostConnection = sender->GetPostSignal().connect(TrackedBySession(
            session, [this](klhelper::BCommand& command) { OnMeetingCommandSent(command); }));
    }
}

std::uint32_t CStreamManager::NowTick() const
{
    return static_cast<std::uint32_t>(GetSessionEnvironment().tickMilliseconds());
}

std::int64_t CStreamManager::NowMicros() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

klhelper::ParticipantIdentifier CStreamManager::GetOwnParticipant() const
{
    std::lock_guard<std::mutex> lock(m_ownMutex);
    return m_own;
}

std::shared_ptr<OwnStream> CStreamManager::FindOwnStream(std::uint32_t streamID) const
{
    std::lock_guard<std::mutex> lock(m_mainMutex);
    const auto found = m_ownStreams.find(streamID);
    return found == m_ownStreams.end() ? nullptr : found->second;
}

std::shared_ptr<RemoteStream> CStreamManager::FindRemoteStream(std::uint32_t streamID) const
{
    std::lock_guard<std::mutex> lock(m_mainMutex);
    const auto found = m_remoteStreams.find(streamID);
    return found == m_remoteStreams.end() ? nullptr : found->second;
}

void CStreamManager::JoinMeeting(const klhelper::ParticipantIdentifier& own,
                                 klhelper::BCommand addParticipant, const std::uint8_t* key,
                                 std::uint32_t keyLength, bool markJoining)
{
    (void)markJoining;  // the join mode belongs to the persistent participant manager
    {
        std::lock_guard<std::mutex> lock(m_ownMutex);
        m_own = own;
    }
    if (!m_cipher.SetKeyMaterial(key, keyLength))
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::JoinMeeting(): key material of "
                                          L"%2% bytes, streams go unencrypted") %
                          GetSession().logNumber % keyLength,
                      klhelper::LogLevelWarning);
    }
    addParticipant.SetCommandType(meetingcommand::kAddParticipant);
    addParticipant.AddParam(klhelper::BCommand::kParamCommandClass, &kClassMeeting, 1);
    addParticipant.AddParamUInt(meetingcommand::kParamResult, 0);
    klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::JoinMeeting(): participant %2%") %
                      GetSession().logNumber % Describe(own),
                  klhelper::LogLevelVerbose);
    SendMeetingCommand(addParticipant);
}

void CStreamManager::SendMeetingCommand(klhelper::BCommand& command)
{
    command.AddParam(klhelper::BCommand::kParamCommandClass, &kClassMeeting, 1);
    KLSessionInformation& session = GetSession();
    if (!session.setup || !session.setup->meetingCommandSender)
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::SendMeetingCommand(): no "
                                          L"meeting-command sender, command %2% not sent") %
                          session.logNumber % static_cast<int>(command.GetCommandType()),
                      klhelper::LogLevelWarning);
        return;
    }
    // The sender's filter holds back everything once this participant is
    // leaving; its post-signal runs OnMeetingCommandSent.
    session.setup->meetingCommandSender->ReceivedCommand(command);
}

void CStreamManager::OnMeetingCommandSent(klhelper::BCommand& command)
{
    const std::uint8_t type = command.GetCommandType();
    if (type == meetingcommand::kRegisterStream)
    {
        if (const std::uint32_t mask =
                command.GetParamUInt(klhelper::ipclink::ParamSenderType).second;
            mask != 0)
        {
            std::lock_guard<std::mutex> lock(m_requestersMutex);
            m_requesters[command.GetParamUInt(klhelper::BCommand::kParamCommandId).second] = mask;
        }
    }
    else if (type == meetingcommand::kRemoveParticipant)
    {
        if (!command.HasParam(meetingcommand::removeparticipant::kParamParticipant) ||
            ReadParticipant(command, meetingcommand::removeparticipant::kParamParticipant) ==
                GetOwnParticipant())
        {
            m_leaving = true;
        }
    }
    WriteParticipant(command, meetingcommand::kParamSource, GetOwnParticipant());
}

bool CStreamManager::Received_MeetingCommand(klhelper::BCommand& command)
{
    const int session = GetSession().logNumber;
    if (!command.HasParam(meetingcommand::kParamResult))
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::Received_MeetingCommand(): "
                                          L"received MeetingCommand without error parameter "
                                          L"(command type %2%, source%3%) %4%") %
                          session % static_cast<int>(command.GetCommandType()) %
                          Describe(ReadParticipant(command, meetingcommand::kParamSource)) %
                          command.ToString(),
                      klhelper::LogLevelCritical);
        return true;
    }
    command.RemoveParam(meetingcommand::kParamFromControl);
    if (const std::uint32_t error = command.GetParamUInt(meetingcommand::kParamResult).second;
        error != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::Received_MeetingCommand(): "
                                          L"received MeetingCommand with error %2%, ignoring "
                                          L"command %3%: %4%") %
                          session % error % static_cast<int>(command.GetCommandType()) %
                          command.ToString(),
                      klhelper::LogLevelError);
        return true;
    }
    switch (command.GetCommandType())
    {
        case meetingcommand::kRegisterStream:
            return !StreamRegistered(command);
        case meetingcommand::kCloseStream:
            return !StreamUnregistered(command);
        case meetingcommand::kSubscribeStream:
            return !StreamSubscribed(command);
        case meetingcommand::kAddParticipant:
            return !ParticipantAdded(command);
        case meetingcommand::kRemoveParticipant:
            return !ParticipantRemoved(command);
        case meetingcommand::kEndSession:
            ReceivedEndSession(command);
            return true;
        case meetingcommand::kLimitedStreams:
            if (command.HasParam(meetingcommand::limitedstreams::kParamLimits))
            {
                SetLimitedStreams(
                    command.GetParamString(meetingcommand::limitedstreams::kParamLimits).second,
                    true, false);
            }
            return true;
        default:
            return false;
    }
}

bool CStreamManager::StreamRegistered(klhelper::BCommand& command)
{
    const int session = GetSession().logNumber;
    const klhelper::ParticipantIdentifier source =
        ReadParticipant(command, meetingcommand::kParamSource);
    if (!IsValidParticipant(source))
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::StreamRegistered(): source=%2%") %
                          session % Describe(source),
                      klhelper::LogLevelError);
        return false;
    }
    const std::uint32_t streamID = command.GetParamUInt(meetingcommand::kParamStreamId).second;
    {
        std::lock_guard<std::mutex> lock(m_mainMutex);
        if (m_ownStreams.count(streamID) != 0 || m_remoteStreams.count(streamID) != 0)
        {
            klhelper::Log(klhelper::LogFormat(L"CStreamManager::StreamRegistered: stream with "
                                              L"ID=%1% already exists!") %
                              streamID,
                          klhelper::LogLevelError);
            return false;
        }
    }
    const bool own = source == GetOwnParticipant();
    const std::uint32_t compression =
        command.GetParamUInt(meetingcommand::registerstream::kParamCompression).second;
    std::shared_ptr<OwnStream> ownStream;
    std::shared_ptr<RemoteStream> remoteStream;
    RegStreamInfo* info = nullptr;
    if (own)
    {
        if (command.GetParamUInt(klhelper::BCommand::kParamRequestId).second == 0)
        {
            klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::StreamRegistered(): own "
                                              L"stream, but answerToBCommand=0") %
                              session,
                          klhelper::LogLevelError);
            return false;
        }
        ownStream = MakeRegisteredOwnStream(compression);
        info = ownStream.get();
    }
    else
    {
        remoteStream = MakeRegisteredRemoteStream(compression, streamID);
        info = remoteStream.get();
    }
    ReadRegisteredStreamInfo(command, source, streamID, compression, *info);
    if (own)
    {
        TakeRequesterMask(*info);
    }
    klhelper::Log(klhelper::LogFormat(L"CStreamManager[%5%]::StreamRegistered(): streamID=%1% "
                                      L"type=%2% (%3%), source=%4%") %
                      streamID % info->streamType %
                      klhelper::StreamTypeToString(info->streamType, true) % Describe(source) %
                      session,
                  klhelper::LogLevelInfo);
    // The participant manager keeps the record: a local process that
    // synchronises later learns of the stream from it.
    if (const auto& manager = GetSession().participantManager)
    {
        manager->AddRegStream(RegisteredStreamRecord(
            *info, command.GetParamUInt(meetingcommand::registerstream::kParamSlot).second));
    }
    if (own)
    {
        AdoptOwnStream(command, ownStream);
    }
    else
    {
        std::lock_guard<std::mutex> lock(m_mainMutex);
        m_remoteStreams[streamID] = remoteStream;
    }
    WakeSender();
    // The command goes on to the local processes.
    return true;
}

std::shared_ptr<OwnStream> CStreamManager::MakeRegisteredOwnStream(std::uint32_t compression)
{
    auto ownStream = std::make_shared<OwnStream>();
    ownStream->buffer = std::make_unique<klhelper::CStreamData>(
        compression != kUncompressed ? klhelper::CStreamData::ModeCompress
                                     : klhelper::CStreamData::ModePlain,
        compression);
    return ownStream;
}

std::shared_ptr<RemoteStream> CStreamManager::MakeRegisteredRemoteStream(std::uint32_t compression,
                                                                         std::uint32_t streamID)
{
    auto remoteStream = std::make_shared<RemoteStream>();
    remoteStream->buffer = std::make_shared<klhelper::CStreamData>(
        compression != kUncompressed ? klhelper::CStreamData::ModeDecompress
                                     : klhelper::CStreamData::ModePlain,
        compression);
    remoteStream->parser = std::make_unique<klhelper::BCommandStreamReader>(remoteStream->buffer);
    remoteStream->cache = TakeAnticipated(streamID);
    return remoteStream;
}

void CStreamManager::TakeRequesterMask(RegStreamInfo& info)
{
    std::lock_guard<std::mutex> lock(m_requestersMutex);
    const auto found = m_requesters.find(info.answerTo);
    if (found != m_requesters.end())
    {
        info.requesterMask = found->second;
        m_requesters.erase(found);
    }
}

void CStreamManager::AdoptOwnStream(klhelper::BCommand& command,
                                    const std::shared_ptr<OwnStream>& ownStream)
{
    const std::uint32_t streamID = ownStream->streamID;
    std::function<void(std::uint32_t)> callback;
    if (!command.HasParam(meetingcommand::registerstream::kParamSlot))
    {
        std::lock_guard<std::mutex> lock(m_callbacksMutex);
        const auto found = m_callbacks.find(ownStream->answerTo);
        if (found != m_callbacks.end())
        {
            callback = std::move(found->second);
            m_callbacks.erase(found);
            command.RemoveParam(klhelper::BCommand::kParamRequestId);
            ownStream->answerTo = 0;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mainMutex);
        // A registration a callback took is no predefined slot's: with
        // parameter 250 gone, matching would hand slot 0 its ID.
        if (!callback)
        {
            ClaimPredefinedSlot(command, *ownStream);
        }
        m_ownStreams[streamID] = ownStream;
        if (callback)
        {
            callback(streamID);
        }
    }
    MarkPending(ownStream);
}

void CStreamManager::ClaimPredefinedSlot(klhelper::BCommand& command, OwnStream& ownStream)
{
    for (std::uint32_t index = 0; index < kPredefinedSlots; ++index)
    {
        PredefinedStream& slot = m_slots[index];
        if (slot.pendingCommandID == 0 || slot.pendingCommandID != ownStream.answerTo)
        {
            continue;
        }
        slot.streamID = ownStream.streamID;
        for (const auto& waiting : slot.waiting)
        {
            QueueOutgoing(ownStream, *waiting);
        }
        slot.waiting.clear();
        command.AddParamUInt(meetingcommand::registerstream::kParamSlot, index);
        command.RemoveParam(klhelper::BCommand::kParamRequestId);
        ownStream.answerTo = 0;
        return;
    }
}

bool CStreamManager::StreamUnregistered(klhelper::BCommand& command)
{
    const std::uint32_t streamID = command.GetParamUInt(meetingcommand::kParamStreamId).second;
    {
        std::lock_guard<std::mutex> lock(m_mainMutex);
        for (PredefinedStream& slot : m_slots)
        {
            if (slot.streamID == streamID)
            {
                slot.streamID = 0;
                slot.pendingCommandID = 0;
            }
        }
        m_ownStreams.erase(streamID);
        m_remoteStreams.erase(streamID);
    }
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                       [streamID](const std::shared_ptr<OwnStream>& stream)
                                       { return stream->streamID == streamID; }),
                        m_pending.end());
    }
    klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::StreamUnregistered(): StreamID=%2%") %
                      GetSession().logNumber % streamID,
                  klhelper::LogLevelVerbose);
    if (const auto& manager = GetSession().participantManager)
    {
        manager->RemoveRegStream(streamID);
    }
    return true;
}

bool CStreamManager::StreamSubscribed(klhelper::BCommand& command)
{
    const std::uint32_t streamID = command.GetParamUInt(meetingcommand::kParamStreamId).second;
    const bool subscribed =
        command.GetParamBool(meetingcommand::subscribestream::kParamSubscribe).second;
    const klhelper::ParticipantIdentifier subscriber =
        command.HasParam(meetingcommand::kParamTarget)
            ? ReadParticipant(command, meetingcommand::kParamTarget)
            : ReadParticipant(command, meetingcommand::kParamSource);
    klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::StreamSubscribed(): StreamID=%2% "
                                      L"subscriber=%3% subscribed=%4%") %
                      GetSession().logNumber % streamID % Describe(subscriber) % subscribed,
                  klhelper::LogLevelVerbose);
    if (subscriber == GetOwnParticipant())
    {
        if (const auto stream = FindRemoteStream(streamID))
        {
            klhelper::CCommand resume;
            bool resumeFound = false;
            {
                std::lock_guard<std::mutex> lock(stream->mutex);
                stream->parser->Reset();
                stream->buffer->Clear();
                stream->subscribed = subscribed;
                if (subscribed && stream->cache->IsLowestResetPoint())
                {
                    resume = stream->cache->CopyLowest();
                    stream->cache->RemoveLowest();
                    resumeFound = true;
                }
            }
            if (resumeFound)
            {
                PostIncomingPacket(resume, false);
            }
        }
    }
    if (const auto& manager = GetSession().participantManager)
    {
        manager->ModifySubscriber(command);
    }
    std::lock_guard<std::mutex> lock(m_mainMutex);
    for (std::uint32_t index = 0; index < kPredefinedSlots; ++index)
    {
        if (m_slots[index].streamID == streamID && streamID != 0)
        {
            command.AddParamUInt(meetingcommand::subscribestream::kParamSlot, index);
        }
    }
    return true;
}

bool CStreamManager::ParticipantAdded(klhelper::BCommand& command)
{
    const klhelper::ParticipantIdentifier participant =
        ReadParticipant(command, meetingcommand::kParamSource);
    KLSessionInformation& session = GetSession();
    // The participant list is the persistent participant manager's; without
    // one the command goes on to the receiver's default handler, which says
    // so.
    if (session.participantManager && session.participantManager->AddParticipant(command) !=
                                          klclientbase::CParticipantManagerBase::kDone)
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::ParticipantAdded(): Participant "
                                          L"add failed ") %
                          session.logNumber,
                      klhelper::LogLevelError);
        return false;
    }
    if (participant == GetOwnParticipant())
    {
        const std::uint8_t mode = GetSession().connectionMode;
        std::shared_ptr<klhelper::BCommand> registration;
        // An incoming session never learns its mode here (0): its chat
        // stream is registered now as well, so that the partner has
        // subscribed it before the first line; registered on first use,
        // that line would go out before anybody listened.
        if (mode == 0 || mode == 1 || mode == 9 || mode == 10)
        {
            std::lock_guard<std::mutex> lock(m_mainMutex);
            if (m_slots[kSlotChat].pendingCommandID == 0)
            {
                registration = BuildRegisterStream(kSlotChat);
            }
        }
        if (registration)
        {
            SendMeetingCommand(*registration);
        }
    }
    else
    {
        if (m_shareLimits)
        {
            klhelper::BCommand limits(meetingcommand::kLimitedStreams, kClassMeeting,
                                      std::shared_ptr<const klhelper::BCommand>());
            limits.AddParamUInt(meetingcommand::kParamResult, 0);
            WriteParticipant(limits, meetingcommand::kParamTarget, participant);
            limits.AddParam(meetingcommand::limitedstreams::kParamLimits, m_rateLimits.GetText());
            SendMeetingCommand(limits);
        }
        // The partner has joined: what waited for it leaves now.
        std::deque<std::shared_ptr<klhelper::BCommand>> waiting;
        {
            std::lock_guard<std::mutex> lock(m_privateMutex);
            m_announced.insert(participant);
            waiting.swap(m_waitingForPartner);
        }
        for (const auto& each : waiting)
        {
            OutgoingKLCommand(*each);
        }
    }
    return true;
}

bool CStreamManager::ParticipantRemoved(klhelper::BCommand& command)
{
    const klhelper::ParticipantIdentifier participant =
        ReadParticipant(command, meetingcommand::kParamSource);
    KLSessionInformation& session = GetSession();
    if (session.participantManager && session.participantManager->RemoveParticipant(participant) !=
                                          klclientbase::CParticipantManagerBase::kDone)
    {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_privateMutex);
        m_announced.erase(participant);
    }
    klhelper::Log(klhelper::LogFormat(L"CStreamManager::ParticipantRemoved: Participant removed: "
                                      L"%1%") %
                      Describe(participant),
                  klhelper::LogLevelVerbose);
    // Before this participant joined the streams, the own participant is the
    // one the participant manager knows.
    klhelper::ParticipantIdentifier own = GetOwnParticipant();
    if (!IsValidParticipant(own) && session.participantManager)
    {
        own = session.participantManager->OwnIdentifier();
    }
    if (IsValidParticipant(participant) && participant == own)
    {
        klhelper::Log(
            L"CStreamManager::ParticipantRemoved: Our own participant was removed, we "
            L"must terminate our session",
            klhelper::LogLevelInfo);
        std::uint32_t reason =
            command.GetParamUInt(meetingcommand::removeparticipant::kParamReason).second;
        if (reason == 0)
        {
            reason = meetingcommand::removeparticipant::kDefaultReason;
        }
        if (GetSession().sessionControl)
        {
            GetSession().sessionControl->CloseSession(static_cast<int>(reason));
        }
    }
    return true;
}

void CStreamManager::ReceivedEndSession(klhelper::BCommand& command)
{
    klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::ReceivedEndSession(): reason=%2%") %
                      GetSession().logNumber %
                      command.GetParamUInt(meetingcommand::endsession::kParamReason).second,
                  klhelper::LogLevelInfo);
}

std::shared_ptr<klhelper::BCommand> CStreamManager::BuildRegisterStream(std::uint32_t index)
{
    PredefinedStream& slot = m_slots[index];
    slot.pendingCommandID = klhelper::BCommand::NewCommandID();
    auto command =
        std::make_shared<klhelper::BCommand>(meetingcommand::kRegisterStream, kClassMeeting,
                                             std::shared_ptr<const klhelper::BCommand>());
    command->AddParamUInt(meetingcommand::registerstream::kParamStreamType, slot.streamType);
    klhelper::AddParamUInt64(*command, meetingcommand::registerstream::kParamRequiredFeatures,
                             slot.requiredFeatures);
    command->AddParam(meetingcommand::registerstream::kParamPriority, &slot.priority, 1);
    command->AddParam(meetingcommand::registerstream::kParamProperty102, &slot.flag102, 1);
    command->AddParam(meetingcommand::registerstream::kParamCommandStart, &slot.flag103, 1);
    command->AddParamUInt(meetingcommand::registerstream::kParamCompression, slot.compression);
    command->AddParamUInt(klhelper::BCommand::kParamCommandId, slot.pendingCommandID);
    command->AddParamUInt(meetingcommand::registerstream::kParamPredefinedIndex, index);
    command->AddParamUInt(meetingcommand::kParamResult, 0);
    return command;
}

void CStreamManager::OutgoingKLCommand(const klhelper::BCommand& command)
{
    if (m_leaving)
    {
        return;
    }
    const std::uint32_t selector = command.GetParamUInt(klhelper::BCommand::kParamRouting).second;
    std::uint32_t streamID = 0;
    if (selector == kSlotPrivate)
    {
        if (!GetPrivateStreamID(command, streamID))
        {
            return;
        }
    }
    else if (selector >= 2 && selector < kPredefinedSlots)
    {
        std::shared_ptr<klhelper::BCommand> registration;
        {
            std::lock_guard<std::mutex> lock(m_mainMutex);
            PredefinedStream& slot = m_slots[selector];
            if (slot.streamID == 0)
            {
                slot.waiting.push_back(std::make_shared<klhelper::BCommand>(command));
                if (slot.pendingCommandID == 0)
                {
                    registration = BuildRegisterStream(selector);
                }
            }
            else
            {
                streamID = slot.streamID;
            }
        }
        if (streamID == 0)
        {
            if (registration)
            {
                SendMeetingCommand(*registration);
            }
            return;  // leaves once the stream is registered
        }
    }
    else
    {
        streamID = command.GetParamUInt(klhelper::BCommand::kParamStreamType).second;
    }
    if (streamID == 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::OutgoingKLCommand(): error "
                                          L"StreamID=%2% KnownStream=%3% CmdType=%4%") %
                          GetSession().logNumber % streamID % selector %
                          static_cast<int>(command.GetCommandType()),
                      klhelper::LogLevelError);
        return;
    }
    const std::shared_ptr<OwnStream> stream = FindOwnStream(streamID);
    if (!stream)
    {
        return;
    }
    QueueOutgoing(*stream, command);
    MarkPending(stream);
    WakeSender();
}

std::optional<klhelper::ParticipantIdentifier> CStreamManager::ResolvePrivateTarget(
    const klhelper::ParticipantIdentifier& target) const
{
    const klhelper::ParticipantIdentifier own = GetOwnParticipant();
    if (m_announced.count(target) != 0 || target.GetLow() != GetSession().sessionID ||
        target == own)
    {
        return target;
    }
    std::vector<klhelper::ParticipantIdentifier> others;
    for (const klhelper::ParticipantIdentifier& each : m_announced)
    {
        if (each != own)
        {
            others.push_back(each);
        }
    }
    if (others.empty())
    {
        return std::nullopt;
    }
    return others.size() == 1 ? others.front() : target;
}

bool CStreamManager::GetPrivateStreamID(const klhelper::BCommand& command, std::uint32_t& streamID)
{
    const klhelper::ParticipantIdentifier named =
        ReadParticipant(command, klhelper::BCommand::kParamTargetParticipant);
    klhelper::ParticipantIdentifier target = named;
    // Without a partner ID (a direct LAN connection) the partner's local
    // name is [0, own session ID]; it names the partner all the same.
    if (IsValidParticipant(named) || named.GetLow() == GetSession().sessionID)
    {
        std::lock_guard<std::mutex> lock(m_privateMutex);
        const std::optional<klhelper::ParticipantIdentifier> resolved = ResolvePrivateTarget(named);
        // Behind the ones that wait already, so that they leave in order.
        if (!resolved || (!m_waitingForPartner.empty() && *resolved != named))
        {
            m_waitingForPartner.push_back(std::make_shared<klhelper::BCommand>(command));
            return false;
        }
        target = *resolved;
    }
    if (!IsValidParticipant(target))
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::GetPrivateStreamID(): Send "
                                          L"command on private stream without defining target: "
                                          L"%2%") %
                          GetSession().logNumber % static_cast<int>(command.GetCommandType()),
                      klhelper::LogLevelWarning);
        // The participant list with its roles lives in the participant
        // manager, which this session does not reach yet: no presenter known.
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::GetPrivateStreamID(): "
                                          L"target==0 && stdPresenterList.empty()") %
                          GetSession().logNumber,
                      klhelper::LogLevelError);
        return false;
    }
    const std::uint32_t commandID = klhelper::BCommand::NewCommandID();
    {
        std::lock_guard<std::mutex> lock(m_privateMutex);
        const auto found = m_privateStreams.find(target);
        if (found != m_privateStreams.end())
        {
            if (found->second.streamID != 0)
            {
                streamID = found->second.streamID;
                return true;
            }
            found->second.waiting.push_back(std::make_shared<klhelper::BCommand>(command));
            return false;
        }
        // Recorded before the registration leaves, so that an answer that
        // comes at once finds the target; the send runs without the lock,
        // since the answer takes it again.
        PrivateStream& entry = m_privateStreams[target];
        entry.waiting.push_back(std::make_shared<klhelper::BCommand>(command));
        std::lock_guard<std::mutex> callbacks(m_callbacksMutex);
        m_callbacks[commandID] = [this, target](std::uint32_t id)
        { PrivateStreamRegistered(target, id); };
    }
    klhelper::BCommand registration(meetingcommand::kRegisterStream, kClassMeeting,
                                    std::shared_ptr<const klhelper::BCommand>());
    registration.AddParamUInt(meetingcommand::registerstream::kParamStreamType,
                              klhelper::StreamType_Misc);
    klhelper::AddParamUInt64(registration, meetingcommand::registerstream::kParamRequiredFeatures,
                             1);
    WriteParticipant(registration, meetingcommand::kParamTarget, target);
    const std::uint8_t priority = 128;
    const std::uint8_t one = 1;
    const std::uint8_t zero = 0;
    registration.AddParam(meetingcommand::registerstream::kParamPriority, &priority, 1);
    registration.AddParam(meetingcommand::registerstream::kParamProperty102, &one, 1);
    registration.AddParam(meetingcommand::registerstream::kParamCommandStart, &zero, 1);
    registration.AddParamUInt(meetingcommand::registerstream::kParamCompression, 2);
    registration.AddParam(meetingcommand::registerstream::kParamPrivate, &one, 1);
    registration.AddParamUInt(meetingcommand::kParamResult, 0);
    registration.AddParamUInt(klhelper::BCommand::kParamCommandId, commandID);
    SendMeetingCommand(registration);
    return false;
}

// Runs inside StreamRegistered, under the main mutex.
void CStreamManager::PrivateStreamRegistered(const klhelper::ParticipantIdentifier& target,
                                             std::uint32_t streamID)
{
    std::lock_guard<std::mutex> lock(m_privateMutex);
    PrivateStream& entry = m_privateStreams[target];
    entry.streamID = streamID;
    const auto own = m_ownStreams.find(streamID);
    if (own != m_ownStreams.end())
    {
        for (const auto& waiting : entry.waiting)
        {
            QueueOutgoing(*own->second, *waiting);
        }
        entry.waiting.clear();
    }
}

void CStreamManager::CloseStream(std::uint32_t streamID)
{
    klhelper::BCommand close(meetingcommand::kCloseStream, kClassMeeting,
                             std::shared_ptr<const klhelper::BCommand>());
    close.AddParamUInt(meetingcommand::kParamStreamId, streamID);
    close.AddParamUInt(meetingcommand::kParamResult, 0);
    SendMeetingCommand(close);
}

void CStreamManager::CloseOwnScreenStreams()
{
    std::map<std::uint32_t, std::shared_ptr<OwnStream>> streams;
    {
        std::lock_guard<std::mutex> lock(m_mainMutex);
        streams = m_ownStreams;
    }
    for (const auto& [id, stream] : streams)
    {
        std::uint32_t type = 0;
        {
            std::lock_guard<std::mutex> lock(stream->mutex);
            type = stream->streamType;
        }
        if (type == klhelper::StreamType_Screen || type == klhelper::StreamType_ScreenVideo)
        {
            CloseStream(id);
        }
    }
}

void CStreamManager::CloseStreamsOfProcesses(std::uint32_t processMask)
{
    std::map<std::uint32_t, std::shared_ptr<OwnStream>> streams;
    {
        std::lock_guard<std::mutex> lock(m_mainMutex);
        streams = m_ownStreams;
    }
    std::vector<std::uint32_t> closing;
    for (const auto& [id, stream] : streams)
    {
        std::lock_guard<std::mutex> lock(stream->mutex);
        if ((stream->requesterMask & processMask) != 0)
        {
            closing.push_back(id);
        }
    }
    for (const std::uint32_t id : closing)
    {
        CloseStream(id);
    }
}

}  // namespace klnetwork
