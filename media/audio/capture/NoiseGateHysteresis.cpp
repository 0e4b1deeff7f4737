/*
 * Decides sample by sample whether the captured signal passes, and fades or silences it in place.
 * ProcessFrame measures the level, has StepState move the gate against the two thresholds, lets
 * the selector renew these in automatic mode, and writes the result of DelayAndGain back. After
 * the last sample it updates the indicators and sends a status change ahead of the frame it
 * concerns. The settings callbacks touch only atomics and leave work on the selector to the next
 * frame through a pending flag. Gate state, counters, gain and delay line carry over from frame to
 * frame.
 */
#include "media/audio/capture/NoiseGateHysteresis.h"

#include <algorithm>
#include <cmath>

#include <boost/signals2/connection.hpp>

#include "core/logging/Logging.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/ThresholdSelectorHist.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{

constexpr std::uint32_t kDelayMilliseconds = 25;
constexpr std::uint32_t kReleaseMilliseconds = 300;
constexpr std::uint32_t kAttackMilliseconds = 50;
constexpr bool kDefaultAutomatic = true;
// Half the gap between the close and the open threshold in automatic mode.
constexpr float kAutomaticHysteresis = 3.5f;
// The indicators map the meter's decibels to the interface's 0 … 1 scale.
constexpr float kIndicatorDecibels = 55.0f;
constexpr float kIndicatorOffset = 0.63f;
constexpr float kMinimumThresholdIndicator = 0.05f;

}  // namespace

NoiseGateHysteresis::NoiseGateHysteresis(std::uint32_t sampleRate)
    : NoiseGateHysteresis(sampleRate, std::make_unique<ThresholdSelectorHist>())
{
}

// The rate is divided before it is multiplied, so only whole kilohertz count: 16000 gives a delay
// line of 400, a release of 4800 and an attack of 800 samples, while 44100 counts as 44 and gives
// 1100, 13200 and 2200.
NoiseGateHysteresis::NoiseGateHysteresis(std::uint32_t sampleRate,
                                         std::unique_ptr<IThresholdSelector> selector)
    : m_levelMeter(sampleRate),
      m_selector(selector ? std::move(selector) : std::make_unique<ThresholdSelectorHist>()),
      m_delayLine((sampleRate / 1000) * kDelayMilliseconds, 0),
      m_releaseLength((sampleRate / 1000) * kReleaseMilliseconds),
      m_attackLength((sampleRate / 1000) * kAttackMilliseconds)
{
}

NoiseGateHysteresis::~NoiseGateHysteresis() = default;

void NoiseGateHysteresis::ConnectSettings()
{
    // Weak pointers keep the handlers from holding the filter or the settings alive; locking them
    // inside a handler keeps both alive for the length of the call.
    const std::weak_ptr<NoiseGateHysteresis> weakSelf = shared_from_this();
    namespace k = klshared::UserSettingsKeys;
    const auto user = klshared::GetUserSettings();
    if (!user)
    {
        ApplyAutomatic(kDefaultAutomatic);
        ApplyManualThreshold(kDefaultManualThreshold);
        return;
    }
    // The handlers are given the previous value: they read the new one.
    const std::weak_ptr<klshared::UserSettings> weakSettings = user;
    m_settingsConnections.emplace_back(user->ConnectBoolChanged(
        k::MultiMedia_AudioAutoNoisegate,
        [weakSelf, weakSettings](const std::wstring&, bool)
        {
            const auto self = weakSelf.lock();
            const auto settings = weakSettings.lock();
            if (self && settings)
                self->ApplyAutomatic(settings->GetBool(k::MultiMedia_AudioAutoNoisegate));
        }));
    m_settingsConnections.emplace_back(user->ConnectIntChanged(
        k::MultiMedia_NoiseGateThresholdV3,
        [weakSelf, weakSettings](const std::wstring&, int)
        {
            const auto self = weakSelf.lock();
            const auto settings = weakSettings.lock();
            if (self && settings)
                self->ApplyManualThreshold(settings->GetInt(k::MultiMedia_NoiseGateThresholdV3));
        }));
    // The values are read after subscribing, so a change made in between is not missed.
    ApplyAutomatic(user->GetBool(k::MultiMedia_AudioAutoNoisegate));
    ApplyManualThreshold(user->GetInt(k::MultiMedia_NoiseGateThresholdV3));
}

