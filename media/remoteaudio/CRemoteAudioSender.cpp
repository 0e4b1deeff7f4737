/*
 * Announces this client's remote audio to the session and decides when its two streams exist. The
 * control stream is requested once the sender is started, participants are synchronised, the
 * session state is active and an init command is present; each partner subscribing it is sent that
 * command and counted, while data subscribers are kept as a set. Stream ids, subscribers and flags
 * are shared under m_mutex, which is not recursive, so methods that lock it are called only after
 * it is released. Init runs after construction because it needs shared ownership. Registration
 * answers arrive later through callbacks, so pending flags bridge the time between request and
 * answer.
 */
#include "media/remoteaudio/CRemoteAudioSender.h"

#include <cstdlib>
#include <utility>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "core/logging/Logging.h"
#include "core/net/DataStream.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "media/remoteaudio/ComputerSoundStandIn.h"
#include "media/remoteaudio/RemoteAudioSendFlags.h"
#include "media/voip/VoIPManager.h"
#include "network/meeting/MeetingCommands.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/media/SessionMedia.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{

using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using remoteaudiosend::kControlSendFlags;
using remoteaudiosend::kSendDestination;

constexpr std::uint32_t kRemoteAudioDataStreamType = 11;
constexpr std::uint32_t kRemoteAudioControlStreamType = 12;
constexpr std::uint8_t kParamInitPartner = 247;
constexpr int kSessionStateActive = 1;
// Capacity reports this close to the stored one change nothing.
constexpr std::uint32_t kCapacityTolerance = 300;

struct RemoteAudioStreamRegistration
{
    std::uint32_t streamType;
    klshared::CParticipantManager::StreamProperties properties;
};

// Both streams require feature bit 1. The receiving side compares it with what it offers for the
// stream type: where nothing is offered, 1 & ~0 is 1 and the stream is not followed.
RemoteAudioStreamRegistration MakeRemoteAudioRegistration(std::uint32_t streamType,
                                                          std::uint8_t priority,
                                                          bool restartCompression,
                                                          std::uint32_t compression)
{
    RemoteAudioStreamRegistration registration{streamType, {}};
    registration.properties.priority = priority;                      // 101
    registration.properties.property102 = false;                      // 102
    registration.properties.restartCompression = restartCompression;  // 103
    registration.properties.compression = compression;                // 105
    registration.properties.cached = false;                           // 106
    registration.properties.requiredFeatures = 1;                     // 107
    return registration;
}

// Built at the first call and shared afterwards; initialisation of a local static is thread-safe,
// so callers need no lock.
const RemoteAudioStreamRegistration& RemoteAudioControlRegistration()
{
    static const RemoteAudioStreamRegistration registration =
        MakeRemoteAudioRegistration(kRemoteAudioControlStreamType, 128, false, 2);
    return registration;
}

// Differs from the control stream in priority (192 against 128), in restarting compression and in
// the compression value.
const RemoteAudioStreamRegistration& RemoteAudioDataRegistration()
{
    static const RemoteAudioStreamRegistration registration =
        MakeRemoteAudioRegistration(kRemoteAudioDataStreamType, 192, true, 1);
    return registration;
}

}  // namespace

// Holds the listeners' signal and the two connections to outside signals. The scoped connections
// disconnect when the struct is destroyed.
struct CRemoteAudioSender::Signals
{
    boost::signals2::signal<void(const std::shared_ptr<BCommand>&)> command;
    boost::signals2::scoped_connection subscriberChanged;
    boost::signals2::scoped_connection sessionState;
};

