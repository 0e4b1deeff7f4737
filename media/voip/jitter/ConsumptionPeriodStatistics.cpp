/*
 * Feeds each get's time to two stop watches, one with a period of a single get and one averaging
 * over 10. Start must come first, as it sets up both.
 */
#include "media/voip/jitter/ConsumptionPeriodStatistics.h"

namespace klmultimedia
{

namespace
{

constexpr double kMicrosecondsPerMillisecond = 1000.0;

void StartMeter(PeriodicStopWatch& meter, std::uint32_t period, std::uint32_t gets, bool averaged)
{
    meter.Start(period, gets);
    meter.SetAveraged(averaged);
    // Readings come in microseconds; the scale makes a histogram bin one millisecond wide.
    meter.SetScale(kMicrosecondsPerMillisecond);
    meter.SetBinWidth(1.0);
    meter.Init();
}

}  // namespace

void ConsumptionPeriodStatistics::Start(std::uint32_t gets)
{
    StartMeter(m_single, 1, gets, false);
    StartMeter(m_averaged, 10, gets, true);
}

void ConsumptionPeriodStatistics::Update(std::int64_t timeUs)
{
    const auto reading = static_cast<std::uint64_t>(timeUs);
    m_single.Update(reading);
    m_averaged.Update(reading);
}

void ConsumptionPeriodStatistics::Reset()
{
    m_single.Reset();
    m_averaged.Reset();
}

}  // namespace klmultimedia
