#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <boost/signals2/signal.hpp>

#include "core/identity/ParticipantIdentifier.h"
#include "media/voip/filters/IDataSupplier.h"
#include "media/voip/playout/AudioSinkFilter.h"

namespace klhelper
{
class BCommand;
class IOStrand;
}  // namespace klhelper

namespace klmultimedia
{

class PipelineFactory;
class VoiceReceiverAudioPipeline;
class VoiceReceiverChannel;
class VoiceReceiverChannelPipeline;

// What the voice receiver does behind its strand: one channel per speaking
// participant and the receive pipeline that mixes and plays them. It turns
// the playout sink's state into the receiver's playback status, and while
// that status is Playing every channel's stream is marked used (so that its
// reader subscribes the partner's voice data), otherwise unused.
//
// Threads: every operation runs on `strand` (the voice receiver's), where
// the sink reports its state too. The observers are called there. Released
// through its shared pointer, it stops playback and terminates first.
class VoiceReceiverImplementation
{
public:
    using PlaybackStatusSignal = boost::signals2::signal<void(AudioSinkState)>;

    static std::shared_ptr<VoiceReceiverImplementation> Create(
        std::shared_ptr<PipelineFactory> factory, std::shared_ptr<klhelper::IOStrand> strand,
        AudioSinkFilter::BufferFactory bufferFactory = {});
    ~VoiceReceiverImplementation();
    VoiceReceiverImplementation(const VoiceReceiverImplementation&) = delete;
    VoiceReceiverImplementation& operator=(const VoiceReceiverImplementation&) = delete;

    void Terminate();
    void SetPlay(bool play);
    void SetEnabled(bool enabled);
    // Applied unless an output device is fixed and this is another one.
    void SetDevices(const AudioDeviceIdentifier& inputDevice,
                    const AudioDeviceIdentifier& outputDevice);
    // A second call for the same participant makes no second channel.
    void AddParticipant(const klhelper::ParticipantIdentifier& participant,
                        std::uint32_t sessionID);
    // The channel leaves the mixer behind its end-of-stream unit.
    void RemoveParticipant(const klhelper::ParticipantIdentifier& participant);
    // To the channel of the sender (parameter 248); dropped without one.
    void ReceivePacket(const std::shared_ptr<klhelper::BCommand>& command);

    // A new observer hears the present status at once unless it is Idle.
    boost::signals2::connection ConnectPlaybackStatusObserver(
        const PlaybackStatusSignal::slot_type& slot);
    boost::signals2::connection RegisterPlaybackDataObserver(
        const MultimediaPipeline::IDataSupplier::Observer& observer);
    boost::signals2::connection ConnectVolumeObserver(
        const AudioSinkFilter::VolumeSignal::slot_type& slot);
    void GetPlaybackDataSupplier(std::weak_ptr<MultimediaPipeline::IDataSupplier>& supplier) const;

    AudioSinkState GetPlaybackStatus() const { return m_playbackStatus; }
    bool HasChannel(const klhelper::ParticipantIdentifier& participant) const;
    const std::shared_ptr<VoiceReceiverAudioPipeline>& GetPipeline() const { return m_pipeline; }

private:
    struct Channel
    {
        std::shared_ptr<VoiceReceiverChannel> channel;
        // The channel pipeline in the mixer now; the channel replaces its
        // pipeline when an init command does not fit, and the old one must
        // leave the mixer, or the mixer would wait for it for ever.
        std::shared_ptr<VoiceReceiverChannelPipeline> inMixer;
        boost::signals2::scoped_connection initialized;
    };

    VoiceReceiverImplementation(std::shared_ptr<PipelineFactory> factory,
                                std::shared_ptr<klhelper::IOStrand> strand,
                                AudioSinkFilter::BufferFactory bufferFactory);
    void OnSinkState(AudioSinkState state);
    void SwitchPlaybackStatus();
    void OnChannelInitialized(const klhelper::ParticipantIdentifier& participant);
    void MarkStreamsUsed(bool used);

    std::weak_ptr<VoiceReceiverImplementation> m_self;
    std::shared_ptr<PipelineFactory> m_factory;
    std::shared_ptr<klhelper::IOStrand> m_strand;
    std::shared_ptr<VoiceReceiverAudioPipeline> m_pipeline;
    std::map<klhelper::ParticipantIdentifier, Channel> m_channels;
    std::wstring m_logPrefix = L"VoIP: Receiver: ";
    PlaybackStatusSignal m_playbackStatusChanged;
    AudioSinkState m_playbackStatus = AudioSinkState::Idle;
    AudioDeviceIdentifier m_fixedOutputDevice;
    boost::signals2::scoped_connection m_sinkStateConnection;
};

}  // namespace klmultimedia
