#include "media/statistics/WindowedHistogram.h"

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

template class WindowedHistogram<int>;
template class WindowedHistogram<double>;

}  // namespace klmultimedia