std::shared_ptr<CRemoteAudioSender> CRemoteAudioSender::Create(
    std::weak_ptr<klgui::CServerClientBaseGUI> session, CaptureSetup capture)
{
    auto source = capture.source ? capture.source : MakeComputerSoundStandIn();
    if (!capture.voiceReceiver)
    {
        // The process's meeting voice receiver, once the media layer runs.
        capture.voiceReceiver = []() -> std::shared_ptr<VoiceReceiver>
        {
            const auto manager = std::dynamic_pointer_cast<VoIPManager>(GetMediaServices().voip);
            return manager ? manager->GetVoiceReceiver() : nullptr;
        };
    }
    auto processor = CRemoteAudioCaptureProcessor::Create(kFramesPerPacket, std::move(source),
                                                          std::move(capture.voiceReceiver));
    std::shared_ptr<CRemoteAudioSender> sender(
        new CRemoteAudioSender(std::move(session), std::move(processor)));
    klhelper::Log(
        klhelper::LogFormat(L"RA: Creating audio server, max bandwidth %1%") % sender->m_capacity,
        klhelper::LogLevelInfo);
    // Has to follow the construction of the shared_ptr: shared_from_this throws std::bad_weak_ptr
    // while no shared_ptr owns the object.
    sender->Init();
    const auto owner = sender->m_session.lock();
    const auto connectParam = owner ? owner->GetConnectParam() : nullptr;
    if (connectParam)
    {
        // The session's last bandwidth report, when it holds more than one
        // client's value.
        const klshared::BandwidthRecord report = connectParam->GetBandwidthRecord();
        if (report.valid && report.smallestSecondValue > 1)
        {
            {
                // The lock has its own block so that the mutex is free again before the quality is
                // recomputed.
                std::lock_guard<std::mutex> lock(sender->m_mutex);
                sender->m_capacity = report.smallestCapacity;
            }
            sender->UpdateQualityByCapacity();
        }
    }
    return sender;
}

CRemoteAudioSender::CRemoteAudioSender(std::weak_ptr<klgui::CServerClientBaseGUI> session,
                                       std::shared_ptr<IRemoteAudioCaptureProcessor> processor)
    : m_session(std::move(session)),
      m_captureProcessor(std::move(processor)),
      m_signals(std::make_unique<Signals>())
{
}

// Weak references no longer lock at this point, so a late slot or registration answer finds no
// sender and does nothing. The thread is stopped before the members it works with are destroyed.
CRemoteAudioSender::~CRemoteAudioSender()
{
    m_signals->subscriberChanged.disconnect();
    m_signals->sessionState.disconnect();
    if (IsServerThreadRunning())
    {
        Stop();
    }
    for (const auto type : {klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED,
                            klshared::EVENT_SESSION_END, klshared::EVENT_MINIMUM_CAPACITY_CHANGED})
    {
        GetHub()->TryUnregisterEvent(type, this);
    }
}

// Connects to the hub, the participant manager and the session state setting, then reads the
// current states itself, because a state reached earlier need not be announced again.
// CreateControlStream may be called from several places here, as it checks all its conditions and
// requests the stream at most once.
void CRemoteAudioSender::Init()
{
    const auto self = shared_from_this();
    for (const auto type : {klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED,
                            klshared::EVENT_SESSION_END, klshared::EVENT_MINIMUM_CAPACITY_CHANGED})
    {
        GetHub()->RegisterEvent(type, self);
    }
    const std::weak_ptr<CRemoteAudioSender> weak = self;
    if (const auto session = m_session.lock())
    {
        if (const auto manager = session->GetParticipantManager())
        {
            m_signals->subscriberChanged = manager->ConnectSubscriberChanged(
                [weak](const klhelper::DataStream& stream, const ParticipantIdentifier& participant,
                       bool subscribed)
                {
                    if (const auto sender = weak.lock())
                    {
                        sender->OnSubscriberChanged(stream, participant, subscribed);
                    }
                });
            // If the participants are already synchronised, the sender acts on it now and does not
            // wait for the event.
            if (manager->GetSynchronizationState() ==
                klclientbase::CParticipantManagerBase::kSyncComplete)
            {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_participantsSynchronized = true;
                }
                CreateControlStream();
            }
        }
    }
    if (const auto settings = klshared::GetUserSettings())
    {
        m_signals->sessionState =
            settings->ConnectIntChanged(klshared::UserSettingsKeys::Current_Session_State,
                                        [weak](const std::wstring&, int)
                                        {
                                            if (const auto sender = weak.lock())
                                            {
                                                sender->OnSessionStateChanged();
                                            }
                                        });
    }
    // The slot above reports only changes, so the present state is read once here. This also
    // covers sessions without a meeting, whose state is set to active whatever the setting says.
    OnSessionStateChanged();
}

