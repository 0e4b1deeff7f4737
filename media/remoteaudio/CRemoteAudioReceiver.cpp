/*
 * Turns a partner's stream notices and commands into played sound. A control stream notice leads
 * to the control subscription, the init command builds the player, the data stream is then
 * subscribed, and the first packet after that starts playback. The two Update methods compare the
 * wanted state with the subscribed flag and send only on a difference, so they can be called after
 * every change. Some callers already hold the mutex, which is why it is recursive. The object must
 * be owned by a shared_ptr before FollowParticipantManager and ListenToMediaEvents run, because
 * both hand out weak references to it.
 */
#include "media/remoteaudio/CRemoteAudioReceiver.h"

#include <utility>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "core/bytes/ByteArrayTuple.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/net/StreamType.h"
#include "core/wire/BCommand.h"
#include "media/audio/CMediaCallbackHandle.h"
#include "media/audio/CMediaManager.h"
#include "media/audio/MediaEvents.h"
#include "media/audio/hub/CreateRemoteAudioPlayer.h"
#include "media/remoteaudio/IRemoteAudioPlayer.h"
#include "platform/application/loop/MainLoop.h"
#include "session/channel/CPseudoSocket.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace klmultimedia
{

namespace
{

constexpr std::uint8_t kRaInitParamChannels = 3;
constexpr std::uint8_t kRaInitParamSampleRate = 4;
// Parameters 1 to 5 of the init command: codec type, frame size, channels,
// sample rate, frames per packet.
constexpr std::uint8_t kRaInitParamCount = 5;
constexpr std::uint8_t kRaDataParamSequence = 1;
constexpr std::uint8_t kRaDataParamPacket = 2;
constexpr std::uint8_t kRaDataParamStamp = 3;

constexpr std::uint8_t kRaSubscribeType = 3;
constexpr std::uint8_t kRaSubscribeClass = 6;
constexpr std::uint8_t kRaSubscribeParamStream = 3;
constexpr std::uint8_t kRaSubscribeParamError = 4;
constexpr std::uint8_t kRaSubscribeParamValue = 100;
constexpr std::uint32_t kRaSubscribeDestination = 1;

// Media events of the media manager that the receiver follows.
constexpr std::int32_t kRaEventDeviceRetry = 256;
constexpr std::int32_t kRaEventSuspended = 4;

// One parameter that does not report 4 rejects the whole command, so HandleInitCommand returns
// before it has touched the current player.
bool HasInitParameters(const klhelper::BCommand& command)
{
    for (std::uint8_t number = 1; number <= kRaInitParamCount; ++number)
    {
        if (command.GetParamUInt(number).first != 4)
        {
            return false;
        }
    }
    return true;
}

}  // namespace

// The scoped connections end by themselves when this struct is destroyed; the destructor still
// disconnects them first, so that no notice arrives while it shuts down.
struct CRemoteAudioReceiver::Signals
{
    boost::signals2::signal<void(bool, bool)> enabledChanged;
    boost::signals2::scoped_connection streamRegistered;
    boost::signals2::scoped_connection streamClosed;
};

// An empty factory or poster is replaced by the default one. No weak reference to the receiver can
// be taken here, as no shared_ptr owns it yet; its callbacks are therefore set by separate calls
// after construction.
CRemoteAudioReceiver::CRemoteAudioReceiver(std::weak_ptr<klgui::CServerClientBaseGUI> session,
                                           const RemoteAudioReceiverOptions& options,
                                           PlayerFactory playerFactory, MainThreadPoster mainThread)
    : m_signals(std::make_unique<Signals>()),
      m_mediaCallback(std::make_unique<CMediaCallbackHandle>(CMediaManager::GetInstance())),
      m_session(std::move(session)),
      m_options(options),
      m_playerFactory(playerFactory ? std::move(playerFactory)
                                    : PlayerFactory(&CreateRemoteAudioPlayer)),
      m_mainThread(mainThread ? std::move(mainThread)
                              : MainThreadPoster(
                                    [](std::function<void()> work)
                                    { klplatform::MainLoop::Instance().Post(std::move(work)); }))
{
    m_signals->enabledChanged(false, false);
    m_suspended = true;
}

// The sources of new calls are cut off first. Disable then withdraws the subscriptions and stops
// the player, and it also runs the slots of the enabled signal, which must not try to take
// ownership of the receiver at this point.
CRemoteAudioReceiver::~CRemoteAudioReceiver()
{
    m_mediaCallback->SetCallback(nullptr);
    m_signals->streamRegistered.disconnect();
    m_signals->streamClosed.disconnect();
    if (m_playerActive && m_player)
    {
        Disable();
    }
}

void CRemoteAudioReceiver::FollowParticipantManager()
{
    const auto session = m_session.lock();
    const auto manager = session ? session->GetParticipantManager() : nullptr;
    if (!manager)
    {
        return;
    }
    // The slots hold only a weak reference. A strong one would keep the receiver alive through its
    // own connections, and its destructor would not run.
    const std::weak_ptr<CRemoteAudioReceiver> weak = weak_from_this();
    m_signals->streamRegistered = manager->ConnectStreamRegistered(
        [weak](const klhelper::DataStream& stream)
        {
            if (const auto receiver = weak.lock())
            {
                receiver->OnStreamRegistered(stream);
            }
        });
    m_signals->streamClosed = manager->ConnectStreamClosed(
        [weak](const klhelper::DataStream& stream)
        {
            if (const auto receiver = weak.lock())
            {
                receiver->OnStreamUnregistered(stream);
            }
        });
}

void CRemoteAudioReceiver::ListenToMediaEvents()
{
    const std::weak_ptr<CRemoteAudioReceiver> weak = weak_from_this();
    m_mediaCallback->SetCallback(
        [weak](const CallbackDescriptor& descriptor)
        {
            if (const auto target = weak.lock())
            {
                target->OnMediaEvent(descriptor);
            }
        });
}

void CRemoteAudioReceiver::HandleInitCommand(const klhelper::BCommand& command)
{
    if (!HasInitParameters(command))
    {
        return;
    }
    const std::uint32_t channels = command.GetParamUInt(kRaInitParamChannels).second;
    const std::uint32_t sampleRate = command.GetParamUInt(kRaInitParamSampleRate).second;
    klhelper::Log(klhelper::LogFormat(L"RA: Audio client initiated with [ch = %1%, sr = %2%]") %
                      channels % sampleRate,
                  klhelper::LogLevelInfo);
    const AudioFormat format(sampleRate, 16, channels, 2);
    // The argument is only a reference, so the player gets a shared copy it can keep for comparing
    // later init commands.
    const auto initCommand = std::make_shared<klhelper::BCommand>(command);

    // Players are made, stopped and released outside the mutex: opening and
    // closing an output waits for the main thread, which takes the mutex
    // when the user switches the sound.
    std::shared_ptr<IRemoteAudioPlayer> current = GetPlayer();
    const bool keep = current && !current->NeedsNewPlayer(format, initCommand);
    std::shared_ptr<IRemoteAudioPlayer> replaced;
    if (!keep)
    {
        if (current)
        {
            current->Play(false);
        }
        auto made = m_playerFactory(m_options, format, initCommand);
        // The swap is the only part done under the mutex. The old player moves to a variable that
        // outlives this lock, so its destructor runs unlocked. A factory that returns null leaves
        // no player and an inactive state, and HandleAudioData then drops the packets.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_playerActive = made != nullptr;
        replaced = std::move(m_player);
        m_player = std::move(made);
        // Set here because UpdateDataSubscription may change nothing: if the data stream is
        // already subscribed, wanted equals subscribed and it returns early, and the new player
        // would not be started by the next packet.
        m_playStartPending = m_playerActive;
    }
    UpdateDataSubscription();
}

void CRemoteAudioReceiver::HandleAudioData(const klhelper::BCommand& command)
{
    std::shared_ptr<IRemoteAudioPlayer> player;
    bool start = false;
    const std::uint32_t sequence = command.GetParamUInt(kRaDataParamSequence).second;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_playerActive || !m_player)
        {
            return;
        }
        m_lastStamp = command.GetParamUINT64(kRaDataParamStamp).second;
        m_lastSequence = sequence;
        // The shared copy keeps the player alive after the mutex is released, even if another
        // thread replaces it meanwhile. Taking the pending flag in the same lock lets just one
        // packet start playback: the first reads true and clears it, the second reads false.
        player = m_player;
        start = m_playStartPending;
        m_playStartPending = false;
    }
    // The packet goes in before Play, so the output finds something in the player when it begins
    // to ask for samples.
    player->AddData(command.GetParam(kRaDataParamPacket), sequence);
    if (start)
    {
        player->Play(true);
    }
}

