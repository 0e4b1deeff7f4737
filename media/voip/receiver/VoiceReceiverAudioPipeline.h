#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <boost/signals2/connection.hpp>

#include "media/voip/DataTypeAudioFrame.h"
#include "media/voip/filters/IDataSupplier.h"
#include "media/voip/playout/AudioSinkFilter.h"

namespace klhelper
{
class IOStrand;
}

namespace MultimediaPipeline
{
class Clock;
class FusionPipe;
class IPipe;
class TapFilter;
}  // namespace MultimediaPipeline

namespace klmultimedia
{

class PipelineFactory;
class VoiceReceiverChannelPipeline;

// The common half of meeting voice reception: the partners' channel
// pipelines feed the mixer's fusion pipe, the mixed frames pass a tap (for
// the observers of what is played) and reach the playout sink, whose
// playback buffer hands them to the output device; the device paces the
// clock from which every channel takes its frames.
//
//   channels -> fusion pipe (mixer) -> pipe (tap) -> pipe (sink) -> device
//
// Threads: the sink runs on `strand` (the voice receiver's), which also
// runs every operation here; the other stages run on the factory's pool.
// Observers of the sink are called on the strand, tap observers on the
// tap's pipe thread.
class VoiceReceiverAudioPipeline
{
public:
    // The receive pipeline's frames: 16000 Hz, 16 bits, mono, 20 ms.
    static DataTypeAudioFramePCM Format();

    // Builds the pipeline and gives the sink the volume of the user
    // settings. `bufferFactory` as for the sink (empty: the voice unit's).
    static std::shared_ptr<VoiceReceiverAudioPipeline> Create(
        std::shared_ptr<PipelineFactory> factory, std::shared_ptr<klhelper::IOStrand> strand,
        AudioSinkFilter::BufferFactory bufferFactory = {});
    ~VoiceReceiverAudioPipeline();
    VoiceReceiverAudioPipeline(const VoiceReceiverAudioPipeline&) = delete;
    VoiceReceiverAudioPipeline& operator=(const VoiceReceiverAudioPipeline&) = delete;

    void SetEnabled(bool enabled);
    void SetPlay(bool play);
    void SetDevices(const AudioDeviceIdentifier& outputDevice,
                    const AudioDeviceIdentifier& inputDevice);
    boost::signals2::connection ConnectStateObserver(
        const AudioSinkFilter::StateSignal::slot_type& slot);
    boost::signals2::connection ConnectVolumeObserver(
        const AudioSinkFilter::VolumeSignal::slot_type& slot);

    // `level`, when given, gets the level of each frame the channel mixes.
    void AttachChannel(VoiceReceiverChannelPipeline& channel);
    // Ends the channel's mixer input behind its end-of-stream unit.
    void DetachChannel(VoiceReceiverChannelPipeline& channel);

    // Every mixed frame, a copy of it, before the sink.
    boost::signals2::connection RegisterPlaybackDataObserver(
        const MultimediaPipeline::IDataSupplier::Observer& observer);
    const std::shared_ptr<MultimediaPipeline::Clock>& GetClock() const { return m_clock; }
    std::weak_ptr<MultimediaPipeline::IDataSupplier> GetPlaybackDataSupplier() const;

private:
    explicit VoiceReceiverAudioPipeline(std::shared_ptr<PipelineFactory> factory);
    void Build(const std::shared_ptr<klhelper::IOStrand>& strand,
               AudioSinkFilter::BufferFactory bufferFactory);

    std::shared_ptr<MultimediaPipeline::Clock> m_clock;
    std::shared_ptr<MultimediaPipeline::FusionPipe> m_fusionPipe;
    std::shared_ptr<AudioSinkFilter> m_sink;
    std::shared_ptr<MultimediaPipeline::TapFilter> m_tap;
    std::shared_ptr<MultimediaPipeline::IPipe> m_tapPipe;
    std::shared_ptr<MultimediaPipeline::IPipe> m_sinkPipe;
    std::shared_ptr<PipelineFactory> m_factory;
    std::wstring m_logPrefix = L"VoIP: Receiver: ";
    std::wstring m_pipelineLogPrefix = L"VoIP: Receiver: VoiceReceiverAudioPipeline: ";
};

}  // namespace klmultimedia
