#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/signals2/connection.hpp>

#include "core/identity/ParticipantIdentifier.h"
#include "media/voip/filters/IDataSupplier.h"
#include "media/voip/playout/AudioSinkFilter.h"
#include "session/IEventHandler.h"
#include "session/media/SessionMedia.h"

namespace klhelper
{
class BCommand;
class IOStrand;
}  // namespace klhelper

namespace MultimediaPipeline
{
class ThreadPool;
}

namespace klmultimedia
{

class CAudioDriver;
class PipelineFactory;
class VoiceReceiverImplementation;
class VoiceReceiverMonitor;

// The process's front object of meeting voice reception. The sessions hand
// it every voice command they receive; it follows the sessions' partners
// (events 1000 and 1001) with one channel each, mixes them and plays the sum
// on the output device; it reports how loud the played voice is to the
// media manager (kind 261, VoiceReceiverMonitor, and the same level as the
// output level, kind 6), and raises event 1061 whenever playout starts.
//
// Threads: every public operation may be called on any thread and only posts
// to the receiver's strand, where the receive pipeline's operations run (the
// pipes run on the receiver's own pool). The posted steps hold the receiver.
// State observers and supplier callbacks are called on the strand,
// playback-data observers on the thread of the pipe in front of the tap;
// neither may block. With the setting
// "MultiMedia\AudioVoiceReceiverEnabled" false nothing is built and every
// operation does nothing.
class VoiceReceiver : public std::enable_shared_from_this<VoiceReceiver>,
                      public klshared::IEventHandler,
                      public IVoiceReceiver
{
public:
    using StateObserver = std::function<void(AudioSinkState)>;
    using SupplierCallback = std::function<void(std::weak_ptr<MultimediaPipeline::IDataSupplier>)>;

    // Built, initialised and started. `bufferFactory` makes the playback
    // buffers (empty: the voice unit's, which plays on the output device).
    static std::shared_ptr<VoiceReceiver> Create(AudioSinkFilter::BufferFactory bufferFactory = {});
    ~VoiceReceiver() override;
    VoiceReceiver(const VoiceReceiver&) = delete;
    VoiceReceiver& operator=(const VoiceReceiver&) = delete;

    // The pool's thread count for a machine reporting `processors`: at most
    // 4, at least 1 (also when the count is unknown, 0).
    static unsigned ThreadCountFor(unsigned processors);

    // Events 1000 and 1001 of a partner (not the session's own participant)
    // add or remove its channel; others are ignored. Any thread.
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // A voice command of a session (types 41, 43, 54, 84 to 87): to the
    // channel of its sender (parameter 248), dropped without one.
    void HandleCommand(const std::shared_ptr<klhelper::BCommand>& command);
    void HandleVoiceCommand(const std::shared_ptr<klhelper::BCommand>& command) override
    {
        HandleCommand(command);
    }

    void SetPlaybackEnabled(bool enabled);
    void SetPlaybackState(bool play);
    // Also told the present state at once, when there is one.
    void ConnectStateObserver(StateObserver observer);
    void RegisterPlaybackDataObserver(MultimediaPipeline::IDataSupplier::Observer observer);
    void RequestPlaybackDataSupplier(SupplierCallback callback);

    bool IsEnabled() const { return m_implementation != nullptr; }
    // The last volume and state the sink reported (9 and Idle at first).
    int GetVolume() const { return m_volume; }
    AudioSinkState GetSinkState() const { return m_sinkState; }

private:
    VoiceReceiver();
    void Initialize(AudioSinkFilter::BufferFactory bufferFactory);
    void Start();
    // Runs `work` on the strand, holding the receiver; nothing when disabled.
    void Post(std::function<void(VoiceReceiverImplementation&)> work);
    // Adds a channel for each partner already in a running session.
    void AddPresentPartners();
    void OnVolumeChanged(int volume);
    void OnSinkStateChanged(AudioSinkState state);
    void OnDevicesChanged(const AudioDeviceIdentifier& outputDevice,
                          const AudioDeviceIdentifier& inputDevice);

    std::shared_ptr<VoiceReceiverImplementation> m_implementation;
    // Reports how loud the played voice is (media event 261).
    std::shared_ptr<VoiceReceiverMonitor> m_monitor;
    std::shared_ptr<klhelper::IOStrand> m_strand;
    std::shared_ptr<MultimediaPipeline::ThreadPool> m_pool;
    std::shared_ptr<PipelineFactory> m_pipelineFactory;
    std::shared_ptr<CAudioDriver> m_audioDriver;
    boost::signals2::scoped_connection m_devicesConnection;
    std::atomic<int> m_volume{9};
    std::atomic<AudioSinkState> m_sinkState{AudioSinkState::Idle};
    std::wstring m_logPrefix = L"VoIP: Receiver: ";
    std::wstring m_playbackLogPrefix = L"VoIP: VoiceReceiver: ";
};

}  // namespace klmultimedia