// Outside a meeting the state counts as active. In a meeting the setting decides: 1 requests the
// control stream, 2 and 3 close it, and any other value is stored without touching the stream. If
// the state goes from 1 to 2 to 3, the second step finds no stream id left and sends nothing.
void CRemoteAudioSender::OnSessionStateChanged()
{
    const auto session = m_session.lock();
    const auto connectParam = session ? session->GetConnectParam() : nullptr;
    if (!connectParam || connectParam->GetConnectionMode() != klshared::kMeetingConnection)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sessionState = kSessionStateActive;
        }
        CreateControlStream();
        return;
    }
    const auto settings = klshared::GetUserSettings();
    const int value =
        settings ? settings->GetInt(klshared::UserSettingsKeys::Current_Session_State) : 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A repeated value ends here, so the stream is not closed or requested again for a notice
        // that changes nothing.
        if (value == m_sessionState)
        {
            return;
        }
        m_sessionState = value;
    }
    if (value == kSessionStateActive)
    {
        CreateControlStream();
    }
    else if (value == 2 || value == 3)
    {
        CloseControlStream();
    }
}

// Once the session is gone each event matches, so a late end of session still stops the sender.
// While it exists, an event without properties or with another session's id is refused.
bool CRemoteAudioSender::SessionMatches(const klshared::CEventProperties* properties) const
{
    const auto session = m_session.lock();
    if (!session)
    {
        return true;
    }
    return properties &&
           static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_SESSION_ID)) ==
               session->GetSessionID();
}

void CRemoteAudioSender::HandleEvent(klshared::eEventType type,
                                     std::shared_ptr<klshared::CEventProperties> properties)
{
    if (!SessionMatches(properties.get()))
    {
        return;
    }
    switch (type)
    {
        case klshared::EVENT_MINIMUM_CAPACITY_CHANGED:
        {
            // Properties can still be null here, because SessionMatches lets everything through
            // after the session is gone.
            if (!properties)
            {
                return;
            }
            const auto reported =
                static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_CAPACITY));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // The smaller value is taken from the larger because an unsigned difference would
                // wrap below zero. With 1000 stored, a report of 1300 is ignored and 1301 is
                // taken. Ignored reports are not stored, so slow drift adds up: 1200 is ignored,
                // and 1400 then differs by 400 from the stored 1000 and is taken.
                const std::uint32_t difference =
                    reported > m_capacity ? reported - m_capacity : m_capacity - reported;
                if (difference <= kCapacityTolerance)
                {
                    return;
                }
                m_capacity = reported;
            }
            UpdateQualityByCapacity();
            break;
        }
        case klshared::EVENT_SESSION_END:
            Stop();
            break;
        case klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED:
        {
            // The braces of this case end the lock before CreateControlStream, which takes the
            // same mutex and would otherwise block on it.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_participantsSynchronized = true;
        }
            CreateControlStream();
            break;
        default:
            break;
    }
}

void CRemoteAudioSender::Start()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Must be set before CreateControlStream is called, which requests nothing while the
        // sender is not started.
        m_started = true;
    }
    UpdateQualityByCapacity();
    klhelper::Log(L"RA: RemoteAudioSender get started", klhelper::LogLevelInfo);
    CreateControlStream();
    UpdateServerThread();
}

void CRemoteAudioSender::Stop()
{
    klhelper::Log(L"RA: RemoteAudioSender get stopped", klhelper::LogLevelInfo);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared before the stream is closed, so that an event arriving meanwhile cannot make
        // CreateControlStream request a new one.
        m_started = false;
    }
    CloseControlStream();
    UpdateServerThread();
}

bool CRemoteAudioSender::IsStarted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started;
}

