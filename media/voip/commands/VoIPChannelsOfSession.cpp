#include "media/voip/commands/VoIPChannelsOfSession.h"

#include <mutex>
#include <utility>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBase.h"
#include "session/participants/CParticipantManager.h"

namespace klmultimedia
{

namespace
{
using klhelper::ParticipantIdentifier;

constexpr std::uint8_t kChannelsMeetingCommandClass = 6;
constexpr std::uint8_t kMeetingCloseStream = 2;
constexpr std::uint8_t kChannelsParamRegistrant = 1;
constexpr std::uint8_t kParamStreamId = 3;
constexpr std::uint8_t kParamError = 4;
constexpr std::uint8_t kParamNoticeChannel = 1;
constexpr std::uint8_t kNoticeChannelAudio = 1;

// The registration values of the two V3 streams (the parameters of the
// register-stream command).
struct StreamRegistration
{
    std::uint32_t streamType;
    klshared::CParticipantManager::StreamProperties properties;
};

klshared::CParticipantManager::StreamProperties Properties(std::uint8_t priority,
                                                           bool restartCompression,
                                                           std::uint32_t compression)
{
    klshared::CParticipantManager::StreamProperties properties;
    properties.priority = priority;                      // 101
    properties.property102 = false;                      // 102
    properties.restartCompression = restartCompression;  // 103
    properties.compression = compression;                // 105
    properties.cached = false;                           // 106
    properties.requiredFeatures = 1;                     // 107
    return properties;
}

const StreamRegistration& ControlRegistration()
{
    static const StreamRegistration registration{kVoiceStreamTypeV3Control,
                                                 Properties(128, false, 2)};
    return registration;
}

const StreamRegistration& DataRegistration()
{
    static const StreamRegistration registration{kVoiceStreamTypeV3Data, Properties(192, true, 1)};
    return registration;
}

std::uint32_t EventSession(const klshared::CEventProperties& properties)
{
    return static_cast<std::uint32_t>(properties.GetInt(klshared::PROPERTY_SESSION_ID));
}

ParticipantIdentifier EventParticipant(const klshared::CEventProperties& properties)
{
    return ParticipantIdentifier(properties.GetInt64(klshared::PROPERTY_PARTICIPANT_ID));
}

}  // namespace

struct VoIPChannelsOfSession::Signals
{
    // Raises a signal unless Stop has run; Stop waits for a raise in
    // progress on another thread, so no slot runs after it returned. A slot
    // may call Stop itself (the mutex is recursive).
    template <typename Signal, typename... Arguments>
    void Raise(Signal& signal, Arguments... arguments)
    {
        std::lock_guard<std::recursive_mutex> lock(raiseMutex);
        if (!stopped)
        {
            signal(arguments...);
        }
    }

    std::recursive_mutex raiseMutex;
    bool stopped = false;
    boost::signals2::signal<void(VoIP_Version, bool)> usageChanged;
    boost::signals2::signal<void(VoIP_Version)> newSubscriber;
    boost::signals2::signal<void(VoIP_Version, std::uint32_t, std::uint32_t)> channelCreated;
    boost::signals2::connection subscriberChanged;
    boost::signals2::connection partnerInfoIncoming;  // 1068
    boost::signals2::connection partnerInfoOutgoing;  // 1027
    boost::signals2::connection participantAdded;     // 1000
};

std::shared_ptr<VoIPChannelsOfSession> VoIPChannelsOfSession::Create(std::uint32_t sessionId)
{
    return std::shared_ptr<VoIPChannelsOfSession>(new VoIPChannelsOfSession(sessionId));
}

VoIPChannelsOfSession::VoIPChannelsOfSession(std::uint32_t sessionId)
    : m_sessionId(sessionId), m_signals(std::make_unique<Signals>())
{
    SetLogPrefix(std::wstring());
}

VoIPChannelsOfSession::~VoIPChannelsOfSession()
{
    // Sends nothing; only the callbacks into this object go.
    m_signals->subscriberChanged.disconnect();
    m_signals->partnerInfoIncoming.disconnect();
    m_signals->partnerInfoOutgoing.disconnect();
    m_signals->participantAdded.disconnect();
}

void VoIPChannelsOfSession::SetLogPrefix(const std::wstring& prefix)
{
    m_logPrefix = prefix + L"VoIP streams: ";
}

std::uint32_t VoIPChannelsOfSession::GetControlStreamId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controlStreamId;
}

