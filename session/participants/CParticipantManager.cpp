#include "session/participants/CParticipantManager.h"

#include <boost/signals2/signal.hpp>

#include "app/names/CNameCache.h"
#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "participants/AccessControlCommandHelpers.h"
#include "session/CEventHub.h"
#include "session/connect/CConnectParam.h"

namespace klshared
{

namespace
{
using klhelper::BCommand;
using klhelper::DataStream;
using klhelper::ParticipantIdentifier;

constexpr std::uint8_t kFullSynchronisationType = 17;
constexpr std::uint8_t kForwardedCommandType = 28;
constexpr std::uint8_t kClassSessionControl = 2;
constexpr std::uint8_t kParamMeetingError = 4;
constexpr std::uint8_t kParamSource = 1;
constexpr std::uint8_t kParamTarget = 2;
constexpr std::uint8_t kParamStream = 3;
constexpr std::uint8_t kParamRemovedParticipant = 101;
constexpr std::uint8_t kParamAccessCommand = 1;
constexpr std::uint8_t kParamAccessLevel = 2;
constexpr std::uint8_t kParamForwardedCommand = 1;
constexpr std::uint8_t kParamForwardedValue = 2;
constexpr std::uint32_t kParticipantBytes = 8;
// Access-control records below this level are not taken from the network
// side's command.
constexpr std::int32_t kMinimumAccessLevel = 2;
constexpr std::uint32_t kRemovedNameFlags = 60;

// Parameters of the register-stream command, both directions.
enum RegisterParam : std::uint8_t
{
    RegisterStreamType = 100,
    RegisterPriority = 101,
    Register102 = 102,
    RegisterRestartCompression = 103,
    RegisterPrivate = 104,
    RegisterCompression = 105,
    RegisterCached = 106,
    RegisterRequiredFeatures = 107,
    Register108 = 108,
    Register240 = 240,  // byte: 1 on the requests of this side
};

// Every field from its parameter; absent or wrongly sized ones read as 0.
DataStream ReadRegisteredStream(const BCommand& command)
{
    DataStream stream;
    stream.source = klhelper::DeserializeParticipantIdentifier(command.GetParam(kParamSource));
    stream.streamID = command.GetParamUInt(kParamStream).second;
    stream.streamType = command.GetParamUInt(RegisterStreamType).second;
    stream.priority = command.GetParamUChar(RegisterPriority).second;
    stream.property102 = command.GetParamBool(Register102).second;
    stream.privateStream = command.GetParamBool(RegisterPrivate).second;
    stream.compression = command.GetParamUInt(RegisterCompression).second;
    stream.cached = command.GetParamBool(RegisterCached).second;
    stream.requiredFeatures = command.GetParamUINT64(RegisterRequiredFeatures).second;
    stream.value108 = command.GetParamUInt(Register108).second;
    stream.answeredRequestID = command.GetParamUInt(BCommand::kParamRequestId).second;
    return stream;
}

// The subscriber of a subscription change: parameter 2 when it holds an
// identifier, else parameter 1.
ParticipantIdentifier SubscriberOf(const BCommand& command)
{
    const klhelper::ByteArrayTuple target = command.GetParam(kParamTarget);
    return klhelper::DeserializeParticipantIdentifier(
        target.Length() == kParticipantBytes ? target : command.GetParam(kParamSource));
}

void SendToServiceSide(const BCommand& command)
{
    if (const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint())
    {
        endpoint->SendCommand(command, CParticipantManager::kNetworkSideMask);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CParticipantManager: no IPC link, command %1% not sent") %
                      command.ToString(),
                  klhelper::LogLevelWarning);
}

void RaiseManagerEvent(eEventType type, const std::shared_ptr<CEventProperties>& properties)
{
    CEventHub::GetInstance()->RaiseEvent(type, properties);
}

// The properties of an event, starting with the session ID.
std::shared_ptr<CEventProperties> SessionProperties(std::int32_t sessionID)
{
    auto properties = std::make_shared<CEventProperties>();
    properties->SetInt(PROPERTY_SESSION_ID, sessionID);
    return properties;
}

}  // namespace

struct CParticipantManager::Signals
{
    boost::signals2::signal<void(const DataStream&)> streamRegistered;
    boost::signals2::signal<void(const DataStream&)> streamClosed;
    boost::signals2::signal<void(const DataStream&, const ParticipantIdentifier&, bool)>
        subscriberChanged;
};

CParticipantManager::CParticipantManager()
    : CParticipantManagerBase(kSyncNotStarted), m_signals(std::make_unique<Signals>())
{
    SetRCAccessControl(
        klclientbase::RCAccessControl(klclientbase::RCAccessControl::kFullAccessProfile), 0);
}

CParticipantManager::~CParticipantManager() = default;

void CParticipantManager::SetConnectParam(const std::weak_ptr<CConnectParam>& connectParam)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_connectParam = connectParam;
}