// Zero selects automatic quality, derived from the capacity, and reports success. Any other value
// turns the automatic off and is passed on, and the result is then that of SetAudioQuality.
bool CRemoteAudioSender::SetQuality(std::uint32_t value)
{
    if (value == 0)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_automaticQuality = true;
        }
        UpdateQualityByCapacity();
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_automaticQuality = false;
    }
    return SetAudioQuality(value);
}

// Without an init command or with an empty slot nothing is connected or counted, and the caller
// gets an unconnected connection; test connected() to see whether it worked.
boost::signals2::connection CRemoteAudioSender::AddCommandListener(const CommandSlot& slot)
{
    boost::signals2::connection connection;
    std::shared_ptr<BCommand> init;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_initCommand && slot)
        {
            ++m_listenerCount;
            connection = m_signals->command.connect(slot);
            init = m_initCommand;
        }
    }
    if (init)
    {
        // Called after the mutex is released, so the listener may call back into the sender. A
        // listener needs the init command first to make sense of the data that follows.
        slot(init);
    }
    UpdateServerThread();
    return connection;
}

// Only a live connection lowers the count, so removing the same listener twice takes it from 2 to
// 1 and not to 0. Listeners must leave through this method: one that disconnects by itself stays
// counted.
void CRemoteAudioSender::RemoveCommandListener(boost::signals2::connection& connection)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (connection.connected() && m_listenerCount > 0)
        {
            --m_listenerCount;
        }
        connection.disconnect();
    }
    UpdateServerThread();
}

// Runs the listeners one after another on the calling thread, without the mutex, so a slow
// listener holds up the caller.
void CRemoteAudioSender::Publish(const std::shared_ptr<BCommand>& command)
{
    m_signals->command(command);
}

std::uint32_t CRemoteAudioSender::GetControlStreamID() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controlStreamID;
}

std::uint32_t CRemoteAudioSender::GetDataStreamID() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataStreamID;
}

std::uint32_t CRemoteAudioSender::GetCapacity() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_capacity;
}

std::uint32_t CRemoteAudioSender::GetBitrate() const
{
    return m_captureProcessor ? m_captureProcessor->GetBitrate() : 0;
}

bool CRemoteAudioSender::IsServerThreadRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threadRunning;
}

// --- Streams.

void CRemoteAudioSender::CreateControlStream()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Every condition must hold, whichever of them came last; that is why each place that
        // fulfils one simply calls this method. Test and flags share one lock, so two threads
        // arriving together cannot both request a stream.
        if (m_controlStreamRequested || !m_initCommand || !m_participantsSynchronized ||
            !m_started || m_sessionState != kSessionStateActive || m_controlRegistrationPending ||
            m_controlStreamID != 0)
        {
            return;
        }
        klhelper::Log(L"RA: Control stream will get created", klhelper::LogLevelInfo);
        m_controlRegistrationPending = true;
        // Stays set after the answer has arrived, until CloseControlStream clears it, so further
        // triggers do not send a second request in between.
        m_controlStreamRequested = true;
    }
    const auto session = m_session.lock();
    const auto manager = session ? session->GetParticipantManager() : nullptr;
    if (!manager)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_controlRegistrationPending = false;
        return;
    }
    const std::weak_ptr<CRemoteAudioSender> weak = weak_from_this();
    const RemoteAudioStreamRegistration& registration = RemoteAudioControlRegistration();
    // Called without the mutex, since the answer's handler locks it and would block if it ran
    // within this call. The weak reference lets an answer that outlives the sender come to
    // nothing.
    manager->RegisterNewStream(
        registration.streamType,
        [weak](const BCommand& reply, klshared::ISettingsIpcEndpoint::ResponseResult result)
        {
            if (const auto sender = weak.lock())
            {
                sender->OnControlStreamRegistered(
                    reply, result != klshared::ISettingsIpcEndpoint::ResponseAnswered);
            }
        },
        registration.properties);
}