std::uint32_t VoIPChannelsOfSession::GetDataStreamId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataStreamId;
}

bool VoIPChannelsOfSession::IsInUse(VoIP_Version version) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return version == VoIP_Version_V1 ? m_v1InUse : version == VoIP_Version_V3 && m_v3InUse;
}

std::shared_ptr<klshared::CServerClientBase> VoIPChannelsOfSession::FindSession(bool log) const
{
    const auto directory = GetVoiceSessionDirectory();
    auto session = directory ? directory->FindSession(m_sessionId) : nullptr;
    if (!session && log)
    {
        klhelper::Log(klhelper::LogFormat(L"%1%No valid scb") % m_logPrefix,
                      klhelper::LogLevelWarning);
    }
    return session;
}

void VoIPChannelsOfSession::Start(const UsageSlot& usage, const NewSubscriberSlot& newSubscriber,
                                  const ChannelCreatedSlot& channelCreated)
{
    if (usage)
    {
        m_signals->usageChanged.connect(usage);
    }
    if (newSubscriber)
    {
        m_signals->newSubscriber.connect(newSubscriber);
    }
    if (channelCreated)
    {
        m_signals->channelCreated.connect(channelCreated);
    }
    RegisterV3Streams();
    StartV1();
}

void VoIPChannelsOfSession::RegisterV3Streams()
{
    const auto session = FindSession(true);
    const auto manager = session ? session->GetParticipantManager() : nullptr;
    if (!manager)
    {
        return;
    }
    const std::weak_ptr<VoIPChannelsOfSession> weak = weak_from_this();
    m_signals->subscriberChanged = manager->ConnectSubscriberChanged(
        [weak](const klhelper::DataStream& stream, const ParticipantIdentifier& subscriber,
               bool subscribed)
        {
            if (const auto self = weak.lock())
            {
                self->OnSubscriberChanged(stream, subscriber, subscribed);
            }
        });
    for (const bool control : {true, false})
    {
        const StreamRegistration& registration =
            control ? ControlRegistration() : DataRegistration();
        manager->RegisterNewStream(
            registration.streamType,
            [weak, control](const klhelper::BCommand& answer,
                            klshared::ISettingsIpcEndpoint::ResponseResult result)
            {
                if (const auto self = weak.lock())
                {
                    self->OnStreamRegistrationAnswer(control, static_cast<int>(result), answer);
                }
            },
            registration.properties);
    }
}

void VoIPChannelsOfSession::OnStreamRegistrationAnswer(bool control, int result,
                                                       const klhelper::BCommand& answer)
{
    if (result != 0)
    {
        klhelper::Log(klhelper::LogFormat(control ? L"%1%Unable to register controlstream, "
                                                    L"callback result %2%"
                                                  : L"%1%Unable to register datatream, callback "
                                                    L"result %2%") %
                          m_logPrefix % result,
                      klhelper::LogLevelWarning);
        CloseOtherStream(control);
        return;
    }
    std::uint32_t streamId = 0;
    const std::uint32_t error = answer.GetParamUInt(kParamError).second;
    const auto session = FindSession(false);
    const ParticipantIdentifier own =
        session ? session->GetMyParticipantIdentifier() : klhelper::InvalidParticipantIdentifier;
    if (error != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"%1%Stream registration failed with error %2%") %
                          m_logPrefix % error,
                      klhelper::LogLevelError);
    }
    else if (klhelper::DeserializeParticipantIdentifier(
                 answer.GetParam(kChannelsParamRegistrant)) == own &&
             own != klhelper::InvalidParticipantIdentifier)
    {
        streamId = answer.GetParamUInt(kParamStreamId).second;
    }
    klhelper::Log(klhelper::LogFormat(control ? L"%1%V3 Controlstream registered with id %2%"
                                              : L"%1%V3 Datastream registered with id %2%") %
                      m_logPrefix % streamId,
                  klhelper::LogLevelInfo);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        (control ? m_controlStreamId : m_dataStreamId) = streamId;
    }
    CheckRegistrationComplete();
}

