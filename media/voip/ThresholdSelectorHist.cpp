#include "media/voip/ThresholdSelectorHist.h"

#include <cmath>

#include "core/logging/Logging.h"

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
constexpr double kDebugBinWidth = 0.625;
// Written under the marked reports when the threshold moved.
constexpr const wchar_t* kThresholdMovedLine =
    L"UUU   ^^^   UUU   ^^^   UUU   ^^^   UUU   ^^^   UUU   ^^^   UUU   ^^^   UUU   ^^^   UUU   "
    L"^^^   ";

}  // namespace

ThresholdSelectorHist::ThresholdSelectorHist()
{
    if (const auto user = klshared::GetUserSettings())
        m_logging = user->GetInt(klshared::UserSettingsKeys::MultiMedia_AudioNoisegateLogging) != 0;
    if (m_logging)
    {
        m_debugHistogram.SetLowerBound(0.0);
        m_debugHistogram.SetUpperBound(EnergyHistogram::kUpperValue);
        m_debugHistogram.SetBinWidth(kDebugBinWidth);
        m_debugHistogram.Init();
        m_debugFormat.SetCompactForm(true);
    }
}

float ThresholdSelectorHist::AddSample(float energy, bool mark)
{
    m_histogram.Add(energy);
    if (m_logging)
        m_debugHistogram.Add(static_cast<double>(energy));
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

void ThresholdSelectorHist::LogEnergySamples(const double* marker, const wchar_t* markerText) const
{
    std::wstring text;
    if (marker)
    {
        const std::wstring symbol(markerText);
        text = FormatHistogram(m_debugHistogram, m_debugFormat, marker, &symbol);
    }
    else
    {
        text = FormatHistogram<double>(m_debugHistogram, m_debugFormat, nullptr, nullptr);
    }
    klhelper::Log(L"VoIP: NoiseGate: Energy samples: " + text, klhelper::LogLevelInfo);
}

void ThresholdSelectorHist::Evaluate()
{
    if (m_logging)
        LogEnergySamples(nullptr, nullptr);
    const Split split = SplitHistogram(m_histogram);
    const float candidate = static_cast<float>(split.bestBin) * kDecibelsPerBin - kCandidateOffset;
    if (split.separation > kMinimumSeparation)
    {
        if (candidate < m_threshold)
            m_threshold = (candidate + 2.0f * m_threshold) / 3.0f;
        else
            m_threshold = (candidate + 19.0f * m_threshold) / 20.0f;
    }
    if (m_logging)
    {
        const double marks[] = {candidate, m_threshold, split.separation, split.spread};
        const wchar_t* const symbols[] = {L"*", L"|", L"d", L"v"};
        for (std::size_t i = 0; i < 4; ++i)
            LogEnergySamples(&marks[i], symbols[i]);
        if (split.separation > kMinimumSeparation)
            klhelper::Log(std::wstring(L"VoIP: NoiseGate: Energy samples: ") + kThresholdMovedLine,
                          klhelper::LogLevelInfo);
        m_debugHistogram.Clear();
    }
    m_sampleCounter = 0;
    m_histogram.Clear();
    m_markedCounter = 0;
    m_markSeen = false;
}

}  // namespace klmultimedia
