#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace klmultimedia
{

// The levels of the most recent samples (at most kWindowLength) as 200 bins
// over 0 … 125 dB, for the threshold selector's split. Adding to a full
// window first drops the oldest level.
class EnergyHistogram
{
public:
    static constexpr std::size_t kBinCount = 200;
    static constexpr std::size_t kWindowLength = 6400;
    static constexpr float kUpperValue = 125.0f;

    EnergyHistogram();

    // Bin = truncation of 1.6 × energy, limited to 0 … 199.
    static std::size_t BinOf(float energy);

    void Add(float energy);
    void Clear();

    std::uint32_t GetCount(std::size_t bin) const { return m_counts[bin]; }
    std::uint32_t GetSampleCount() const { return m_held; }
    // The sum of the bin numbers of the samples held.
    std::uint64_t GetBinSum() const { return m_binSum; }

private:
    std::vector<std::uint16_t> m_window;  // a ring of bin numbers
    std::size_t m_oldest = 0;
    std::uint32_t m_held = 0;
    std::array<std::uint32_t, kBinCount> m_counts{};
    std::uint64_t m_binSum = 0;
};

}  // namespace klmultimedia