void VoIPChannelsOfSession::CheckRegistrationComplete()
{
    std::uint32_t control = 0;
    std::uint32_t data = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        control = m_controlStreamId;
        data = m_dataStreamId;
    }
    if (control == 0 || data == 0)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"%1%V3 stream registration completed") % m_logPrefix,
                  klhelper::LogLevelInfo);
    m_signals->Raise(m_signals->channelCreated, VoIP_Version_V3, data, control);
}

void VoIPChannelsOfSession::CloseOtherStream(bool control)
{
    std::uint32_t other = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        other = control ? m_dataStreamId : m_controlStreamId;
    }
    if (other != 0)
    {
        CloseStream(other);
    }
}

void VoIPChannelsOfSession::StartV1()
{
    const auto hub = klshared::CEventHub::GetInstance();
    if (!hub)
    {
        return;
    }
    m_signals->Raise(m_signals->channelCreated, VoIP_Version_V1, 0u, 0u);
    const std::weak_ptr<VoIPChannelsOfSession> weak = weak_from_this();
    const auto partnerInfo =
        [weak](klshared::eEventType, const std::shared_ptr<klshared::CEventProperties>& properties)
    {
        const auto self = weak.lock();
        if (self && properties)
        {
            self->OnPartnerInfo(*properties);
        }
    };
    m_signals->partnerInfoIncoming =
        hub->ConnectEvent(klshared::EVENT_CLIENT_INFO_RECEIVED, partnerInfo);
    m_signals->partnerInfoOutgoing =
        hub->ConnectEvent(klshared::EVENT_SERVER_INFO_RECEIVED, partnerInfo);
    m_signals->participantAdded = hub->ConnectEvent(
        klshared::EVENT_MEETING_NEW_PARTICIPANT,
        [weak](klshared::eEventType, const std::shared_ptr<klshared::CEventProperties>& properties)
        {
            const auto self = weak.lock();
            if (self && properties)
            {
                self->OnParticipantEvent(*properties);
            }
        });
    const auto session = FindSession(false);
    const auto manager = session ? session->GetParticipantManager() : nullptr;
    if (manager)
    {
        for (const ParticipantIdentifier& participant : manager->GetParticipantIdentifiers())
        {
            ParticipantAdded(participant, m_sessionId);
        }
    }
}

void VoIPChannelsOfSession::OnParticipantEvent(const klshared::CEventProperties& properties)
{
    ParticipantAdded(EventParticipant(properties), EventSession(properties));
}

void VoIPChannelsOfSession::OnPartnerInfo(const klshared::CEventProperties& properties)
{
    const ParticipantIdentifier participant = EventParticipant(properties);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pendingParticipants.erase(participant) == 0)
        {
            return;
        }
    }
    ParticipantAdded(participant, EventSession(properties));
}

void VoIPChannelsOfSession::ParticipantAdded(const ParticipantIdentifier& participant,
                                             std::uint32_t sessionId)
{
    klhelper::Log(klhelper::LogFormat(L"%1%Participant added: %2%") % m_logPrefix % participant,
                  klhelper::LogLevelInfo);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_controlSubscribers.count(participant) != 0)
        {
            return;
        }
    }
    if (!GetVoiceSessionDirectory())
    {
        return;
    }
    const auto session = FindSession(true);
    if (!session || participant == session->GetMyParticipantIdentifier() ||
        sessionId != m_sessionId)
    {
        return;
    }
    const auto connectParam = session->GetConnectParam();
    const bool meeting =
        connectParam && connectParam->GetConnectionMode() == klshared::kMeetingConnection;
    if (!session->IsActive() && !meeting)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingParticipants.insert(participant);
        return;
    }
    // Every such partner listens to V1 until it subscribes the V3 control
    // stream.
    if (meeting || session->IsPartnerCapability30())
    {
        V1SubscriptionChanged(participant, true);
    }
}

