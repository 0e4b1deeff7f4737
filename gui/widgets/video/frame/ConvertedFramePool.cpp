#include "gui/widgets/video/frame/ConvertedFramePool.h"

#include <atomic>

namespace klgui
{

ConvertedFramePool::ConvertedFramePool(klmultimedia::PixelFormat format, std::int32_t scaleDivisor)
    : m_format(format), m_scaleDivisor(scaleDivisor)
{
}

std::shared_ptr<klmultimedia::CVideoFrame> ConvertedFramePool::Take()
{
    for (const auto& frame : m_frames)
    {
        if (frame.use_count() == 1)
        {
            // The last other holder let go with a release decrement; this
            // fence orders its reads of the pixels before the next writes.
            std::atomic_thread_fence(std::memory_order_acquire);
            return frame;
        }
    }
    auto frame = std::make_shared<klmultimedia::CVideoFrame>(m_format, m_scaleDivisor);
    if (m_frames.size() < kKept)
    {
        m_frames.push_back(frame);
    }
    return frame;
}

}  // namespace klgui
