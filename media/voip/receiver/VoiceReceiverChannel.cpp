/*
 * Couples one participant's command reader to a decode pipeline that can be replaced. Commands
 * enter through ProcessCommand and go to the reader; its init signal leads back into Initialize,
 * which keeps the running pipeline or builds another and makes it the reader's output. The
 * initialised signal then lets the owner fetch the pipeline for the mixer. The reader stays the
 * same for the channel's whole life.
 */
#include "media/voip/receiver/VoiceReceiverChannel.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/threads/Clock.h"
#include "media/voip/receiver/ParticipantText.h"
#include "media/voip/receiver/VoiceReceiverChannelPipeline.h"

namespace klmultimedia
{

std::shared_ptr<VoiceReceiverChannel> VoiceReceiverChannel::Create(
    const klhelper::ParticipantIdentifier& participant, std::uint32_t sessionID,
    const DataTypeAudioFramePCM& outputFormat, std::shared_ptr<PipelineFactory> factory,
    std::shared_ptr<MultimediaPipeline::Clock> clock, const std::wstring& prefixText,
    VoIPBCommandReceiver::Executor executor)
{
    std::shared_ptr<VoiceReceiverChannel> channel(
        new VoiceReceiverChannel(participant, sessionID, outputFormat, std::move(factory),
                                 std::move(clock), prefixText, std::move(executor)));
    // The channel owns the reader and the reader's signal holds this slot, so a strong pointer
    // here would form a cycle that frees neither. The hookup sits in Create because the
    // constructor has no shared pointer to take a weak one from.
    const std::weak_ptr<VoiceReceiverChannel> weakChannel = channel;
    channel->m_initConnection = channel->m_receiver->ConnectInitCommand(
        [weakChannel, prefixText](const std::shared_ptr<klhelper::BCommand>& initCommand,
                                  VoIP_Version version, std::uint32_t frameDurationMs)
        {
            if (const auto self = weakChannel.lock())
            {
                self->Initialize(initCommand, version, frameDurationMs, prefixText);
            }
        });
    return channel;
}

// m_participantText, m_logPrefix and m_receiver build on one another in the order the class
// declares them; reordering those members in the header would read an unconstructed string.
VoiceReceiverChannel::VoiceReceiverChannel(const klhelper::ParticipantIdentifier& participant,
                                           std::uint32_t sessionID,
                                           const DataTypeAudioFramePCM& outputFormat,
                                           std::shared_ptr<PipelineFactory> factory,
                                           std::shared_ptr<MultimediaPipeline::Clock> clock,
                                           const std::wstring& prefixText,
                                           VoIPBCommandReceiver::Executor executor)
    : m_sessionID(sessionID),
      m_participant(participant),
      m_participantText(ParticipantText(sessionID, participant)),
      m_logPrefix((klhelper::LogFormat(L"%1% VoIP: Receiver: Participant channel %2%: ") %
                   prefixText % m_participantText)
                      .Str()),
      m_receiver(
          VoIPBCommandReceiver::Create(participant, sessionID, m_logPrefix, std::move(executor))),
      m_outputFormat(outputFormat),
      m_factory(std::move(factory)),
      m_clock(std::move(clock))
{
}

VoiceReceiverChannel::~VoiceReceiverChannel()
{
    // GetCommandReceiver hands out shares of the reader, so it can outlive the channel, and a
    // plain signals2 connection does not end itself on destruction.
    m_initConnection.disconnect();
}

void VoiceReceiverChannel::Initialize(const std::shared_ptr<klhelper::BCommand>& initCommand,
                                      VoIP_Version version, std::uint32_t frameDurationMs,
                                      const std::wstring& prefixText)
{
    if (m_pipeline)
    {
        // Returning early raises no initialised signal, so the pipeline stays in the mixer
        // undisturbed. A pipeline that failed to build has no decoder and is never compatible, so
        // the next init command tries again.
        if (initCommand && m_pipeline->IsCompatible(*initCommand, frameDurationMs))
        {
            return;
        }
        // Later init commands still reach the channel: a partner that
        // changes its codec gets a new pipeline each time. Until one is
        // complete the reader has no output: the old decoder must not be
        // fed what the partner encodes now.
        m_receiver->SetOutput(nullptr);
        m_pipeline.reset();
    }
    const std::wstring versionText = VoIPVersionText(version);
    klhelper::Log(klhelper::LogFormat(L"%1%Initialize to version %2%") % m_logPrefix % versionText,
                  klhelper::LogLevelInfo);
    // Built afresh from prefixText instead of extending the old prefix, so repeated init commands
    // do not make it grow.
    m_logPrefix = (klhelper::LogFormat(L"%1%VoIP: Receiver: Participant channel %2% (%3%): ") %
                   prefixText % m_participantText % versionText)
                      .Str();
    m_pipeline = VoiceReceiverChannelPipeline::Create(initCommand, frameDurationMs, m_outputFormat,
                                                      m_clock, m_factory, m_logPrefix);
    if (!m_pipeline->IsBuilt())
    {
        return;
    }
    m_pipeline->SetJitterObserverName(
        (klhelper::LogFormat(L"%1% - %2%") % prefixText % ParticipantIdText(m_participant)).Str());
    m_receiver->SetOutput(m_pipeline->GetInputPort());
    m_receiver->SetLogPrefix(m_logPrefix, m_participantText);
    m_pipeline->SetReliableTransportPredicate(m_receiver->GetReliableTransportPredicate());
    // Name first, prefix second, the reverse of the SetLogPrefix call above; both are wide
    // strings, so the compiler would not notice a swap.
    m_pipeline->SetJitterLogPrefix(m_participantText, m_logPrefix);
    // The slots run inside this call and read the new pipeline through GetPipeline, so m_pipeline
    // must be set and wired by now.
    m_initialized(m_participant);
    klhelper::Log(m_logPrefix + L"Initialized", klhelper::LogLevelInfo);
}

bool VoiceReceiverChannel::ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    return m_receiver->HandleCommand(command);
}

void VoiceReceiverChannel::SetStatusStreamIsUsed(bool used)
{
    klhelper::Log(
        klhelper::LogFormat(L"%1%SetStatusStreamIsUsed %2%") % m_logPrefix % (used ? 1 : 0),
        klhelper::LogLevelVerbose);
    m_receiver->SetStreamUsed(used);
}

boost::signals2::connection VoiceReceiverChannel::ConnectStatus(
    const VoIPBCommandReceiver::VersionChangedSlot& slot)
{
    return m_receiver->ConnectVersionChanged(slot);
}

boost::signals2::connection VoiceReceiverChannel::ConnectInitialized(
    const InitializedSignal::slot_type& slot)
{
    // A slot connected after a pipeline was built is not told of that one, only of later ones.
    return m_initialized.connect(slot);
}

void VoiceReceiverChannel::DisconnectInit()
{
    // Stops new pipelines only: the present one remains the reader's output and goes on taking
    // packets.
    m_initConnection.disconnect();
}

}  // namespace klmultimedia
