#pragma once

#include <cstdint>
#include <deque>

#include "media/statistics/Histogram.h"

namespace klmultimedia
{

// A histogram over only the last N samples: a sample that pushes the window
// past N takes the oldest one out of the histogram. Size it (SetWindowSize,
// N > 0) before the first Push. Not synchronised, like the histogram.
template <typename T>
class WindowedHistogram
{
public:
    // Drops the oldest samples beyond n.
    void SetWindowSize(std::int32_t n);
    std::int32_t GetWindowSize() const { return m_windowSize; }
    void Push(const OptionalValue<T>& sample);
    // Replaces the newest sample; nothing when the window is empty.
    void ReplaceNewest(const OptionalValue<T>& sample);
    // Empties the window and the histogram.
    void Clear();
    // Every defined sample moves by `delta` (the samples are ages that all
    // grew or shrank at once).
    void OffsetAll(T delta);

    Histogram<T>& GetHistogram() { return m_histogram; }
    const Histogram<T>& GetHistogram() const { return m_histogram; }
    const std::deque<OptionalValue<T>>& GetWindow() const { return m_window; }

private:
    void OffsetBins(T delta);

    Histogram<T> m_histogram;
    std::int32_t m_windowSize = 0;
    std::deque<OptionalValue<T>> m_window;  // oldest first
};

extern template class WindowedHistogram<int>;
extern template class WindowedHistogram<double>;

}  // namespace klmultimedia