bool CRemoteAudioReceiver::IsAllowedStream(const klhelper::DataStream& stream) const
{
    // A stream that requires what this client does not offer for its type
    // is not followed.
    const auto supported = klclientbase::CParticipantManagerBase::BuildSupportedStreamFeatures();
    // A type beyond the end of the table offers no features, so such a stream passes only if it
    // requires none.
    const std::uint64_t allowed =
        stream.streamType < supported.size() ? supported[stream.streamType] : 0;
    // Keeps the required bits that are not offered. Required 3 with 1 offered leaves 2, so the
    // stream is refused; required 1 with 3 offered leaves 0, so it is allowed.
    return (stream.requiredFeatures & ~allowed) == 0;
}

// This client's own streams are skipped. The player variable is declared before the lock because
// locals are destroyed in reverse order: the mutex is released first, then the player.
void CRemoteAudioReceiver::OnStreamRegistered(const klhelper::DataStream& stream)
{
    const auto session = m_session.lock();
    if (!session || stream.source == session->GetMyParticipantIdentifier())
    {
        return;
    }
    const bool allowed = IsAllowedStream(stream);
    std::shared_ptr<IRemoteAudioPlayer> dropped;  // released after the mutex
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (stream.streamType == klhelper::StreamType_RemoteAudio)
    {
        if (allowed)
        {
            m_dataStreamID = stream.streamID;
        }
        UpdateDataSubscription();
    }
    else if (stream.streamType == klhelper::StreamType_RemoteAudioControl)
    {
        // A second control stream replaces the first. The reset also clears the subscribed flag;
        // with the flag still set, UpdateControlSubscription would see no difference and the new
        // stream would stay unsubscribed. If the new stream is not allowed, the id stays 0 and
        // nothing is sent.
        if (m_controlStreamID != 0)
        {
            dropped = ResetStreams();
        }
        if (allowed)
        {
            m_controlStreamID = stream.streamID;
        }
        UpdateControlSubscription();
    }
}

