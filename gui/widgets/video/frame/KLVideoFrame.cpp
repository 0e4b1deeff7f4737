#include "gui/widgets/video/frame/KLVideoFrame.h"

#include <utility>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/errors/CException.h"
#include "gui/widgets/video/frame/ConvertedFramePool.h"
#include "media/video/CVideoFrame.h"

namespace klgui
{
namespace
{

// The second argument of a converted frame: pictures are shown at full
// size, never halved.
constexpr std::int32_t kFullSize = 1;
constexpr std::uint32_t kYuvsBitsPerPixel = 16;

// A layer's buffer over a converted frame's pixels, without a copy: the
// frame goes with the buffer's last reference (or back to its pool). A
// conversion that only shows the source's pixels (a 4:2:2 source) keeps the
// source too.
class ConvertedFrameBuffer : public klshared::CBitmapBuffer
{
public:
    ConvertedFrameBuffer(std::shared_ptr<klmultimedia::CVideoFrame> converted,
                         std::shared_ptr<klmultimedia::CVideoFrame> source)
        : CBitmapBuffer(converted->GetBuffer(), converted->GetWidth(), converted->GetHeight(),
                        kYuvsBitsPerPixel, static_cast<std::uint32_t>(converted->GetStride()),
                        {converted->GetWidth(), converted->GetHeight()}, ColorFormat::Yuvs),
          m_converted(std::move(converted)),
          m_source(m_converted->OwnsPixels() ? nullptr : std::move(source))
    {
    }

private:
    std::shared_ptr<klmultimedia::CVideoFrame> m_converted;
    std::shared_ptr<klmultimedia::CVideoFrame> m_source;
};

}  // namespace

KLVideoFrame::KLVideoFrame(std::shared_ptr<klmultimedia::CVideoFrame> frame,
                           std::shared_ptr<klmultimedia::IVideoCodec> codec)
    : m_frame(std::move(frame)), m_codec(std::move(codec))
{
}

int KLVideoFrame::GetWidth() const
{
    return m_frame ? static_cast<int>(m_frame->GetWidth()) : 0;
}

int KLVideoFrame::GetHeight() const
{
    return m_frame ? static_cast<int>(m_frame->GetHeight()) : 0;
}

VideoPixelBuffer KLVideoFrame::CopyVideoFrameBuffer() const
{
    return Converted(
        std::make_shared<klmultimedia::CVideoFrame>(klmultimedia::KLC_YUY2, kFullSize));
}

VideoPixelBuffer KLVideoFrame::ConvertVideoFrameBuffer(ConvertedFramePool& targets) const
{
    if (m_frame && m_frame->GetPixelFormat() == klmultimedia::KLC_YUY2)
    {
        // Shown over the source's own pixels: nothing to keep.
        return CopyVideoFrameBuffer();
    }
    return Converted(targets.Take());
}

VideoPixelBuffer KLVideoFrame::Converted(std::shared_ptr<klmultimedia::CVideoFrame> target) const
{
    // A picture without pixels would leave the converted frame as it was
    // made: black, shown over the last picture.
    if (!m_frame || m_frame->GetBuffer() == nullptr || m_frame->GetWidth() == 0 ||
        m_frame->GetHeight() == 0)
    {
        return nullptr;
    }
    if (!target->ConvertFrom(*m_frame) || target->GetBuffer() == nullptr ||
        target->GetStride() <= 0)
    {
        return nullptr;
    }
    try
    {
        return std::make_shared<ConvertedFrameBuffer>(std::move(target), m_frame);
    }
    catch (const klhelper::CException&)
    {
        // Rows that do not fit the frame's stride: no buffer.
        return nullptr;
    }
}

}  // namespace klgui
