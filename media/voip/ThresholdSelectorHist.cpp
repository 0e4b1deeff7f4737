#include "media/voip/ThresholdSelectorHist.h"

#include <cmath>

#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{

// At the latest every kEvaluationSamples samples, and kMarkedSamples after a
// sample at which the gate changed state.
constexpr std::uint32_t kEvaluationSamples = 6400;
constexpr std::uint32_t kMarkedSamples = 3200;
constexpr float kDecibelsPerBin = EnergyHistogram::kUpperValue / EnergyHistogram::kBinCount;
// Below the split point, so that the quietest speech still opens the gate.
constexpr float kCandidateOffset = 4.0f;
constexpr float kMinimumSeparation = 8.0f;

}  // namespace

ThresholdSelectorHist::ThresholdSelectorHist()
{
    if (const auto user = klshared::GetUserSettings())
        m_logging = user->GetInt(klshared::UserSettingsKeys::MultiMedia_AudioNoisegateLogging) != 0;
}

float ThresholdSelectorHist::AddSample(float energy, bool mark)
{
    m_histogram.Add(energy);
    ++m_sampleCounter;
    if (mark)
    {
        m_markSeen = true;
        ++m_markedCounter;
    }
    else if (m_markSeen)
    {
        ++m_markedCounter;
    }
    if (m_sampleCounter > kEvaluationSamples || m_markedCounter > kMarkedSamples)
        Evaluate();
    return m_threshold;
}

void ThresholdSelectorHist::Reset()
{
    m_threshold = kInitialThreshold;
    m_smoothedThreshold = kInitialThreshold;
    m_sampleCounter = 0;
    m_markedCounter = 0;
}

ThresholdSelectorHist::Split ThresholdSelectorHist::SplitHistogram(const EnergyHistogram& histogram)
{
    // Single precision throughout, as the threshold's tuning assumed.
    const auto total = static_cast<float>(histogram.GetSampleCount());
    const auto binSum = static_cast<float>(histogram.GetBinSum());
    Split best;
    float bestScore = 0.0f;
    float quietMean = 0.0f;
    float loudMean = 0.0f;
    float below = 0.0f;
    float belowSum = 0.0f;
    for (std::size_t bin = 0; bin < EnergyHistogram::kBinCount; ++bin)
    {
        const auto count = static_cast<float>(histogram.GetCount(bin));
        below += count;
        belowSum += count * static_cast<float>(bin);
        if (below == 0.0f)
            continue;
        if (below == total)
            break;
        const float m0 = belowSum / below;
        const float m1 = (binSum - belowSum) / (total - below);
        const float score = below * (total - below) * (m0 - m1) * (m0 - m1);
        if (score > bestScore)
        {
            bestScore = score;
            best.bestBin = bin;
            quietMean = m0;
            loudMean = m1;
        }
    }
    if (bestScore > 0.0f)
    {
        best.separation = quietMean > 1.0f ? loudMean - quietMean : 0.0f;
        best.spread = std::sqrt(bestScore) * 2.2f / total;
    }
    return best;
}

void ThresholdSelectorHist::Evaluate()
{
    const Split split = SplitHistogram(m_histogram);
    const float candidate = static_cast<float>(split.bestBin) * kDecibelsPerBin - kCandidateOffset;
    if (split.separation > kMinimumSeparation)
    {
        if (candidate < m_threshold)
            m_threshold = (candidate + 2.0f * m_threshold) / 3.0f;
        else
            m_threshold = (candidate + 19.0f * m_threshold) / 20.0f;
        m_smoothedThreshold = m_threshold;
    }
    m_sampleCounter = 0;
    m_histogram.Clear();
    m_markedCounter = 0;
    m_markSeen = false;
}

}  // namespace klmultimedia