// Only the streams being followed count, and id 0 is excluded since it stands for no stream. A
// closed data stream stops the player but keeps it for a successor, while a closed control stream
// drops everything. No unsubscription is sent, as the stream is already gone.
void CRemoteAudioReceiver::OnStreamUnregistered(const klhelper::DataStream& stream)
{
    std::shared_ptr<IRemoteAudioPlayer> dropped;  // released after the mutex
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (stream.streamType == klhelper::StreamType_RemoteAudio && stream.streamID != 0 &&
        stream.streamID == m_dataStreamID)
    {
        if (m_player)
        {
            m_player->Play(false);
        }
        m_dataStreamID = 0;
        m_dataSubscribed = false;
    }
    else if (stream.streamType == klhelper::StreamType_RemoteAudioControl && stream.streamID != 0 &&
             stream.streamID == m_controlStreamID)
    {
        dropped = ResetStreams();
    }
}

// The caller must hold the mutex and let the returned player go after unlocking. The enabled and
// suspended flags are left alone, so the next control stream is subscribed at once if the receiver
// is still enabled.
std::shared_ptr<IRemoteAudioPlayer> CRemoteAudioReceiver::ResetStreams()
{
    m_controlStreamID = 0;
    m_playerActive = false;
    m_controlSubscribed = false;
    m_dataStreamID = 0;
    m_dataSubscribed = false;
    return std::move(m_player);
}

void CRemoteAudioReceiver::Enable()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_suspended = false;
    }
    SetEnabled(true);
    // Only the control stream is handled here. Its subscription makes the partner's sender send
    // the init command, and HandleInitCommand then brings the data subscription up to date.
    UpdateControlSubscription();
}

void CRemoteAudioReceiver::Disable()
{
    SetEnabled(false);
    UpdateDataSubscription();
    UpdateControlSubscription();
}

// The signal fires after the mutex is released and also when the value did not change, so a slot
// has to compare old and new itself.
void CRemoteAudioReceiver::SetEnabled(bool enabled)
{
    bool old = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        old = m_enabled;
        m_enabled = enabled;
    }
    m_signals->enabledChanged(old, enabled);
}

bool CRemoteAudioReceiver::IsEnabled() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_enabled;
}

boost::signals2::connection CRemoteAudioReceiver::ConnectEnabledChanged(
    const EnabledChangedSlot& slot)
{
    return m_signals->enabledChanged.connect(slot);
}