std::shared_ptr<CConnectParam> CParticipantManager::GetConnectParam() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_connectParam.lock();
}

std::int32_t CParticipantManager::OwnSessionID() const
{
    return static_cast<std::int32_t>(GetMyParticipantIdentifier().GetLow());
}

void CParticipantManager::StartFullSynchronisation(std::uint32_t sessionID)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (GetSynchronizationState() != kSyncNotStarted)
        {
            return;
        }
        SetSynchronizationState(kSyncRunning);
    }
    klhelper::Log(klhelper::LogFormat(
                      L"CParticipantManager::StartFullSynchronisation: session=%1%, this=%2%") %
                      sessionID % static_cast<const void*>(this),
                  klhelper::LogLevelVerbose);
    BCommand request(kFullSynchronisationType, kClassSessionControl, nullptr);
    request.AddParamUInt(klhelper::ipclink::ParamSessionId, sessionID);
    SendToServiceSide(request);
}

void CParticipantManager::SetSynchronisationRunning()
{
    SetSynchronizationState(kSyncRunning);
}

bool CParticipantManager::RegisterNewStream(std::uint32_t streamType, ResponseCallback callback,
                                            std::uint8_t priority, bool restartCompression,
                                            std::uint32_t compression, bool cached,
                                            bool property102, std::uint64_t requiredFeatures,
                                            const ParticipantIdentifier& target)
{
    const ParticipantIdentifier own = GetMyParticipantIdentifier();
    bool result = true;
    if (own == klhelper::InvalidParticipantIdentifier)
    {
        klhelper::Log(L"CParticipantManager::RegisterNewStream called with unknown participant ID.",
                      klhelper::LogLevelWarning);
        result = false;
    }
    BCommand command(MeetingRegisterStream, kCommandClass, nullptr);
    command.AddParamUInt(RegisterStreamType, streamType);
    klhelper::AddParamUInt8(command, RegisterPriority, priority);
    klhelper::AddParamUInt8(command, Register102, property102 ? 1 : 0);
    klhelper::AddParamUInt8(command, RegisterRestartCompression, restartCompression ? 1 : 0);
    if (target.GetHigh() != 0 && target.GetLow() != 0)
    {
        klhelper::AddParamUInt8(command, RegisterPrivate, 1);
        command.AddParam(kParamTarget, klhelper::SerializeParticipantIdentifier(target));
    }
    command.AddParamUInt(RegisterCompression, compression);
    klhelper::AddParamUInt8(command, RegisterCached, cached ? 1 : 0);
    klhelper::AddParamUInt64(command, RegisterRequiredFeatures, requiredFeatures);
    command.AddParamUInt(kParamMeetingError, 0);
    command.AddParamUInt(BCommand::kParamCommandId, BCommand::NewCommandID());
    command.AddParamUInt(klhelper::ipclink::ParamSessionId, own.GetLow());
    klhelper::AddParamUInt8(command, Register240, 1);

    if (const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint())
    {
        endpoint->SendCommandWithResponse(command, kNetworkSideMask, std::move(callback),
                                          kRegisterTimeoutSeconds);
    }
    else
    {
        // Without the link nobody will ever answer: the caller hears the
        // cancellation now rather than waiting for ever.
        klhelper::Log(L"CParticipantManager::RegisterNewStream: no IPC link, stream not registered",
                      klhelper::LogLevelWarning);
        if (callback)
        {
            callback(BCommand(), ISettingsIpcEndpoint::ResponseCancelled);
        }
    }
    return result;
}

