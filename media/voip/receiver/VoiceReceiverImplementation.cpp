/*
 * Routes voice commands to one channel per participant and keeps the mixer's inputs in step with
 * the channels' pipelines. When a channel has built a pipeline, its signal reaches
 * OnChannelInitialized, which swaps that pipeline into the mixer. In the other direction the
 * playout sink reports to OnSinkState, which updates the playback status, tells the observers and
 * marks the channels' streams used or unused. The channel map and the status have no lock, so the
 * calls must stay on the strand.
 */
#include "media/voip/receiver/VoiceReceiverImplementation.h"

#include <utility>

#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/voip/receiver/ParticipantText.h"
#include "media/voip/receiver/VoiceReceiverAudioPipeline.h"
#include "media/voip/receiver/VoiceReceiverChannel.h"
#include "media/voip/receiver/VoiceReceiverChannelPipeline.h"

namespace klmultimedia
{

std::shared_ptr<VoiceReceiverImplementation> VoiceReceiverImplementation::Create(
    std::shared_ptr<PipelineFactory> factory, std::shared_ptr<klhelper::IOStrand> strand,
    AudioSinkFilter::BufferFactory bufferFactory)
{
    // Stopped and terminated before it goes, whoever drops it last.
    std::shared_ptr<VoiceReceiverImplementation> implementation(
        new VoiceReceiverImplementation(std::move(factory), std::move(strand),
                                        std::move(bufferFactory)),
        [](VoiceReceiverImplementation* doomed)
        {
            // Playback is stopped while the object is still whole. The last shared pointer is
            // already gone here, so weakSelf no longer locks and a sink state caused by this stop
            // does not reach OnSinkState or the observers.
            doomed->SetPlay(false);
            doomed->Terminate();
            delete doomed;
        });
    // AddParticipant takes its weak pointer from here; the constructor could not set it, as no
    // shared pointer existed yet.
    implementation->m_self = implementation;
    const std::weak_ptr<VoiceReceiverImplementation> weakSelf = implementation;
    // The pipeline that holds this slot belongs to the implementation, hence the weak capture.
    // track_foreign also keeps the object alive while the slot runs and drops the slot once it has
    // expired.
    implementation->m_sinkStateConnection = implementation->m_pipeline->ConnectStateObserver(
        AudioSinkFilter::StateSignal::slot_type(
            [weakSelf](AudioSinkState state)
            {
                if (const auto self = weakSelf.lock())
                {
                    self->OnSinkState(state);
                }
            })
            .track_foreign(weakSelf));
    return implementation;
}

// The pipeline is created from the members m_factory and m_strand because the parameters have been
// moved from by then; both must stay declared before m_pipeline.
VoiceReceiverImplementation::VoiceReceiverImplementation(
    std::shared_ptr<PipelineFactory> factory, std::shared_ptr<klhelper::IOStrand> strand,
    AudioSinkFilter::BufferFactory bufferFactory)
    : m_factory(std::move(factory)),
      m_strand(std::move(strand)),
      m_pipeline(VoiceReceiverAudioPipeline::Create(m_factory, m_strand, std::move(bufferFactory))),
      m_fixedOutputDevice(std::string())
{
}

VoiceReceiverImplementation::~VoiceReceiverImplementation()
{
    m_sinkStateConnection.disconnect();
    for (auto& [participant, entry] : m_channels)
    {
        entry.initialized.disconnect();
        entry.channel->DisconnectInit();
    }
    m_channels.clear();
}

void VoiceReceiverImplementation::Terminate()
{
    klhelper::Log(m_logPrefix + L"Terminate", klhelper::LogLevelInfo);
}

void VoiceReceiverImplementation::SetPlay(bool play)
{
    // Leaves m_playbackStatus alone: the status follows what the sink reports, not what was asked
    // for.
    m_pipeline->SetPlay(play);
}

void VoiceReceiverImplementation::SetEnabled(bool enabled)
{
    m_pipeline->SetEnabled(enabled);
}

void VoiceReceiverImplementation::SetDevices(const AudioDeviceIdentifier& inputDevice,
                                             const AudioDeviceIdentifier& outputDevice)
{
    // A refused output device discards the input device of the same call too. Note that the
    // pipeline takes the output device first.
    if (m_fixedOutputDevice.Text().empty() || m_fixedOutputDevice == outputDevice)
    {
        m_pipeline->SetDevices(outputDevice, inputDevice);
    }
}

void VoiceReceiverImplementation::AddParticipant(const klhelper::ParticipantIdentifier& participant,
                                                 std::uint32_t sessionID)
{
    auto found = m_channels.find(participant);
    // A repeated call keeps the existing channel along with its first session ID; the new
    // sessionID is ignored.
    if (found == m_channels.end())
    {
        // The executor captures its own share of the strand and not `this`, so it does not depend
        // on the implementation's lifetime.
        const std::shared_ptr<klhelper::IOStrand> strand = m_strand;
        auto channel = VoiceReceiverChannel::Create(
            participant, sessionID, VoiceReceiverAudioPipeline::Format(), m_factory,
            m_pipeline->GetClock(), (klhelper::LogFormat(L"Session %1%") % sessionID).Str(),
            [strand](std::function<void()> work)
            {
                if (strand)
                {
                    strand->Post(std::move(work));
                }
                else
                {
                    work();
                }
            });
        klhelper::Log(klhelper::LogFormat(L"%1%Channel created for participant %2% called %3%") %
                          m_logPrefix % ParticipantIdText(participant) %
                          ParticipantText(sessionID, participant),
                      klhelper::LogLevelInfo);
        found = m_channels.emplace(participant, Channel{}).first;
        found->second.channel = channel;
        const std::weak_ptr<VoiceReceiverImplementation> weakSelf = m_self;
        found->second.initialized = channel->ConnectInitialized(
            VoiceReceiverChannel::InitializedSignal::slot_type(
                [weakSelf](const klhelper::ParticipantIdentifier& initialized)
                {
                    if (const auto self = weakSelf.lock())
                    {
                        self->OnChannelInitialized(initialized);
                    }
                })
                .track_foreign(weakSelf));
    }
    // SwitchPlaybackStatus reaches only the channels present at the change, so one added during
    // playback must be marked here or its stream would stay unused until the next change to
    // Playing.
    if (m_playbackStatus == AudioSinkState::Playing)
    {
        found->second.channel->SetStatusStreamIsUsed(true);
    }
}

void VoiceReceiverImplementation::RemoveParticipant(
    const klhelper::ParticipantIdentifier& participant)
{
    const auto found = m_channels.find(participant);
    if (found == m_channels.end())
    {
        return;
    }
    // Moved out before the erase so that the channel and its mixed pipeline live until the end of
    // this function, after the detach.
    Channel entry = std::move(found->second);
    m_channels.erase(found);
    // Both signals are cut first, so no init command can put a pipeline back into the mixer during
    // the removal.
    entry.initialized.disconnect();
    entry.channel->DisconnectInit();
    // inMixer and not the channel's own pipeline: after a failed rebuild the channel holds an
    // incomplete one while the mixer still has its predecessor.
    if (m_pipeline && entry.inMixer)
    {
        m_pipeline->DetachChannel(*entry.inMixer);
    }
}

void VoiceReceiverImplementation::ReceivePacket(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command)
    {
        return;
    }
    // The participant has to be added before its init command arrives. An init command dropped
    // here leaves a later channel without a pipeline until another one comes.
    const auto found = m_channels.find(command->GetParticipantIdentifier());
    if (found != m_channels.end())
    {
        found->second.channel->ProcessCommand(command);
    }
}

