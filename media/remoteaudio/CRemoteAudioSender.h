#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "core/identity/ParticipantIdentifier.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "media/remoteaudio/CRemoteAudioCaptureProcessor.h"
#include "session/IEventHandler.h"

namespace klhelper
{
class BCommand;
class CThread;
struct DataStream;
}  // namespace klhelper

namespace klgui
{
class CServerClientBaseGUI;
}

namespace klmultimedia
{

class CEncodedAudioData;

// The audio server of one incoming session (remote sound): announces the
// computer's sound as a control stream (type 12), whose subscribers each get
// the encoder's init command (74), and a data stream (type 11), and runs the
// server thread "RemoteAudioSender" that sends the capture processor's
// packets as audio data commands (73) while a partner subscribes the control
// stream or a local listener (the session recorder) listens. The quality
// (Opus bit rate) is fixed by the caller or follows the session's capacity
// in three steps. Every init and audio data command is also handed to the
// local listeners.
//
// Threads: the public operations come from the session's thread; events,
// subscriber changes, the setting observer and registration answers arrive
// on the threads of the event hub, the participant manager and the IPC link;
// the server thread runs alone. One mutex guards the stream IDs, counters
// and subscribers and is never held across a send, a registration or a
// join. Listeners are called on the server thread (audio data) or the
// caller's thread (init commands) and must not remove themselves from
// inside the call. Every callback holds the sender weakly; nothing reaches
// it once it has gone.
class CRemoteAudioSender : public klshared::IEventHandler,
                           public std::enable_shared_from_this<CRemoteAudioSender>
{
public:
    using CommandSlot = std::function<void(const std::shared_ptr<klhelper::BCommand>&)>;

    static constexpr std::uint32_t kFramesPerPacket = 23;
    // Unconfirmed audio data commands beyond this are not sent.
    static constexpr std::uint32_t kMostUnconfirmed = 16;

    // What the capture is made of: the source of the computer's sound (the
    // platform's, set up from the user settings, when empty) and the
    // meeting voice receiver whose playback drives the side-chain gate.
    struct CaptureSetup
    {
        std::shared_ptr<klplatform::ComputerSoundSource> source;
        CRemoteAudioCaptureProcessor::VoiceReceiverLookup voiceReceiver;
    };

    static std::shared_ptr<CRemoteAudioSender> Create(
        std::weak_ptr<klgui::CServerClientBaseGUI> session, CaptureSetup capture = {});
    ~CRemoteAudioSender() override;
    CRemoteAudioSender(const CRemoteAudioSender&) = delete;
    CRemoteAudioSender& operator=(const CRemoteAudioSender&) = delete;

    void Start();
    void Stop();
    bool IsStarted() const;
    // 0: automatic quality by capacity; otherwise the bit rate (32000 to
    // 125000), false when the capture refuses it.
    bool SetQuality(std::uint32_t value);
    // With an init command: the slot hears every command from now on, first
    // the current init command; without one the connection is empty.
    boost::signals2::connection AddCommandListener(const CommandSlot& slot);
    void RemoveCommandListener(boost::signals2::connection& connection);

    // Events 1040 (capacity), 1015 (session end) and 1013 (participants
    // synchronised) of the own session.
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // What tests and the session ask of the state.
    std::uint32_t GetControlStreamID() const;
    std::uint32_t GetDataStreamID() const;
    std::uint32_t GetCapacity() const;
    std::uint32_t GetBitrate() const;
    bool IsServerThreadRunning() const;

private:
    struct Signals;

    CRemoteAudioSender(std::weak_ptr<klgui::CServerClientBaseGUI> session,
                       std::shared_ptr<IRemoteAudioCaptureProcessor> processor);
    void Init();
    void OnSessionStateChanged();
    void CreateControlStream();
    void OnControlStreamRegistered(const klhelper::BCommand& reply, bool failed);
    std::uint32_t ParseStreamRegistration(const klhelper::BCommand& reply) const;
    void CloseControlStream();
    void RegisterDataStream();
    void OnDataStreamRegistered(const klhelper::BCommand& reply, int result);
    void CloseDataStream();
    // The data stream's ID (0: none), forgotten with its subscribers; the
    // caller holds m_mutex and sends the unregistration after letting go.
    std::uint32_t TakeDataStreamLocked();
    void SendStreamUnregistration(std::uint32_t streamID);
    void OnSubscriberChanged(const klhelper::DataStream& stream,
                             const klhelper::ParticipantIdentifier& participant, bool subscribed);
    void UpdateServerThread();
    void StartAudioServerThread();
    void StopAudioServerThread();
    void ServerThread();
    // The steps of a pass: the end when the session's socket is gone, and
    // what the capture gave (a packet, a pause or nothing).
    void EndWithoutSocket();
    void PassCaptureResult(int result, bool closed,
                           const std::shared_ptr<CEncodedAudioData>& packet, std::int64_t stamp,
                           std::uint32_t& sequence);
    void SendPacket(const std::shared_ptr<CEncodedAudioData>& packet, std::int64_t stamp,
                    std::uint32_t sequence);
    void OnDataSent(int result);
    void UpdateQualityByCapacity();
    bool SetAudioQuality(std::uint32_t bitRate);
    void Publish(const std::shared_ptr<klhelper::BCommand>& command);
    bool SessionMatches(const klshared::CEventProperties* properties) const;

    const std::weak_ptr<klgui::CServerClientBaseGUI> m_session;
    mutable std::mutex m_mutex;
    std::shared_ptr<klhelper::CThread> m_serverThread;
    bool m_threadRunning = false;
    std::uint32_t m_dataStreamID = 0;
    bool m_dataRegistrationPending = false;
    std::uint32_t m_controlStreamID = 0;
    int m_sessionState = 0;
    bool m_controlStreamRequested = false;
    bool m_started = false;
    std::set<klhelper::ParticipantIdentifier> m_dataSubscribers;
    std::shared_ptr<klhelper::BCommand> m_initCommand;
    std::uint32_t m_sentCount = 0;
    std::uint32_t m_completedCount = 0;
    std::uint32_t m_controlSubscribers = 0;
    std::uint32_t m_capacity = 350;
    bool m_participantsSynchronized = false;
    bool m_dataStreamClosed = true;
    bool m_controlRegistrationPending = false;
    bool m_automaticQuality = false;
    const std::shared_ptr<IRemoteAudioCaptureProcessor> m_captureProcessor;
    std::uint32_t m_listenerCount = 0;
    const std::unique_ptr<Signals> m_signals;
};

}  // namespace klmultimedia