bool CParticipantManager::RegisterNewStream(std::uint32_t streamType, ResponseCallback callback,
                                            const StreamProperties& properties)
{
    return RegisterNewStream(streamType, std::move(callback), properties.priority,
                             properties.restartCompression, properties.compression,
                             properties.cached, properties.property102, properties.requiredFeatures,
                             properties.target);
}

int CParticipantManager::Received_MeetingCommand(const std::shared_ptr<BCommand>& received)
{
    if (!received)
    {
        return kRefused;
    }
    const BCommand& command = *received;
    const std::uint8_t type = command.GetCommandType();
    const auto error = command.GetParamUInt(kParamMeetingError);
    if (error.first != 4)
    {
        klhelper::Log(klhelper::LogFormat(L"CParticipantManager::Received_MeetingCommand(): "
                                          L"received MeetingCommand without error parameter "
                                          L"(command type %1%) %2%") %
                          static_cast<int>(type) % command.ToString(),
                      klhelper::LogLevelError);
        return kRefused;
    }
    if (error.second != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CParticipantManager::Received_MeetingCommand(): "
                                          L"received MeetingCommand with error %1%, ignoring "
                                          L"command %2%: %3%") %
                          error.second % static_cast<int>(type) % command.ToString(),
                      klhelper::LogLevelError);
        return kRefused;
    }
    switch (type)
    {
        case MeetingRegisterStream:
            return ReceivedRegisterStream(command);
        case MeetingCloseStream:
            return ReceivedCloseStream(command);
        case MeetingSubscriber:
            return ReceivedSubscriber(command);
        case MeetingRemoveParticipant:
            return ReceivedRemoveParticipant(command);
        case MeetingRestartCachedStream:
        case MeetingResetCachedStream:
        {
            auto properties = std::make_shared<CEventProperties>();
            properties->SetInt(PROPERTY_STREAM_ID, static_cast<std::int32_t>(
                                                       command.GetParamUInt(kParamStream).second));
            properties->SetInt(PROPERTY_SESSION_ID, OwnSessionID());
            RaiseManagerEvent(type == MeetingRestartCachedStream
                                  ? EVENT_MEETING_RESTART_CACHED_STREAM
                                  : EVENT_MEETING_RESET_CACHED_STREAM,
                              properties);
            return kDone;
        }
        case MeetingManagerCommand:
            return ReceivedManagerCommand(command);
        case MeetingSynchronizationComplete:
            SynchronizationComplete();
            return kDone;
        case 4:
        case 6:
        case 7:
        case 8:
        case 9:
        case 15:
        case 16:
        case 17:
        case 18:
            // Handled by the session endpoint or of no concern here.
            return kDone;
        default:
            klhelper::Log(klhelper::LogFormat(L"CParticipantManager::Received_MeetingCommand(): "
                                              L"unknown commandType=%1%") %
                              static_cast<int>(type),
                          klhelper::LogLevelWarning);
            return kDone;
    }
}

int CParticipantManager::ReceivedRegisterStream(const BCommand& command)
{
    const DataStream stream = ReadRegisteredStream(command);
    klhelper::Log(klhelper::LogFormat(L"CParticipantManager::Received_MeetingRegisterStream() "
                                      L"sender=%1% stream=%2%") %
                      stream.source.ToInt64() % stream.streamID,
                  klhelper::LogLevelVerbose);
    const std::uint32_t result = AddRegStream(stream);
    if (result != kDone)
    {
        klhelper::Log(klhelper::LogFormat(L"CParticipantManager::Received_MeetingRegisterStream(): "
                                          L"RegisterStream pm error %1%") %
                          result,
                      klhelper::LogLevelError);
    }
    // Only a stream the base took is announced: listeners must never hear of
    // a refused or repeated registration as if it were a new stream.
    else if (GetSynchronizationState() == kSyncComplete)
    {
        m_signals->streamRegistered(stream);
    }
    return static_cast<int>(result);
}

