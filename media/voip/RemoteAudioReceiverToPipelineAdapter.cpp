#include "media/voip/RemoteAudioReceiverToPipelineAdapter.h"

#include <utility>

#include "core/bytes/ByteArrayTuple.h"
#include "core/text/dates/TimeMicroseconds.h"
#include "media/audio/capture/ControlDataMuteChannel.h"
#include "media/pipeline/RemoteAudioPipeline.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/AudioFrameEncoded.h"

namespace klmultimedia
{

RemoteAudioReceiverToPipelineAdapter::RemoteAudioReceiverToPipelineAdapter(
    std::unique_ptr<RemoteAudioPipeline> pipeline, const AudioDeviceFormat& format)
    : m_input(std::move(pipeline)), m_format(format)
{
}

RemoteAudioReceiverToPipelineAdapter::~RemoteAudioReceiverToPipelineAdapter()
{
    if (m_input)
    {
        auto end = std::make_shared<MultimediaPipeline::ControlDataEndOfStream>();
        end->SetSequenceNumber(static_cast<std::int32_t>(m_lastSequence));
        m_input->Push(end);
        m_input.reset();
    }
}

void RemoteAudioReceiverToPipelineAdapter::Play(bool play)
{
    if (!play && m_input)
    {
        m_input->Push(
            std::make_shared<ControlDataMuteChannel>(static_cast<std::int32_t>(m_lastSequence)));
    }
}

void RemoteAudioReceiverToPipelineAdapter::AddData(const klhelper::ByteArrayTuple& bytes,
                                                   std::uint32_t sequence)
{
    auto frame = std::make_shared<AudioFrameEncoded>();
    frame->SetPayload(bytes);
    frame->SetSequenceNumber(static_cast<std::int32_t>(sequence));
    frame->SetTimeStamp(klhelper::GetTimeMicroseconds());
    if (m_input)
    {
        m_input->Push(frame);
    }
    m_lastSequence = sequence;
}

bool RemoteAudioReceiverToPipelineAdapter::NeedsNewPlayer(
    const AudioDeviceFormat& format, const std::shared_ptr<klhelper::BCommand>& initCommand)
{
    return !(format == m_format && m_input && initCommand &&
             m_input->IsCodecCompatible(*initCommand));
}

}  // namespace klmultimedia