// Returns the new stream's id, or 0 for any failure: no session, an answer that does not name this
// participant as its source, or an error code. Callers treat 0 as no stream.
std::uint32_t CRemoteAudioSender::ParseStreamRegistration(const BCommand& reply) const
{
    const auto session = m_session.lock();
    if (!session)
    {
        return 0;
    }
    const ParticipantIdentifier own = session->GetMyParticipantIdentifier();
    if (own == klhelper::InvalidParticipantIdentifier ||
        klhelper::DeserializeParticipantIdentifier(
            reply.GetParam(klnetwork::meetingcommand::kParamSource)) != own)
    {
        return 0;
    }
    const auto error = reply.GetParamUInt(klnetwork::meetingcommand::kParamResult);
    // A missing result counts as success, as does a result of 0; only one that is present and not
    // 0 fails the registration.
    if (error.first != 0 && error.second != 0)
    {
        klhelper::Log(
            klhelper::LogFormat(L"RA: Stream registration failed with error %1%") % error.second,
            klhelper::LogLevelError);
        return 0;
    }
    return reply.GetParamUInt(klnetwork::meetingcommand::kParamStreamId).second;
}

void CRemoteAudioSender::OnControlStreamRegistered(const BCommand& reply, bool failed)
{
    const std::uint32_t id = failed ? 0 : ParseStreamRegistration(reply);
    klhelper::Log(klhelper::LogFormat(L"RA: Controlstream succesfull registered with id %1%") % id,
                  klhelper::LogLevelInfo);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The id and the pending flag change under one lock, so CreateControlStream cannot see the
    // request finished but its id not yet stored.
    m_controlStreamID = id;
    m_controlRegistrationPending = false;
}

// Callers pass an id other than 0 and do not hold the mutex. Without a socket the message is
// dropped, and the callers still forget the stream on their side.
void CRemoteAudioSender::SendStreamUnregistration(std::uint32_t streamID)
{
    const auto session = m_session.lock();
    const auto socket = session ? session->GetPseudoSocket() : nullptr;
    if (!socket)
    {
        return;
    }
    BCommand command(klnetwork::meetingcommand::kCloseStream, klnetwork::meetingcommand::kClass,
                     nullptr);
    command.AddParamUInt(klnetwork::meetingcommand::kParamResult, 0);
    command.AddParamUInt(klnetwork::meetingcommand::kParamStreamId, streamID);
    socket->Send(command, kControlSendFlags, kSendDestination, nullptr, 0);
}

// The audio thread is stopped first, so it no longer works for a stream that is being withdrawn.
// The id is copied under the mutex and sent after it is released.
void CRemoteAudioSender::CloseControlStream()
{
    StopAudioServerThread();
    std::uint32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        id = m_controlStreamID;
    }
    if (id != 0)
    {
        SendStreamUnregistration(id);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controlStreamID = 0;
    m_controlSubscribers = 0;
    // Allows the next CreateControlStream to make a new request, for instance when the session
    // state returns to 1.
    m_controlStreamRequested = false;
}

// Does nothing if a stream exists or an answer is still awaited. Unless the flag were cleared when
// no participant manager is found, each later call would return at the first check.
void CRemoteAudioSender::RegisterDataStream()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_dataStreamID != 0 || m_dataRegistrationPending)
        {
            return;
        }
        m_dataRegistrationPending = true;
    }
    const auto session = m_session.lock();
    const auto manager = session ? session->GetParticipantManager() : nullptr;
    if (!manager)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dataRegistrationPending = false;
        return;
    }
    const std::weak_ptr<CRemoteAudioSender> weak = weak_from_this();
    const RemoteAudioStreamRegistration& registration = RemoteAudioDataRegistration();
    manager->RegisterNewStream(
        registration.streamType,
        [weak](const BCommand& reply, klshared::ISettingsIpcEndpoint::ResponseResult result)
        {
            if (const auto sender = weak.lock())
            {
                sender->OnDataStreamRegistered(reply, static_cast<int>(result));
            }
        },
        registration.properties);
}