void NoiseGateHysteresis::ApplyAutomatic(bool automatic)
{
    // The selector belongs to the pipeline thread: the reset waits there for
    // the next frame, so no field of the selector is shared.
    const bool was = m_automatic.exchange(automatic);
    // The exchange yields the mode before the call, so applying the same mode twice does nothing.
    if (!was && automatic)
        m_selectorResetPending.store(true);
    // Leaving automatic mode puts the user's own threshold back, now and
    // again at the next frame, over what a frame in flight still selects.
    if (was && !automatic)
    {
        StoreManualThresholds();
        m_manualThresholdPending.store(true);
    }
}

void NoiseGateHysteresis::ApplyManualThreshold(int threshold)
{
    m_manualThreshold.store(threshold);
    // This happens in automatic mode too, where the selection at the next sample overwrites the
    // pair.
    StoreManualThresholds();
}

void NoiseGateHysteresis::StoreManualThresholds()
{
    // A setting of 12 closes below 10.8 dB and opens above 17.8 dB.
    const float close = static_cast<float>(m_manualThreshold.load()) * 0.9f;
    m_closeThreshold.store(close);
    m_openThreshold.store(close + 7.0f);
}

void NoiseGateHysteresis::SetOutput(const MultimediaPipeline::PipeInputPortPtr& output)
{
    std::atomic_store(&m_output, output);
}

void NoiseGateHysteresis::Push(const MultimediaPipeline::DataPtr& unit)
{
    // The local copy keeps the port alive during the push even if SetOutput swaps it meanwhile.
    const auto output = std::atomic_load(&m_output);
    if (output)
    {
        output->Push(unit);
        return;
    }
    if (!m_dropLogged.exchange(true))
        klhelper::Log(L"NoiseGateHysteresis: no output set, units are dropped until it is",
                      klhelper::LogLevelWarning);
}

void NoiseGateHysteresis::Process(const MultimediaPipeline::DataPtr& unit)
{
    if (!unit)
        return;
    switch (unit->GetKind())
    {
        case MultimediaPipeline::DataKindMonoPCMFrame:
            ProcessFrame(static_cast<AudioFrameMonoPCMInt16&>(*unit), unit);
            break;
        case MultimediaPipeline::DataKindSenderStatus:
            if (static_cast<const MultimediaPipeline::ControlDataSenderStatus&>(*unit)
                    .GetStatus() == 0)
            {
                m_thresholdIndicator.store(0.0f);
                m_levelIndicator.store(0.0f);
            }
            Push(unit);
            break;
        default:
            break;
    }
}

