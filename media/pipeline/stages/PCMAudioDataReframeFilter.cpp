#include "media/pipeline/stages/PCMAudioDataReframeFilter.h"

#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"

namespace MultimediaPipeline
{

namespace
{

std::uint32_t FrameSamples(const klmultimedia::DataTypeAudioFramePCM& format)
{
    return format.GetSamplesPerFrame() * format.GetChannels();
}

}  // namespace

std::shared_ptr<PCMAudioDataReframeFilter> PCMAudioDataReframeFilter::Create(
    const klmultimedia::DataTypeAudioFramePCM& outputFormat,
    const klmultimedia::DataTypeAudioFramePCM& inputFormat,
    const klmultimedia::PipelineFactory& factory)
{
    // Not make_shared: the filter's storage goes when the last strong
    // reference does, whatever weak references to it remain.
    return std::shared_ptr<PCMAudioDataReframeFilter>(
        new PCMAudioDataReframeFilter(PrivateTag{}, outputFormat, inputFormat, factory));
}

PCMAudioDataReframeFilter::PCMAudioDataReframeFilter(
    PrivateTag, const klmultimedia::DataTypeAudioFramePCM& outputFormat,
    const klmultimedia::DataTypeAudioFramePCM& inputFormat,
    const klmultimedia::PipelineFactory& factory)
    : m_ring(FrameSamples(outputFormat) + FrameSamples(inputFormat)),
      m_outputFormat(outputFormat),
      m_upstreamClock(factory.CreateClock())
{
    m_divider.SetPeriod(inputFormat.GetSamplesPerFrame(),
                        static_cast<std::int32_t>(outputFormat.GetSamplesPerFrame()));
}

void PCMAudioDataReframeFilter::ConnectClock(const std::shared_ptr<Clock>& downstreamClock)
{
    downstreamClock->Connect(
        Clock::Slot([this](std::uint32_t tick, bool reset) { OnClockTick(tick, reset); })
            .track_foreign(weak_from_this()));
    Clock* upstream = m_upstreamClock.get();
    m_divider.Connect(
        klmultimedia::TickDivider::Signal::slot_type([upstream] { upstream->Tick(1); })
            .track_foreign(std::weak_ptr<Clock>(m_upstreamClock)));
}

void PCMAudioDataReframeFilter::OnClockTick(std::uint32_t, bool reset)
{
    if (reset)
    {
        // The divider's remainder carries over a reset.
        m_upstreamClock->Reset();
        return;
    }
    m_divider.Step();
}

void PCMAudioDataReframeFilter::Process(const DataPtr& unit)
{
    if (unit->GetKind() != DataKindPCMFrame)
    {
        m_output.Push(unit);
        return;
    }
    const auto& frame = static_cast<const klmultimedia::AudioFramePCMInt16&>(*unit);
    m_ring.Write(frame.GetSamples(), static_cast<std::uint32_t>(frame.GetSampleCount()));
    const std::uint32_t outputSamples = FrameSamples(m_outputFormat);
    if (outputSamples == 0)
    {
        return;  // a format without samples would never drain the ring
    }
    while (m_ring.Buffered() > outputSamples)
    {
        auto output = std::make_shared<klmultimedia::AudioFramePCMInt16>(m_outputFormat);
        output->SetSequenceNumber(++m_frameCounter);
        output->SetTimeStamp(unit->GetTimeStamp());
        m_ring.Read(output->GetSamples(), outputSamples);
        m_output.Push(output);
    }
}

}  // namespace MultimediaPipeline