void CRemoteAudioSender::OnDataStreamRegistered(const BCommand& reply, int result)
{
    std::uint32_t id = 0;
    if (result == 0)
    {
        id = ParseStreamRegistration(reply);
    }
    else
    {
        klhelper::Log(
            klhelper::LogFormat(L"RA: Unable to register stream, callback result %1%") % result,
            klhelper::LogLevelWarning);
    }
    klhelper::Log(klhelper::LogFormat(L"RA: Datastream registered with id %1%") % id,
                  klhelper::LogLevelInfo);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dataRegistrationPending = false;
        // With the thread running, an id of 7 is stored. With the thread ended, 7 is not stored
        // but withdrawn below. An id of 0 is stored in both cases, since there is nothing to
        // withdraw.
        if (m_threadRunning || id == 0)
        {
            m_dataStreamID = id;
            return;
        }
    }
    // The thread that asked for the stream ended before the answer came: the
    // stream is withdrawn, as the thread's end withdrew the one it had.
    SendStreamUnregistration(id);
}

// The caller must hold m_mutex. Subscribers and id go together, so no subscriber remains of a
// stream that is no longer there. The caller sends the withdrawal for the returned id after
// unlocking; a second call returns 0, so a stream is not withdrawn twice.
std::uint32_t CRemoteAudioSender::TakeDataStreamLocked()
{
    const std::uint32_t id = m_dataStreamID;
    m_dataSubscribers.clear();
    m_dataStreamID = 0;
    return id;
}

void CRemoteAudioSender::CloseDataStream()
{
    std::uint32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        id = TakeDataStreamLocked();
    }
    if (id != 0)
    {
        SendStreamUnregistration(id);
    }
}

// Runs for every stream of the session, so it first drops this client's own subscriptions and the
// streams of others. The id is then compared as well, because a notice may still refer to an
// earlier stream of the same type.
void CRemoteAudioSender::OnSubscriberChanged(const klhelper::DataStream& stream,
                                             const ParticipantIdentifier& participant,
                                             bool subscribed)
{
    const auto session = m_session.lock();
    if (!session)
    {
        return;
    }
    const ParticipantIdentifier own = session->GetMyParticipantIdentifier();
    if (participant == own || stream.source != own)
    {
        return;
    }
    if (stream.streamType == kRemoteAudioControlStreamType)
    {
        std::shared_ptr<BCommand> init;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_controlStreamID == 0 || stream.streamID != m_controlStreamID)
            {
                return;
            }
            // The shared pointer is copied under the mutex, so the command stays valid while it is
            // sent without it.
            init = m_initCommand;
        }
        if (subscribed && init)
        {
            // A copy per partner: the stored command is shared with the
            // listeners and other partners.
            BCommand addressed(*init);
            addressed.AddParam(kParamInitPartner,
                               klhelper::SerializeParticipantIdentifier(participant));
            // Sent before the partner is counted and the thread state updated, so audio started on
            // this partner's account does not precede its init command. A failed send is only
            // logged, and the partner is counted all the same.
            const auto socket = session->GetPseudoSocket();
            if (!socket ||
                !socket->Send(addressed, kControlSendFlags, kSendDestination, nullptr, 0))
            {
                klhelper::Log(L"RA: Init command not send, socket disabled",
                              klhelper::LogLevelError);
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (subscribed)
            {
                ++m_controlSubscribers;
            }
            else if (m_controlSubscribers > 0)
            {
                // The check above keeps the count from wrapping below zero when a leave arrives
                // without a matching join.
                --m_controlSubscribers;
            }
        }
        UpdateServerThread();
    }
    else if (stream.streamType == kRemoteAudioDataStreamType)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_dataStreamID == 0 || stream.streamID != m_dataStreamID)
        {
            return;
        }
        if (subscribed)
        {
            klhelper::Log(klhelper::LogFormat(L"RA: New remote audio data subscriber added %1%") %
                              participant,
                          klhelper::LogLevelInfo);
            // Being a set, it holds a participant once, even if the subscription is reported
            // twice; a single leave then removes it, and a further one finds nothing and is not
            // logged.
            m_dataSubscribers.insert(participant);
        }
        else if (m_dataSubscribers.erase(participant) != 0)
        {
            klhelper::Log(
                klhelper::LogFormat(L"RA: Remove remote audio data subscriber %1%") % participant,
                klhelper::LogLevelInfo);
        }
    }
}

}  // namespace klmultimedia
