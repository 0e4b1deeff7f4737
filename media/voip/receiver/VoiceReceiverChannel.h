#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/signals2/signal.hpp>

#include "core/identity/ParticipantIdentifier.h"
#include "media/voip/DataTypeAudioFrame.h"
#include "media/voip/commands/VoIPBCommandReceiver.h"

namespace klhelper
{
class BCommand;
}

namespace MultimediaPipeline
{
class Clock;
}

namespace klmultimedia
{

class PipelineFactory;
class VoiceReceiverChannelPipeline;

// One participant's voice in the receiver: the command reader that turns
// the participant's voice commands into pipeline units and, once an init
// command has arrived, the channel pipeline that decodes them for the
// mixer. A later init command that the running pipeline cannot take gets a
// new pipeline; the initialised signal announces every pipeline that was
// built completely, so that its owner can put it into the mixer (and take
// the previous one out).
//
// Threads: everything runs on the voice receiver's strand, where the reader
// raises its init signal too (the executor given to Create posts there).
// The signals are thread-safe; a slot must not drop the channel.
class VoiceReceiverChannel : public std::enable_shared_from_this<VoiceReceiverChannel>
{
public:
    using InitializedSignal = boost::signals2::signal<void(const klhelper::ParticipantIdentifier&)>;

    // `prefixText` begins every log line of the channel; `executor` runs the
    // reader's stream notices on the receiver's strand.
    static std::shared_ptr<VoiceReceiverChannel> Create(
        const klhelper::ParticipantIdentifier& participant, std::uint32_t sessionID,
        const DataTypeAudioFramePCM& outputFormat, std::shared_ptr<PipelineFactory> factory,
        std::shared_ptr<MultimediaPipeline::Clock> clock, const std::wstring& prefixText,
        VoIPBCommandReceiver::Executor executor = {});
    ~VoiceReceiverChannel();
    VoiceReceiverChannel(const VoiceReceiverChannel&) = delete;
    VoiceReceiverChannel& operator=(const VoiceReceiverChannel&) = delete;

    // The reader's init signal: (init command, version, frame duration in
    // ms). Keeps a pipeline that takes the command, else builds a new one.
    void Initialize(const std::shared_ptr<klhelper::BCommand>& initCommand, VoIP_Version version,
                    std::uint32_t frameDurationMs, const std::wstring& prefixText);
    // Hands a voice command to the reader; its result.
    bool ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command);
    void SetStatusStreamIsUsed(bool used);
    // The reader's version-change notice (the session ID).
    boost::signals2::connection ConnectStatus(const VoIPBCommandReceiver::VersionChangedSlot& slot);
    boost::signals2::connection ConnectInitialized(const InitializedSignal::slot_type& slot);
    void DisconnectInit();

    // Empty before the first init command.
    const std::shared_ptr<VoiceReceiverChannelPipeline>& GetPipeline() const { return m_pipeline; }
    const std::shared_ptr<VoIPBCommandReceiver>& GetCommandReceiver() const { return m_receiver; }
    const klhelper::ParticipantIdentifier& GetParticipant() const { return m_participant; }
    std::uint32_t GetSessionID() const { return m_sessionID; }
    const std::wstring& GetParticipantText() const { return m_participantText; }
    const std::wstring& GetLogPrefix() const { return m_logPrefix; }

private:
    VoiceReceiverChannel(const klhelper::ParticipantIdentifier& participant,
                         std::uint32_t sessionID, const DataTypeAudioFramePCM& outputFormat,
                         std::shared_ptr<PipelineFactory> factory,
                         std::shared_ptr<MultimediaPipeline::Clock> clock,
                         const std::wstring& prefixText, VoIPBCommandReceiver::Executor executor);

    std::uint32_t m_sessionID;
    klhelper::ParticipantIdentifier m_participant;
    std::wstring m_participantText;
    std::wstring m_logPrefix;
    InitializedSignal m_initialized;
    std::shared_ptr<VoIPBCommandReceiver> m_receiver;
    std::shared_ptr<VoiceReceiverChannelPipeline> m_pipeline;
    boost::signals2::connection m_initConnection;
    DataTypeAudioFramePCM m_outputFormat;
    std::shared_ptr<PipelineFactory> m_factory;
    std::shared_ptr<MultimediaPipeline::Clock> m_clock;
};

}  // namespace klmultimedia
