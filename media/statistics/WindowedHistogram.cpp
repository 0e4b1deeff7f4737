#include "media/statistics/WindowedHistogram.h"

#include <type_traits>

namespace klmultimedia
{

template <typename T>
void WindowedHistogram<T>::SetWindowSize(std::int32_t n)
{
    const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
    while (m_window.size() > size)
    {
        m_histogram.Remove(m_window.front());
        m_window.pop_front();
    }
    m_windowSize = n;
}

template <typename T>
void WindowedHistogram<T>::Push(const OptionalValue<T>& sample)
{
    if (m_windowSize <= 0)
    {
        return;  // an unsized window holds nothing
    }
    if (m_window.size() >= static_cast<std::size_t>(m_windowSize))
    {
        m_histogram.Remove(m_window.front());
        m_window.pop_front();
    }
    m_histogram.Add(sample);
    m_window.push_back(sample);
}

template <typename T>
void WindowedHistogram<T>::ReplaceNewest(const OptionalValue<T>& sample)
{
    if (m_window.empty())
    {
        return;
    }
    m_histogram.Remove(m_window.back());
    m_window.back() = sample;
    m_histogram.Add(sample);
}

template <typename T>
void WindowedHistogram<T>::Clear()
{
    m_histogram.Clear();
    m_window.clear();
}

template <typename T>
void WindowedHistogram<T>::OffsetAll(T delta)
{
    if constexpr (std::is_integral_v<T>)
    {
        if (m_histogram.GetBinWidth() == 1 && !m_histogram.HasLowerBound() &&
            !m_histogram.HasUpperBound())
        {
            // One value per bin: move the bins rather than every sample (a
            // jitter buffer shifts its 500 latencies on most gets).
            OffsetBins(delta);
            for (auto& sample : m_window)
            {
                if (sample)
                {
                    sample = *sample + delta;
                }
            }
            return;
        }
    }
    m_histogram.Clear();
    for (auto& sample : m_window)
    {
        if (sample)
        {
            sample = *sample + delta;
        }
        m_histogram.Add(sample);
    }
}

template <typename T>
void WindowedHistogram<T>::OffsetBins(T delta)
{
    const auto bins = m_histogram.GetBins(false, false, std::nullopt);
    const std::int32_t undefined = m_histogram.GetUndefinedCount();
    m_histogram.Clear();
    for (const auto& bin : bins)
    {
        m_histogram.Add(static_cast<T>(bin.GetLowerBound() + delta), bin.count);
    }
    for (std::int32_t i = 0; i < undefined; ++i)
    {
        m_histogram.Add(OptionalValue<T>());
    }
}

template class WindowedHistogram<int>;
template class WindowedHistogram<double>;

}  // namespace klmultimedia