int CParticipantManager::ReceivedCloseStream(const BCommand& command)
{
    const std::uint32_t streamID = command.GetParamUInt(kParamStream).second;
    DataStream stream;
    const std::uint32_t found = GetRegStream(streamID, stream);
    if (found != kDone)
    {
        klhelper::Log(klhelper::LogFormat(L"CParticipantManager::Received_MeetingCloseStream(): "
                                          L"stream %1% not found, ret=%2%") %
                          streamID % found,
                      klhelper::LogLevelError);
        return static_cast<int>(found);
    }
    // Listeners still find the stream registered while they hear of it.
    m_signals->streamClosed(stream);
    return static_cast<int>(RemoveRegStream(streamID));
}

int CParticipantManager::ReceivedSubscriber(const BCommand& command)
{
    const std::uint32_t result = ModifySubscriber(command);
    if (result != kDone)
    {
        return static_cast<int>(result);
    }
    DataStream stream;
    if (GetRegStream(command.GetParamUInt(kParamStream).second, stream) == kDone)
    {
        m_signals->subscriberChanged(stream, SubscriberOf(command),
                                     command.GetParamBool(kParamSubscribed).second);
    }
    return static_cast<int>(result);
}

int CParticipantManager::ReceivedRemoveParticipant(const BCommand& command)
{
    const klhelper::ByteArrayTuple named = command.GetParam(kParamRemovedParticipant);
    const ParticipantIdentifier participant = klhelper::DeserializeParticipantIdentifier(
        named.Length() == kParticipantBytes ? named : command.GetParam(kParamSource));
    // The name is kept to name a partner that has left; this side leaving
    // last must not replace it with its own.
    if (participant != GetMyParticipantIdentifier())
    {
        const std::wstring name = GetParticipantDisplayName(participant, kRemovedNameFlags);
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_lastRemovedName = name;
    }
    const std::uint32_t result = RemoveParticipant(participant);
    if (result == kDone)
    {
        auto properties = SessionProperties(OwnSessionID());
        properties->SetInt64(PROPERTY_PARTICIPANT_ID, participant.ToInt64());
        RaiseManagerEvent(EVENT_MEETING_REMOVED_PARTICIPANT, properties);
    }
    return static_cast<int>(result);
}

int CParticipantManager::ReceivedManagerCommand(const BCommand& command)
{
    // A malformed command is refused there, with the manager unchanged.
    return static_cast<int>(UpdateManagerByCommand(command));
}

void CParticipantManager::SynchronizationComplete()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        SetSynchronizationState(kSyncComplete);
        klhelper::Log(klhelper::LogFormat(
                          L"CParticipantManager::SynchronizationComplete: session=%1%, this=%2%") %
                          OwnSessionID() % static_cast<const void*>(this),
                      klhelper::LogLevelVerbose);
    }
    RaiseManagerEvent(EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED,
                      SessionProperties(OwnSessionID()));
    for (const auto& [streamID, entry] : CopyRegisteredStreams())
    {
        m_signals->streamRegistered(entry.stream);
        ParticipantSet subscribers;
        if (GetStreamSubscribers(streamID, subscribers) == kDone)
        {
            for (const ParticipantIdentifier& subscriber : subscribers)
            {
                m_signals->subscriberChanged(entry.stream, subscriber, true);
            }
        }
    }
}

boost::signals2::connection CParticipantManager::ConnectStreamRegistered(const StreamSlot& slot)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (GetSynchronizationState() == kSyncComplete)
    {
        for (const auto& entry : CopyRegisteredStreams())
        {
            slot(entry.second.stream);
        }
    }
    return m_signals->streamRegistered.connect(slot);
}

boost::signals2::connection CParticipantManager::ConnectStreamClosed(const StreamSlot& slot)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_signals->streamClosed.connect(slot);
}

