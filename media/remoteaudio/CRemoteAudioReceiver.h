#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/net/DataStream.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "media/audio/hub/RemoteAudioReceiverOptions.h"
#include "media/voip/AudioFormat.h"
#include "session/media/SessionMedia.h"

namespace klgui
{
class CServerClientBaseGUI;
}

namespace klmultimedia
{

class CMediaCallbackHandle;
class IRemoteAudioPlayer;
struct CallbackDescriptor;

// The receiving side of remote audio in one outgoing session: it follows the
// partner's control stream (type 12) and data stream (type 11), subscribes
// them as the user's switch and the output device allow, builds a player for
// the encoder the partner's init command (74) announces and feeds it the
// audio data commands (73).
//
// The control stream is subscribed while the receiver is enabled; the data
// stream while it is enabled, not suspended (media event 4) and the
// player's output device is open. A same-format init command with the same
// codec configuration keeps the player and what it buffered; any other
// replaces it. The receiver starts disabled and suspended.
//
// Threads: commands come on the session's thread, stream notices on the
// participant manager's, media events on the media manager's; one mutex
// covers every decision. Players are made, fed, started and released
// outside it (opening and closing an output may wait for the main thread,
// which takes the mutex when the user switches the sound); stopping one may
// happen under it (a player never calls back). Event 256 opens a closed device on the main thread,
// through the poster given, bound to a weak reference. Slots of the
// enabled signal run on the thread that changed it, without the mutex, and
// must not destroy the receiver. Nothing calls back after the destructor.
class CRemoteAudioReceiver : public IRemoteAudioReceiver,
                             public std::enable_shared_from_this<CRemoteAudioReceiver>
{
public:
    using EnabledChangedSlot = std::function<void(bool oldValue, bool newValue)>;
    using PlayerFactory = std::function<std::shared_ptr<IRemoteAudioPlayer>(
        const RemoteAudioReceiverOptions&, const AudioFormat&,
        const std::shared_ptr<klhelper::BCommand>&)>;
    using MainThreadPoster = std::function<void(std::function<void()>)>;

    static constexpr std::uint32_t kSubscriptionFlags = 136;

    // Registers with the media manager (the process-wide one) and starts
    // disabled and suspended. Connect the stream notices with
    // FollowParticipantManager (the factory does).
    CRemoteAudioReceiver(std::weak_ptr<klgui::CServerClientBaseGUI> session,
                         const RemoteAudioReceiverOptions& options,
                         PlayerFactory playerFactory = PlayerFactory(),
                         MainThreadPoster mainThread = MainThreadPoster());
    ~CRemoteAudioReceiver() override;
    CRemoteAudioReceiver(const CRemoteAudioReceiver&) = delete;
    CRemoteAudioReceiver& operator=(const CRemoteAudioReceiver&) = delete;

    void HandleInitCommand(const klhelper::BCommand& command) override;
    void HandleAudioData(const klhelper::BCommand& command) override;
    void OnStreamRegistered(const klhelper::DataStream& stream);
    void OnStreamUnregistered(const klhelper::DataStream& stream);
    void Enable() override;
    void Disable() override;
    bool IsEnabled() const override;
    boost::signals2::connection ConnectEnabledChanged(const EnabledChangedSlot& slot);

    // Hears the session's participant manager: every stream already
    // registered at once, later ones and closings as they come.
    void FollowParticipantManager();
    // Hands the media manager's events to OnMediaEvent while the receiver
    // lives (the factory does).
    void ListenToMediaEvents();
    // Media events of the media manager (kinds 256 and 4).
    void OnMediaEvent(const CallbackDescriptor& descriptor);

    std::shared_ptr<IRemoteAudioPlayer> GetPlayer() const;
    bool IsControlSubscribed() const;
    bool IsDataSubscribed() const;

private:
    struct Signals;

    void SetEnabled(bool enabled);
    // Forgets both streams; hands back the player for its owner to release
    // outside the mutex.
    std::shared_ptr<IRemoteAudioPlayer> ResetStreams();
    void UpdateControlSubscription();
    void UpdateDataSubscription();
    void SendSubscription(std::uint32_t streamID, bool subscribe);
    bool IsAllowedStream(const klhelper::DataStream& stream) const;

    const std::unique_ptr<Signals> m_signals;
    std::shared_ptr<IRemoteAudioPlayer> m_player;
    bool m_playerActive = false;
    bool m_suspended = true;
    std::uint64_t m_lastStamp = 0;
    std::uint32_t m_lastSequence = 0;
    std::unique_ptr<CMediaCallbackHandle> m_mediaCallback;
    mutable std::recursive_mutex m_mutex;
    std::uint32_t m_controlStreamID = 0;
    bool m_controlSubscribed = false;
    std::uint32_t m_dataStreamID = 0;
    bool m_dataSubscribed = false;
    bool m_enabled = false;
    bool m_playStartPending = false;
    std::weak_ptr<klgui::CServerClientBaseGUI> m_session;
    RemoteAudioReceiverOptions m_options;
    PlayerFactory m_playerFactory;
    MainThreadPoster m_mainThread;
};

namespace RemoteAudioReceiver
{
// Logs, makes the receiver, sets its media callback and lets it follow the
// session's streams.
std::shared_ptr<CRemoteAudioReceiver> Factory(std::weak_ptr<klgui::CServerClientBaseGUI> session,
                                              const RemoteAudioReceiverOptions& options);
}  // namespace RemoteAudioReceiver

}  // namespace klmultimedia
