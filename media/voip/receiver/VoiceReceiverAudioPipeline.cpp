/*
 * Assembles the shared playback end of voice reception once, in Create, and afterwards forwards
 * calls to the stage concerned: playback control and its observers to the sink, channels to the
 * fusion pipe, data observers to the tap. Create finishes Build before handing the object out, so
 * the forwarding methods use the stages without null checks.
 */
#include "media/voip/receiver/VoiceReceiverAudioPipeline.h"

#include <utility>

#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/stages/DelegatingFilter.h"
#include "media/pipeline/stages/FusionPipe.h"
#include "media/pipeline/stages/IPipe.h"
#include "media/pipeline/threads/Clock.h"
#include "media/voip/filters/TapFilter.h"
#include "media/voip/processors/AudioMixerProcessor.h"
#include "media/voip/receiver/VoiceReceiverChannelPipeline.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{

constexpr int kDefaultPlaybackVolume = 9;

int PlaybackVolumeSetting()
{
    const auto user = klshared::GetUserSettings();
    // The constant applies only when there is no settings object; otherwise the value read is
    // passed on as it is, without a range check here.
    return user ? user->GetInt(klshared::UserSettingsKeys::MultiMedia_PlaybackVolumeV3)
                : kDefaultPlaybackVolume;
}

}  // namespace

DataTypeAudioFramePCM VoiceReceiverAudioPipeline::Format()
{
    // 20 ms at 16000 Hz is 320 samples, or 640 bytes of 16-bit mono per frame.
    return DataTypeAudioFramePCM::Create(AudioFormat(16000, 16, 1), 20);
}

std::shared_ptr<VoiceReceiverAudioPipeline> VoiceReceiverAudioPipeline::Create(
    std::shared_ptr<PipelineFactory> factory, std::shared_ptr<klhelper::IOStrand> strand,
    AudioSinkFilter::BufferFactory bufferFactory)
{
    std::shared_ptr<VoiceReceiverAudioPipeline> pipeline(
        new VoiceReceiverAudioPipeline(std::move(factory)));
    pipeline->Build(strand, std::move(bufferFactory));
    // Needs the sink that Build creates, so it can't move ahead of that call.
    pipeline->m_sink->SetVolume(PlaybackVolumeSetting());
    return pipeline;
}

VoiceReceiverAudioPipeline::VoiceReceiverAudioPipeline(std::shared_ptr<PipelineFactory> factory)
    : m_factory(std::move(factory))
{
}

// Members are destroyed in reverse order of declaration and m_factory is declared after the
// stages, so without these explicit resets it would be released before them.
VoiceReceiverAudioPipeline::~VoiceReceiverAudioPipeline()
{
    // The stages go before the factory whose pool runs them.
    m_fusionPipe.reset();
    m_sinkPipe.reset();
    m_sink.reset();
    m_tapPipe.reset();
    m_tap.reset();
    m_clock.reset();
}

// Wires the stages from the mixer towards the sink; each stage's output is the input port of the
// next pipe, so that pipe must exist first. A null strand is never treated as the stream's strand
// and takes the CreatePipe branch.
void VoiceReceiverAudioPipeline::Build(const std::shared_ptr<klhelper::IOStrand>& strand,
                                       AudioSinkFilter::BufferFactory bufferFactory)
{
    m_clock = m_factory->CreateClock(true);
    m_fusionPipe = m_factory->CreateFusionPipe(true);
    m_fusionPipe->SetLogPrefix(m_logPrefix);
    auto mixer = std::make_shared<MultimediaPipeline::DelegatingFilter>(
        std::make_shared<AudioMixerProcessor>());
    m_fusionPipe->SetFilter(mixer);

    m_tapPipe = m_factory->CreateSynchronousPipe();
    mixer->SetOutput(m_tapPipe->GetInputPort());
    m_tap = std::make_shared<MultimediaPipeline::TapFilter>();
    m_tapPipe->SetFilter(m_tap);

    // The sink's setters run on the strand, and so must its frames.
    m_sink = AudioSinkFilter::Create(m_clock, Format(), strand, std::move(bufferFactory));
    m_sink->SetLogPrefix(m_logPrefix);
    // On the stream's strand the mixer's frames reach the sink at once.
    m_sinkPipe = strand && strand == m_factory->StreamStrand() ? m_factory->CreateSynchronousPipe()
                                                               : m_factory->CreatePipe(strand);
    m_tap->SetOutput(m_sinkPipe->GetInputPort());
    m_sinkPipe->SetFilter(m_sink);
    klhelper::Log(m_pipelineLogPrefix + L"Building pipeline finished", klhelper::LogLevelInfo);
}

void VoiceReceiverAudioPipeline::SetEnabled(bool enabled)
{
    m_sink->SetEnabled(enabled);
}

void VoiceReceiverAudioPipeline::SetPlay(bool play)
{
    m_sink->SetPlay(play);
}

// The output device comes first here, while VoiceReceiverImplementation::SetDevices is called with
// the input device first. Both have the same type, so the compiler won't notice a swap.
void VoiceReceiverAudioPipeline::SetDevices(const AudioDeviceIdentifier& outputDevice,
                                            const AudioDeviceIdentifier& inputDevice)
{
    m_sink->SetDevices(outputDevice, inputDevice);
}

boost::signals2::connection VoiceReceiverAudioPipeline::ConnectStateObserver(
    const AudioSinkFilter::StateSignal::slot_type& slot)
{
    return m_sink->ConnectStateObserver(slot);
}

boost::signals2::connection VoiceReceiverAudioPipeline::ConnectVolumeObserver(
    const AudioSinkFilter::VolumeSignal::slot_type& slot)
{
    return m_sink->ConnectVolumeObserver(slot);
}

void VoiceReceiverAudioPipeline::AttachChannel(VoiceReceiverChannelPipeline& channel)
{
    channel.AddToMixer(*m_fusionPipe);
}

// Must name the same fusion pipe that AttachChannel gave the channel.
void VoiceReceiverAudioPipeline::DetachChannel(VoiceReceiverChannelPipeline& channel)
{
    channel.RemoveFromMixer(*m_fusionPipe);
}

// The result is a plain connection: dropping it leaves the observer connected, so a caller that
// wants to stop early must keep it and disconnect.
boost::signals2::connection VoiceReceiverAudioPipeline::RegisterPlaybackDataObserver(
    const MultimediaPipeline::IDataSupplier::Observer& observer)
{
    klhelper::Log(m_pipelineLogPrefix + L"VoiceReceiverAudioPipeline RegisterPlaybackDataObserver",
                  klhelper::LogLevelInfo);
    return m_tap->Connect(observer);
}

std::weak_ptr<MultimediaPipeline::IDataSupplier>
VoiceReceiverAudioPipeline::GetPlaybackDataSupplier() const
{
    // Handed out as a weak pointer, so a holder doesn't prolong the tap's life and has to lock it
    // before each use.
    return m_tap;
}

}  // namespace klmultimedia