boost::signals2::connection CParticipantManager::ConnectSubscriberChanged(
    const SubscriberSlot& slot)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (GetSynchronizationState() == kSyncComplete)
    {
        for (const auto& entry : CopyRegisteredStreams())
        {
            for (const ParticipantIdentifier& subscriber : entry.second.subscribers)
            {
                slot(entry.second.stream, subscriber, true);
            }
        }
    }
    return m_signals->subscriberChanged.connect(slot);
}

klclientbase::RCAccessControl CParticipantManager::GetRCAccessControl() const
{
    return GetStoredRCAccessControl();
}

std::uint32_t CParticipantManager::GetAccessValue(std::uint32_t subject) const
{
    return static_cast<std::uint32_t>(
        GetStoredRCAccessControl().getAccess(static_cast<int>(subject)));
}

void CParticipantManager::ApplyAccessControlCommand(const BCommand& command)
{
    const klhelper::ByteArrayTuple carried = command.GetParam(kParamAccessCommand);
    const auto level = command.GetParamInt(kParamAccessLevel);
    if (carried.Length() == 0 || level.second < kMinimumAccessLevel)
    {
        return;
    }
    const BCommand access = BCommand::FromBuffer(carried);
    if (access.GetCommandType() != klclientbase::KLCommandAccessControlHelper::kCommandType)
    {
        return;
    }
    klclientbase::RCAccessControl record(klclientbase::RCAccessControl::kFullAccessProfile);
    klclientbase::KLCommandAccessControlHelper::ApplyAccessControlFromKLCommand(record, access);
    SetRCAccessControl(record, level.second);
}

bool CParticipantManager::ValidateAndDistributeCommand(BCommand& command)
{
    const std::uint32_t state = command.GetParamUInt(kParamDistribution).second;
    if (state == 0)
    {
        klhelper::Log(
            L"CParticipantManager::ValidateAndDistributeCommandm command with invalid "
            L"state recevied",
            klhelper::LogLevelWarning);
        return true;
    }
    if (state != kMadeHere)
    {
        // Back from the network side: applied, never sent again.
        return true;
    }
    const std::shared_ptr<CConnectParam> connectParam = GetConnectParam();
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();
    if (!connectParam)
    {
        return false;
    }
    if (!endpoint)
    {
        // A change the network side never hears of would leave the two
        // managers apart: it is not applied here either.
        klhelper::Log(
            L"CParticipantManager::ValidateAndDistributeCommand: no IPC link, change "
            L"not applied",
            klhelper::LogLevelWarning);
        return false;
    }
    command.AddParamUInt(klhelper::ipclink::ParamSessionId, connectParam->sessionID);
    endpoint->SendCommand(command, kNetworkSideMask);
    return true;
}

void CParticipantManager::SendMeetingCommand(const std::shared_ptr<BCommand>& command)
{
    const std::shared_ptr<CConnectParam> connectParam = GetConnectParam();
    if (!connectParam || !command)
    {
        return;
    }
    command->AddParamUInt(klhelper::ipclink::ParamSessionId, connectParam->sessionID);
    SendToServiceSide(*command);
}

void CParticipantManager::ForwardCommand(const BCommand& command, std::uint32_t value)
{
    const std::shared_ptr<CConnectParam> connectParam = GetConnectParam();
    if (!connectParam)
    {
        return;
    }
    BCommand forwarded(kForwardedCommandType, kClassSessionControl, nullptr);
    forwarded.AddParam(kParamForwardedCommand, command.Serialize());
    forwarded.AddParamUInt(kParamForwardedValue, value);
    forwarded.AddParamUInt(klhelper::ipclink::ParamSessionId, connectParam->sessionID);
    SendToServiceSide(forwarded);
}

