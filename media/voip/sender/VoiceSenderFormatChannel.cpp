#include "media/voip/sender/VoiceSenderFormatChannel.h"

#include <boost/signals2/signal.hpp>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "media/audio/capture/IVoiceSenderEncodingPipeline.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/stages/DistributionPipe.h"

namespace klmultimedia
{

struct VoiceSenderFormatChannel::Signals
{
    boost::signals2::signal<void(bool)> inUse;
};

std::shared_ptr<VoiceSenderFormatChannel> VoiceSenderFormatChannel::Create(
    VoIP_Version version, const DataTypeAudioFramePCM& format,
    const std::shared_ptr<PipelineFactory>& factory)
{
    std::shared_ptr<VoiceSenderFormatChannel> channel(
        new VoiceSenderFormatChannel(version, factory));
    channel->m_distribution = factory->CreateDistributionPipe(factory->StreamStrand());
    std::shared_ptr<MultimediaPipeline::IFilter> outputFilter;
    channel->m_inputFilter = IVoiceSenderEncodingPipeline::Create(
        static_cast<std::int32_t>(version), format, outputFilter, factory, channel->m_initCommand);
    if (outputFilter)
    {
        outputFilter->SetOutput(channel->m_distribution->GetInputPort());
    }
    if (const auto input = channel->m_inputFilter)
    {
        channel->m_inputPort = std::make_shared<MultimediaPipeline::PipeInputPort>(
            [input](const MultimediaPipeline::DataPtr& unit) { input->Process(unit); });
    }
    channel->SetLogPrefix(L"");
    return channel;
}

VoiceSenderFormatChannel::VoiceSenderFormatChannel(VoIP_Version version,
                                                   std::shared_ptr<PipelineFactory> factory)
    : m_version(version), m_factory(std::move(factory)), m_signals(std::make_unique<Signals>())
{
}

VoiceSenderFormatChannel::~VoiceSenderFormatChannel() = default;

void VoiceSenderFormatChannel::SetLogPrefix(const std::wstring& prefix)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_logPrefix =
            (klhelper::LogFormat(L"%1%Format channel %2%: ") % prefix % VoIPVersionText(m_version))
                .Str();
    }
    m_distribution->SetLogPrefix(prefix);
}

std::wstring VoiceSenderFormatChannel::GetLogPrefix() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_logPrefix;
}

boost::signals2::connection VoiceSenderFormatChannel::ConnectInUse(
    const InUseSlot& slot, const std::weak_ptr<void>& tracked)
{
    using Signal = boost::signals2::signal<void(bool)>;
    return m_signals->inUse.connect(Signal::slot_type(slot).track_foreign(tracked));
}

void VoiceSenderFormatChannel::AddOutput(const MultimediaPipeline::PipeInputPortPtr& output)
{
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        first = m_outputs.empty();
        if (!m_outputs.insert(output).second)
        {
            return;
        }
    }
    if (first)
    {
        m_signals->inUse(true);
    }
    m_distribution->AddOutput(output);
}

void VoiceSenderFormatChannel::RemoveOutput(const MultimediaPipeline::PipeInputPortPtr& output)
{
    bool last = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_outputs.erase(output) == 0)
        {
            return;
        }
        last = m_outputs.empty();
    }
    if (last)
    {
        m_signals->inUse(false);
    }
    m_distribution->RemoveOutput(output);
}

}  // namespace klmultimedia