void VoiceReceiverImplementation::OnChannelInitialized(
    const klhelper::ParticipantIdentifier& participant)
{
    const auto found = m_channels.find(participant);
    if (found == m_channels.end())
    {
        return;
    }
    Channel& entry = found->second;
    const auto& pipeline = entry.channel->GetPipeline();
    // The same pipeline must not be attached twice, as that would take a second mixer input for
    // it.
    if (!pipeline || pipeline == entry.inMixer)
    {
        return;
    }
    // The channel gave up its share of the old pipeline in Initialize; inMixer has kept it alive
    // so that it can still be detached here.
    if (entry.inMixer)
    {
        m_pipeline->DetachChannel(*entry.inMixer);
    }
    m_pipeline->AttachChannel(*pipeline);
    entry.inMixer = pipeline;
}

boost::signals2::connection VoiceReceiverImplementation::ConnectPlaybackStatusObserver(
    const PlaybackStatusSignal::slot_type& slot)
{
    auto connection = m_playbackStatusChanged.connect(slot);
    // The observer is called before it receives its connection, so it cannot yet disconnect
    // through it during this first call.
    if (m_playbackStatus != AudioSinkState::Idle)
    {
        // Only the new observer: the others know the status already.
        slot(m_playbackStatus);
    }
    return connection;
}