void VoIPChannelsOfSession::OnSubscriberChanged(const klhelper::DataStream& stream,
                                                const ParticipantIdentifier& subscriber,
                                                bool subscribed)
{
    const auto session = FindSession(subscribed);
    if (!session || stream.source != session->GetMyParticipantIdentifier())
    {
        return;
    }
    switch (stream.streamType)
    {
        case kVoiceStreamTypeV1Audio:
            SubscriptionChanged(subscriber, VoIP_Version_V1, subscribed);
            break;
        case kVoiceStreamTypeV3Control:
            V3SubscriptionChanged(subscriber, subscribed, true);
            break;
        case kVoiceStreamTypeV3Data:
            V3SubscriptionChanged(subscriber, subscribed, false);
            break;
        default:
            break;
    }
}

void VoIPChannelsOfSession::V3SubscriptionChanged(const ParticipantIdentifier& participant,
                                                  bool subscribed, bool control)
{
    const wchar_t* const streamName = control ? L"control" : L"data";
    std::uint32_t streamId = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        streamId = control ? m_controlStreamId : m_dataStreamId;
    }
    if (streamId == 0)
    {
        klhelper::Log(klhelper::LogFormat(control ? L"%1%ControlStreamSubscribed with invalid "
                                                    L"control stream id, subscriber %2%"
                                                  : L"%1%DataStreamSubscribed with invalid data "
                                                    L"stream id, subscriber %2%") %
                          m_logPrefix % participant,
                      klhelper::LogLevelError);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"%1%Changing V3 %2% stream subscription of %3% to %4%") %
                      m_logPrefix % streamName % participant % subscribed,
                  klhelper::LogLevelVerbose);
    bool was = false;
    bool inOther = false;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ParticipantSet& own = control ? m_controlSubscribers : m_dataSubscribers;
        const ParticipantSet& other = control ? m_dataSubscribers : m_controlSubscribers;
        was = own.count(participant) != 0;
        if (was != subscribed)
        {
            if (subscribed)
            {
                own.insert(participant);
            }
            else
            {
                own.erase(participant);
            }
            changed = true;
        }
        inOther = other.count(participant) != 0;
    }
    if (changed)
    {
        klhelper::Log(klhelper::LogFormat(L"%1%Changed V3 %2% stream subscription of %3% to %4%") %
                          m_logPrefix % streamName % participant % subscribed,
                      klhelper::LogLevelVerbose);
    }
    if (control && subscribed)
    {
        bool wasV1 = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pendingParticipants.erase(participant);
            wasV1 = m_v1Subscribers.count(participant) != 0;
        }
        if (wasV1)
        {
            V1SubscriptionChanged(participant, false);
        }
    }
    V3UserChanged(participant, subscribed && inOther, was && inOther);
}

void VoIPChannelsOfSession::V3UserChanged(const ParticipantIdentifier& participant, bool now,
                                          bool before)
{
    if (now == before)
    {
        return;
    }
    bool useChanged = false;
    bool inUse = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        inUse = m_v3InUse;
        if (!m_v3InUse && now)
        {
            useChanged = true;
            inUse = true;
        }
        else if (m_v3InUse && !now)
        {
            bool anyUser = false;
            for (const ParticipantIdentifier& subscriber : m_controlSubscribers)
            {
                if (m_dataSubscribers.count(subscriber) != 0)
                {
                    anyUser = true;
                    break;
                }
            }
            if (!anyUser)
            {
                useChanged = true;
                inUse = false;
            }
        }
    }
    if (!now)
    {
        SubscriptionChanged(participant, VoIP_Version_V3, false);
    }
    if (useChanged)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_v3InUse = inUse;
        }
        UsageChanged(VoIP_Version_V3, inUse);
    }
    if (now)
    {
        SubscriptionChanged(participant, VoIP_Version_V3, true);
    }
}