void NoiseGateHysteresis::ProcessFrame(AudioFrameMonoPCMInt16& frame,
                                       const MultimediaPipeline::DataPtr& unit)
{
    if (m_selectorResetPending.exchange(false))
        m_selector->Reset();
    // If automatic mode is back on by now, the request is used up without effect and the
    // thresholds stay with the selector.
    if (m_manualThresholdPending.exchange(false) && !m_automatic.load())
        StoreManualThresholds();
    const GateState startState = m_state;
    const auto& gain = frame.GetGain();
    // A frame without a gain counts as gain 1, which makes the offset about -0.17 dB.
    m_levelMeter.SetLevel(gain ? *gain : 1.0f);
    const float offset = m_levelMeter.GetLevel();

    std::int16_t* samples = frame.GetSamples();
    float raw = 0.0f;
    for (std::int32_t i = 0; i < frame.GetSampleCount(); ++i)
    {
        // The meter has to read the sample before DelayAndGain's result overwrites it, or the gate
        // would measure its own output.
        raw = m_levelMeter.AddSample(samples[i]);
        const float level = offset + raw;
        StepState(level);
        if (m_automatic.load(std::memory_order_relaxed))
        {
            // A ramp that turns back before completing is no change.
            const bool turnedBack = (startState == StateOpening && m_state == StateClosed) ||
                                    (startState == StateClosing && m_state == StateOpen);
            // The comparison is with the state at the start of the frame, so the flag can stay
            // true for many samples after one transition.
            const bool changed = m_state != startState && !turnedBack;
            const float threshold = m_selector->AddSample(level, changed);
            // A selected threshold of 20 closes below 16.5 and opens above 23.5, from the next
            // sample on.
            m_closeThreshold.store(threshold - kAutomaticHysteresis, std::memory_order_relaxed);
            m_openThreshold.store(threshold + kAutomaticHysteresis, std::memory_order_relaxed);
        }
        samples[i] = DelayAndGain(samples[i]);
    }

    // The offset is taken off because the level indicator uses the raw level without it. An open
    // threshold of 17.8 ends up below zero on this scale and shows as the minimum, 0.05.
    m_thresholdIndicator.store(
        std::max(kMinimumThresholdIndicator,
                 (m_openThreshold.load() - offset) / kIndicatorDecibels - kIndicatorOffset));
    m_levelIndicator.store(frame.GetSampleCount() > 0
                               ? std::max(0.0f, raw / kIndicatorDecibels - kIndicatorOffset)
                               : 0.0f);

    // A frame in which the gate finishes closing or starts to open still passes, so the ramps are
    // heard; only one that starts and ends closed is held back.
    const bool closed = startState == StateClosed && m_state == StateClosed;
    if (closed != m_lastClosed)
    {
        auto status = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
        status->SetStatus(closed ? 0 : 1);
        Push(status);
    }
    m_lastClosed = closed;
    if (!closed)
        Push(unit);

    if (m_state == StateOpen)
        ++m_framesOpen;
    else
        ++m_framesNotOpen;
    if ((m_framesOpen + m_framesNotOpen) % kRatioLogFrames == 0)
    {
        klhelper::Log(klhelper::LogFormat(L"VoIP: Noisegate ratio %1% , %2%") % m_framesNotOpen %
                          m_framesOpen,
                      klhelper::LogLevelVerbose);
        m_framesNotOpen = 0;
        m_framesOpen = 0;
    }
}

// Between the two thresholds, and exactly on either, state and counters stay as they are. At 16
// kHz the gate spends 4801 quiet samples in StateClosing and closes on the next one; quiet samples
// need not be consecutive, since only a level above the open threshold restarts the count.
void NoiseGateHysteresis::StepState(double level)
{
    const float close = m_closeThreshold.load(std::memory_order_relaxed);
    const float open = m_openThreshold.load(std::memory_order_relaxed);
    if (level < close)
    {
        m_openCounter = 0;
        if (m_closeCounter > m_releaseLength)
        {
            m_state = StateClosed;
        }
        else
        {
            ++m_closeCounter;
            m_state = StateClosing;
        }
    }
    else if (level > open)
    {
        m_closeCounter = 0;
        if (m_openCounter > m_attackLength)
        {
            m_state = StateOpen;
        }
        else
        {
            ++m_openCounter;
            m_state = StateOpening;
        }
    }
}

std::int16_t NoiseGateHysteresis::DelayAndGain(std::int16_t sample)
{
    std::int16_t delayed = sample;  // below 1 kHz the line has no room: no delay
    if (!m_delayLine.empty())
    {
        const std::size_t capacity = m_delayLine.size();
        // The line is fed in every state, so the audio from just before an opening is at hand. On
        // entry it holds fewer samples than its capacity, so the write never lands on an unread
        // one.
        m_delayLine[(m_delayOldest + m_delayHeld) % capacity] = sample;
        ++m_delayHeld;
        if (m_delayHeld < capacity)
        {
            delayed = 0;
        }
        else
        {
            delayed = m_delayLine[m_delayOldest];
            m_delayOldest = (m_delayOldest + 1) % capacity;
            --m_delayHeld;
        }
    }
    switch (m_state)
    {
        case StateOpen:
            m_gain = 1.0f;
            return delayed;
        case StateClosed:
            m_gain = 0.0f;
            return 0;
        case StateClosing:
            // The gain moves on from wherever it stands, so a ramp that reverses makes no jump. It
            // also keeps moving while the level lies between the thresholds. The lower bound of 1
            // avoids a division by zero at rates below 1 kHz.
            m_gain =
                std::max(0.0f, m_gain - 1.0f / static_cast<float>(std::max(1u, m_releaseLength)));
            break;
        case StateOpening:
            m_gain =
                std::min(1.0f, m_gain + 1.0f / static_cast<float>(std::max(1u, m_attackLength)));
            break;
    }
    return static_cast<std::int16_t>(static_cast<float>(delayed) * m_gain);
}

}  // namespace klmultimedia