boost::signals2::connection VoiceReceiverImplementation::RegisterPlaybackDataObserver(
    const MultimediaPipeline::IDataSupplier::Observer& observer)
{
    return m_pipeline->RegisterPlaybackDataObserver(observer);
}

boost::signals2::connection VoiceReceiverImplementation::ConnectVolumeObserver(
    const AudioSinkFilter::VolumeSignal::slot_type& slot)
{
    return m_pipeline->ConnectVolumeObserver(slot);
}

void VoiceReceiverImplementation::GetPlaybackDataSupplier(
    std::weak_ptr<MultimediaPipeline::IDataSupplier>& supplier) const
{
    supplier = m_pipeline ? m_pipeline->GetPlaybackDataSupplier()
                          : std::weak_ptr<MultimediaPipeline::IDataSupplier>();
    // The caller ends up with either a live supplier or an empty pointer; a missing pipeline takes
    // the same path as an expired supplier.
    if (supplier.expired())
    {
        klhelper::Log(m_logPrefix + L" try to get PlaybackDataSupplier with invalid slot",
                      klhelper::LogLevelInfo);
        supplier.reset();
    }
}

bool VoiceReceiverImplementation::HasChannel(
    const klhelper::ParticipantIdentifier& participant) const
{
    return m_channels.count(participant) != 0;
}

void VoiceReceiverImplementation::OnSinkState(AudioSinkState state)
{
    switch (state)
    {
        case AudioSinkState::Error:
        {
            // Observers hear of an error once, but the streams are marked unused on every report.
            // From Playing, SwitchPlaybackStatus marks them and the call below repeats it; on a
            // second Error only the call below runs.
            const bool changed = m_playbackStatus != state;
            m_playbackStatus = state;
            if (changed)
            {
                SwitchPlaybackStatus();
            }
            MarkStreamsUsed(false);
            break;
        }
        case AudioSinkState::Stopped:
        case AudioSinkState::Playing:
            if (m_playbackStatus != state)
            {
                m_playbackStatus = state;
                SwitchPlaybackStatus();
            }
            break;
        // Idle is ignored, so once another state has been reported the status never returns to its
        // initial value.
        case AudioSinkState::Idle:
            break;
    }
}

void VoiceReceiverImplementation::SwitchPlaybackStatus()
{
    // Reads the status, so callers must store the new one first. Stopped and Error both count as
    // not playing.
    const bool playing = m_playbackStatus == AudioSinkState::Playing;
    klhelper::Log(klhelper::LogFormat(L"%1%Switch actual playback status to %2%") % m_logPrefix %
                      (playing ? 1 : 0),
                  klhelper::LogLevelInfo);
    m_playbackStatusChanged(m_playbackStatus);
    MarkStreamsUsed(playing);
}

void VoiceReceiverImplementation::MarkStreamsUsed(bool used)
{
    // Nothing called from this loop may remove a participant, since erasing the current entry
    // would invalidate the iteration.
    for (auto& [participant, entry] : m_channels)
    {
        entry.channel->SetStatusStreamIsUsed(used);
    }
}

}  // namespace klmultimedia