void VoIPChannelsOfSession::V1SubscriptionChanged(const ParticipantIdentifier& participant,
                                                  bool subscribed)
{
    const auto text = [&]
    {
        return klhelper::LogFormat(L"%1%Changing V1 stream subscription of %2% to %3%") %
               m_logPrefix % participant % subscribed;
    };
    klhelper::Log(text(), klhelper::LogLevelVerbose);
    bool useChanged = false;
    bool inUse = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (subscribed)
        {
            m_v1Subscribers.insert(participant);
        }
        else
        {
            m_v1Subscribers.erase(participant);
        }
        if (!m_v1Subscribers.empty() && !m_v1InUse)
        {
            m_v1InUse = true;
            useChanged = true;
        }
        else if (m_v1Subscribers.empty() && m_v1InUse)
        {
            m_v1InUse = false;
            useChanged = true;
        }
        inUse = m_v1InUse;
    }
    if (!subscribed)
    {
        SubscriptionChanged(participant, VoIP_Version_V1, false);
    }
    if (useChanged)
    {
        UsageChanged(VoIP_Version_V1, inUse);
    }
    if (subscribed)
    {
        SubscriptionChanged(participant, VoIP_Version_V1, true);
    }
    klhelper::Log(text(), klhelper::LogLevelVerbose);
}

void VoIPChannelsOfSession::SubscriptionChanged(const ParticipantIdentifier& participant,
                                                VoIP_Version version, bool subscribed)
{
    klhelper::Log(klhelper::LogFormat(L"%1%Changing %2% stream subscription of %3% to %4%") %
                      m_logPrefix % VoIPVersionText(version) % participant % subscribed,
                  klhelper::LogLevelInfo);
    if (subscribed)
    {
        m_signals->Raise(m_signals->newSubscriber, version);
    }
}

void VoIPChannelsOfSession::UsageChanged(VoIP_Version version, bool inUse)
{
    klhelper::Log(klhelper::LogFormat(L"%1%Changing %2% stream usage to %3%") % m_logPrefix %
                      VoIPVersionText(version) % inUse,
                  klhelper::LogLevelInfo);
    m_signals->Raise(m_signals->usageChanged, version, inUse);
}

void VoIPChannelsOfSession::CloseStream(std::uint32_t streamId)
{
    const auto session = FindSession(false);
    const auto socket = session ? session->GetPseudoSocket() : nullptr;
    if (!session)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"%1%Close stream %2%") % m_logPrefix % streamId,
                  klhelper::LogLevelInfo);
    if (socket)
    {
        klhelper::BCommand close(kMeetingCloseStream, kChannelsMeetingCommandClass, nullptr);
        close.AddParamUInt(kParamError, 0);
        close.AddParamUInt(kParamStreamId, streamId);
        socket->Send(close, kVoiceChannelFlagsData, kVoicePartnerDestination, nullptr, 0);
    }
}

void VoIPChannelsOfSession::Stop()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_signals->raiseMutex);
        m_signals->stopped = true;
        m_signals->usageChanged.disconnect_all_slots();
        m_signals->newSubscriber.disconnect_all_slots();
        m_signals->channelCreated.disconnect_all_slots();
    }
    m_signals->subscriberChanged.disconnect();
    std::uint32_t data = 0;
    std::uint32_t control = 0;
    bool v1InUse = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        data = m_dataStreamId;
        control = m_controlStreamId;
        v1InUse = m_v1InUse;
    }
    if (data != 0)
    {
        CloseStream(data);
    }
    if (control != 0)
    {
        CloseStream(control);
    }
    if (v1InUse)
    {
        const auto session = FindSession(false);
        if (const auto socket = session ? session->GetPseudoSocket() : nullptr)
        {
            klhelper::BCommand notice(VoiceCommandV1ChannelNotice, kVoiceV1Routing);
            notice.AddParam(kParamNoticeChannel, &kNoticeChannelAudio, 1);
            socket->Send(notice, kVoiceChannelFlagsV1Setup, kVoicePartnerDestination, nullptr, 0);
        }
    }
    m_signals->partnerInfoOutgoing.disconnect();
    m_signals->partnerInfoIncoming.disconnect();
    m_signals->participantAdded.disconnect();
}

}  // namespace klmultimedia
