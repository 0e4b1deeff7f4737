#pragma once

#include <cstdint>
#include <memory>

#include "media/pipeline/stages/FilterOutput.h"
#include "media/pipeline/stages/IFilter.h"
#include "media/pipeline/stages/PCMSampleRing.h"
#include "media/statistics/TickDivider.h"
#include "media/voip/DataTypeAudioFrame.h"

namespace klmultimedia
{
class PipelineFactory;
}

namespace MultimediaPipeline
{

class Clock;

// Re-cuts interleaved 16-bit PCM frames from the input frame size to the
// output frame size through a ring that holds one frame of each. A frame of
// the output format leaves, numbered from 1, while strictly more than one
// such frame is buffered, so one frame's worth always stays behind. Other
// units pass unchanged. Only samples are counted: the incoming format is not
// compared with the input format.
//
// Passes the pacing upstream through its own clock: each downstream tick
// asks for as many input frames as an output frame takes (two upstream
// ticks per tick from 160 to 320, one on every second tick from 320 to 160).
// Process runs on the pipe in front and alone touches the ring; OnClockTick
// runs on the driving clock's thread and alone touches the divider.
class PCMAudioDataReframeFilter : public IFilter,
                                  public std::enable_shared_from_this<PCMAudioDataReframeFilter>
{
public:
    struct PrivateTag
    {
    };

    // The only way to make one: the filter hands out shared references to
    // itself when it is hooked into a pipeline (ConnectClock), so it is owned
    // by a shared pointer from the start. The pointer is the only strong
    // reference (its own counter block, not one allocation with the filter)
    // and the filter's self-reference already points to it. A constructor
    // that throws leaves nothing behind; the exception passes on.
    static std::shared_ptr<PCMAudioDataReframeFilter> Create(
        const klmultimedia::DataTypeAudioFramePCM& outputFormat,
        const klmultimedia::DataTypeAudioFramePCM& inputFormat,
        const klmultimedia::PipelineFactory& factory);

    PCMAudioDataReframeFilter(PrivateTag, const klmultimedia::DataTypeAudioFramePCM& outputFormat,
                              const klmultimedia::DataTypeAudioFramePCM& inputFormat,
                              const klmultimedia::PipelineFactory& factory);
    ~PCMAudioDataReframeFilter() override = default;

    // Once per filter: subscribes to the clock that drives it and ties the
    // divider to the upstream clock.
    void ConnectClock(const std::shared_ptr<Clock>& downstreamClock);
    const std::shared_ptr<Clock>& GetUpstreamClock() const { return m_upstreamClock; }

    void Process(const DataPtr& unit) override;
    void SetOutput(const PipeInputPortPtr& output) override { m_output.Set(output); }
    void Reset() override {}

    void OnClockTick(std::uint32_t tickNumber, bool reset);

private:
    PCMSampleRing m_ring;
    klmultimedia::DataTypeAudioFramePCM m_outputFormat;
    FilterOutput m_output{L"PCMAudioDataReframeFilter"};
    klmultimedia::TickDivider m_divider;
    std::shared_ptr<Clock> m_upstreamClock;
    std::int32_t m_frameCounter = 0;
};

}  // namespace MultimediaPipeline
