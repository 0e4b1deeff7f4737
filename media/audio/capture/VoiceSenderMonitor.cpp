/*
 * Samples a voice level source on a recurring timer and posts the readings as two callback events.
 * Start creates the timer, Tick copies the source pointer under the mutex and then reads and posts
 * without it, and Stop takes the timer out and ends it. Timer and monitor hold each other while
 * running, so letting go of the monitor does not end the ticks; Stop does.
 */
#include "media/audio/capture/VoiceSenderMonitor.h"

#include "core/threads/RecurringTimer.h"
#include "media/audio/capture/NoiseGateHysteresis.h"

namespace klmultimedia
{

NoiseGateLevelSource::NoiseGateLevelSource(std::shared_ptr<NoiseGateHysteresis> gate)
    : m_gate(std::move(gate))
{
}

float NoiseGateLevelSource::GetNoiseGateThreshold() const
{
    return m_gate ? m_gate->GetThresholdIndicator() : 0.0f;
}

float NoiseGateLevelSource::GetNoiseGateLevel() const
{
    return m_gate ? m_gate->GetLevelIndicator() : 0.0f;
}

std::shared_ptr<VoiceSenderMonitor> VoiceSenderMonitor::Create(
    std::shared_ptr<IMediaCallbackPoster> manager)
{
    return std::shared_ptr<VoiceSenderMonitor>(new VoiceSenderMonitor(std::move(manager)));
}

VoiceSenderMonitor::VoiceSenderMonitor(std::shared_ptr<IMediaCallbackPoster> manager)
    : m_manager(std::move(manager))
{
}

VoiceSenderMonitor::~VoiceSenderMonitor() = default;

void VoiceSenderMonitor::SetSource(std::shared_ptr<IVoiceSenderLevelSource> source)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_source = std::move(source);
}

void VoiceSenderMonitor::Start()
{
    // Taken first, so that a monitor without owner throws before any timer exists.
    auto self = shared_from_this();
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A second Start keeps the running timer and its rhythm.
    if (m_timer)
        return;
    // The timer keeps the monitor alive until it is stopped.
    m_timer =
        klhelper::RecurringTimer::Create([self = std::move(self)] { self->Tick(); },
                                         boost::posix_time::milliseconds(kInterval.count()), false);
    // Still under the lock, so a concurrent Stop cannot take out a timer that has not been started
    // yet.
    m_timer->Start();
}

void VoiceSenderMonitor::Stop()
{
    std::shared_ptr<klhelper::RecurringTimer> timer;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The swap hands the timer to one caller only: a second Stop finds null and returns, and
        // IsRunning turns false before the timer has fully stopped.
        timer.swap(m_timer);
    }
    // Outside the lock: Stop waits for a running Tick, which takes it.
    if (timer)
        timer->Stop();
}

bool VoiceSenderMonitor::IsRunning() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_timer != nullptr;
}

void VoiceSenderMonitor::Tick()
{
    std::shared_ptr<IVoiceSenderLevelSource> source;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The copy keeps the source alive for this tick; a source set meanwhile counts from the
        // next one.
        source = m_source;
    }
    if (!source || !m_manager)
        return;
    CallbackDescriptor threshold;
    threshold.kind = CallbackDescriptor::KindNoiseGateThreshold;
    CallbackDescriptor level;
    level.kind = CallbackDescriptor::KindInputLevel;
    // Without a gate both events still go out with their initial value, so a listener does not
    // stay on the last reading.
    if (source->HasNoiseGate())
    {
        threshold.floatValue = source->GetNoiseGateThreshold();
        level.floatValue = source->GetNoiseGateLevel();
    }
    m_manager->PostCallback(threshold);
    m_manager->PostCallback(level);
}

}  // namespace klmultimedia