void CParticipantManager::OnRightsChanged(const ParticipantIdentifier& identifier,
                                          std::uint32_t subject, std::uint32_t bits)
{
    const std::shared_ptr<CConnectParam> connectParam = GetConnectParam();
    if (!connectParam)
    {
        return;
    }
    auto properties = SessionProperties(static_cast<std::int32_t>(connectParam->sessionID));
    properties->SetInt(PROPERTY_STREAM_TYPE, static_cast<std::int32_t>(subject));
    properties->SetInt(PROPERTY_RIGHT_TYPE, static_cast<std::int32_t>(bits));
    properties->SetInt64(PROPERTY_PARTICIPANT_ID, identifier.ToInt64());
    RaiseManagerEvent(EVENT_MEETING_MODIFY_STREAM_RIGHT, properties);
}

void CParticipantManager::OnParticipantChanged(const ParticipantIdentifier& identifier,
                                               const klhelper::CParticipant& record)
{
    const std::shared_ptr<CConnectParam> connectParam = GetConnectParam();
    if (!connectParam)
    {
        return;
    }
    auto properties = SessionProperties(static_cast<std::int32_t>(connectParam->sessionID));
    properties->SetInt64(PROPERTY_PARTICIPANT_ID, identifier.ToInt64());
    properties->SetInt(PROPERTY_PARTICIPANT_ROLE, static_cast<std::int32_t>(record.GetRoles()));
    properties->SetBool(PROPERTY_PARTICIPANT_VISIBILITY, record.IsVisible());
    RaiseManagerEvent(EVENT_MEETING_PROPERTY_CHANGE, properties);
}

void CParticipantManager::OnGeneralRightChanged(const ParticipantIdentifier& identifier,
                                                std::uint32_t type, bool value)
{
    CParticipantManagerBase::OnGeneralRightChanged(identifier, type, value);
    const std::shared_ptr<CConnectParam> connectParam = GetConnectParam();
    if (!connectParam)
    {
        return;
    }
    auto properties = SessionProperties(static_cast<std::int32_t>(connectParam->sessionID));
    properties->SetInt(PROPERTY_GENERAL_RIGHT_TYPE, static_cast<std::int32_t>(type));
    properties->SetBool(PROPERTY_GENERAL_RIGHT_VALUE, value);
    properties->SetInt64(PROPERTY_PARTICIPANT_ID, identifier.ToInt64());
    RaiseManagerEvent(EVENT_MEETING_MODIFY_GENERAL_RIGHT, properties);
}

void CParticipantManager::OnMeetingSettingChanged(std::uint32_t type, bool value)
{
    const std::shared_ptr<CConnectParam> connectParam = GetConnectParam();
    if (!connectParam)
    {
        return;
    }
    auto properties = SessionProperties(static_cast<std::int32_t>(connectParam->sessionID));
    properties->SetInt(PROPERTY_SETTING_TYPE, static_cast<std::int32_t>(type));
    properties->SetBool(PROPERTY_SETTING_VALUE, value);
    RaiseManagerEvent(EVENT_MEETING_SETTINGS_CHANGE, properties);
}

void CParticipantManager::OnParticipantAdded(const ParticipantIdentifier& identifier)
{
    if (const std::shared_ptr<CNameCache> cache = CNameCache::GetInstance())
    {
        cache->OnNewNumericID(static_cast<std::uint32_t>(identifier.GetHigh()));
    }
    const std::shared_ptr<CConnectParam> connectParam = GetConnectParam();
    if (!connectParam)
    {
        klhelper::Log(L"CParticipantManager::OnParticipantAdded connect params NULL",
                      klhelper::LogLevelError);
        return;
    }
    const klhelper::CParticipant participant = GetParticipant(identifier);
    klhelper::Log(klhelper::LogFormat(L"New Participant added in CParticipantManager %1% (%2%)") %
                      participant.GetName() % identifier.ToInt64(),
                  klhelper::LogLevelInfo);
    auto properties = SessionProperties(static_cast<std::int32_t>(connectParam->sessionID));
    properties->SetInt64(PROPERTY_PARTICIPANT_ID, identifier.ToInt64());
    properties->SetInt(PROPERTY_PARTICIPANT_ROLE,
                       static_cast<std::int32_t>(participant.GetRoles()));
    RaiseManagerEvent(EVENT_MEETING_NEW_PARTICIPANT, properties);
}

}  // namespace klshared