void CRemoteAudioReceiver::UpdateControlSubscription()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_session.expired() || m_enabled == m_controlSubscribed || m_controlStreamID == 0)
    {
        return;
    }
    m_lastSequence = 0;
    m_controlSubscribed = m_enabled;
    SendSubscription(m_controlStreamID, m_enabled);
}

void CRemoteAudioReceiver::UpdateDataSubscription()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_session.expired() || !m_player)
    {
        return;
    }
    // All three conditions must hold. If the receiver is enabled and not suspended but the output
    // is closed, wanted is false, and the retry event later opens the device and calls this method
    // again.
    const bool wanted = m_enabled && !m_suspended && m_player->IsDeviceOpen();
    if (wanted == m_dataSubscribed || !m_playerActive || m_dataStreamID == 0)
    {
        return;
    }
    SendSubscription(m_dataStreamID, wanted);
    m_dataSubscribed = wanted;
    if (wanted)
    {
        // Playback does not start with the subscription but with the first packet that follows it;
        // HandleAudioData takes this flag.
        m_playStartPending = true;
        return;
    }
    m_playStartPending = false;
    if (m_player->IsDeviceOpen())
    {
        m_player->Play(false);
    }
}

void CRemoteAudioReceiver::SendSubscription(std::uint32_t streamID, bool subscribe)
{
    const auto session = m_session.lock();
    const auto socket = session ? session->GetPseudoSocket() : nullptr;
    if (!socket || !socket->IsEnabled())
    {
        return;
    }
    klhelper::BCommand command(kRaSubscribeType, kRaSubscribeClass, nullptr);
    command.AddParamUInt(kRaSubscribeParamStream, streamID);
    command.AddParamUInt(kRaSubscribeParamError, 0);
    // The wanted state travels as a single byte, 1 to subscribe and 0 to unsubscribe, under the
    // same command for both streams.
    const std::uint8_t value = subscribe ? 1 : 0;
    command.AddParam(kRaSubscribeParamValue, &value, 1);
    socket->Send(command, kSubscriptionFlags, kRaSubscribeDestination, nullptr, 0);
}

void CRemoteAudioReceiver::OnMediaEvent(const CallbackDescriptor& descriptor)
{
    if (descriptor.kind == kRaEventDeviceRetry)
    {
        std::shared_ptr<IRemoteAudioPlayer> player;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            if (!m_player || m_player->IsDeviceOpen())
            {
                return;
            }
            player = m_player;
        }
        const std::weak_ptr<CRemoteAudioReceiver> weak = weak_from_this();
        const std::weak_ptr<IRemoteAudioPlayer> weakPlayer = player;
        // Both weak references are checked again when the work runs, because the receiver may be
        // gone or the player replaced by then; in either case nothing is opened.
        m_mainThread(
            [weak, weakPlayer]
            {
                const auto receiver = weak.lock();
                const auto target = weakPlayer.lock();
                if (!receiver || !target)
                {
                    return;
                }
                target->OpenDevice(true);
                // The open device is one of the conditions for the data subscription, so that has
                // to be worked out again after the attempt.
                receiver->UpdateDataSubscription();
            });
        return;
    }
    if (descriptor.kind == kRaEventSuspended)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const bool suspended = descriptor.intValue != 0;
        if (suspended != m_suspended)
        {
            m_suspended = suspended;
            UpdateDataSubscription();
        }
    }
}

// Hands out shared ownership, so the caller can use the player without the mutex even if it is
// replaced in the meantime.
std::shared_ptr<IRemoteAudioPlayer> CRemoteAudioReceiver::GetPlayer() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_player;
}

bool CRemoteAudioReceiver::IsControlSubscribed() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_controlSubscribed;
}

bool CRemoteAudioReceiver::IsDataSubscribed() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_dataSubscribed;
}

namespace RemoteAudioReceiver
{

std::shared_ptr<CRemoteAudioReceiver> Factory(std::weak_ptr<klgui::CServerClientBaseGUI> session,
                                              const RemoteAudioReceiverOptions& options)
{
    klhelper::Log(L"RA: RemoteAudioReceiver::Factory started", klhelper::LogLevelInfo);
    // Shared ownership has to exist before the two calls below, since each takes a weak reference
    // from the receiver.
    auto receiver = std::make_shared<CRemoteAudioReceiver>(std::move(session), options);
    receiver->ListenToMediaEvents();
    receiver->FollowParticipantManager();
    return receiver;
}

}  // namespace RemoteAudioReceiver

}  // namespace klmultimedia
