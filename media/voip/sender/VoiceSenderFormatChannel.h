#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/threads/SignalConnectionDeclarations.h"
#include "media/pipeline/stages/IFilter.h"
#include "media/voip/DataTypeAudioFrame.h"
#include "media/voip/commands/VoIPVersion.h"

namespace klhelper
{
class BCommand;
}

namespace MultimediaPipeline
{
class DistributionPipe;
}

namespace klmultimedia
{

class PipelineFactory;

// The encoder of one voice protocol version for the whole sender, and the
// fan-out of its encoded frames to every session channel of that version
// that is attached. It is in use while at least one session channel is
// attached; the sender feeds its input only then, so a version no session
// needs is not encoded.
//
// Threads: AddOutput and RemoveOutput come from the strands of several
// session channel managers; the set of outputs and the in-use decision are
// taken under a mutex, the in-use signal is raised after it was released
// (on the caller's thread). Frames enter on the sender's distribution
// strand for this channel, one at a time.
class VoiceSenderFormatChannel
{
public:
    using InUseSlot = std::function<void(bool inUse)>;

    // Builds the version's encoding chain for `format`; its output feeds the
    // channel's distribution pipe. A version without a chain gives a channel
    // without input (no frames are ever encoded). Throws
    // klhelper::CException when the factory has no pool.
    static std::shared_ptr<VoiceSenderFormatChannel> Create(
        VoIP_Version version, const DataTypeAudioFramePCM& format,
        const std::shared_ptr<PipelineFactory>& factory);
    ~VoiceSenderFormatChannel();
    VoiceSenderFormatChannel(const VoiceSenderFormatChannel&) = delete;
    VoiceSenderFormatChannel& operator=(const VoiceSenderFormatChannel&) = delete;

    // "<prefix>Format channel <V1|V3>: "; the distribution pipe gets the
    // prefix too.
    void SetLogPrefix(const std::wstring& prefix);

    // The encoding chain's input; empty for a version without one.
    std::shared_ptr<MultimediaPipeline::IFilter> GetInputFilter() const { return m_inputFilter; }
    // One port into the input filter for the channel's life, which the
    // sender's distribution pipe adds and removes as its output.
    const MultimediaPipeline::PipeInputPortPtr& GetInputPort() const { return m_inputPort; }

    // The slot ends with `tracked` or its connection.
    boost::signals2::connection ConnectInUse(const InUseSlot& slot,
                                             const std::weak_ptr<void>& tracked);
    // A session channel's entry port; in use goes true with the first.
    void AddOutput(const MultimediaPipeline::PipeInputPortPtr& output);
    // In use goes false when the last one leaves.
    void RemoveOutput(const MultimediaPipeline::PipeInputPortPtr& output);

    // Type 84 for V3, 41 for V1; empty when the codec could not be made.
    std::shared_ptr<klhelper::BCommand> GetInitCommand() const { return m_initCommand; }
    VoIP_Version GetVersion() const { return m_version; }
    const std::shared_ptr<PipelineFactory>& GetPipelineFactory() const { return m_factory; }
    std::wstring GetLogPrefix() const;

private:
    struct Signals;

    VoiceSenderFormatChannel(VoIP_Version version, std::shared_ptr<PipelineFactory> factory);

    const VoIP_Version m_version;
    const std::shared_ptr<PipelineFactory> m_factory;
    std::shared_ptr<MultimediaPipeline::DistributionPipe> m_distribution;
    std::shared_ptr<MultimediaPipeline::IFilter> m_inputFilter;
    MultimediaPipeline::PipeInputPortPtr m_inputPort;
    std::shared_ptr<klhelper::BCommand> m_initCommand;
    const std::unique_ptr<Signals> m_signals;
    mutable std::mutex m_mutex;  // guards the two below
    std::set<MultimediaPipeline::PipeInputPortPtr> m_outputs;
    std::wstring m_logPrefix;
};

}  // namespace klmultimedia
