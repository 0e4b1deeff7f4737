/*
 * Sits between the camera capture and an optional frame processor: buffers are handed to the
 * processor, and UpdateVideoFormat also makes a picture of its buffer for the preview. CopyPicture
 * converts the capture's memory into a frame of its own, which is then posted to the main thread
 * and given to the show callback. The m_waiting flag lets only one picture be on its way at a
 * time, so a slow main thread costs preview pictures and does not build up a queue.
 */
#include "gui/widgets/video/tiles/views/KLWidgetVideoCameraPreview.h"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/video/frame/KLVideoFrame.h"
#include "media/video/CVideoFormatException.h"
#include "media/video/CVideoFrame.h"
#include "media/video/VideoFormat.h"

namespace klgui
{
namespace video_camera_preview
{

// The capture's layouts ('yuvs', '2vuy', 32BGRA) as frame formats.
constexpr std::uint32_t kYuvs = 0x79757673;
constexpr std::uint32_t kTwoVuy = 0x32767579;
constexpr std::uint32_t kBgra = 0x42475241;

// False for a layout not listed here. The size and plane count are written before that is known,
// so the format is complete only when the result is true.
bool FormatOf(const klmultimedia::CameraImageBuffer& buffer, klmultimedia::VideoFormat& format)
{
    format.width = static_cast<std::uint32_t>(buffer.width);
    format.height = static_cast<std::uint32_t>(buffer.height);
    format.planeCount = 1;
    switch (buffer.pixelFormat)
    {
        case kYuvs:
            format.pixelFormat = klmultimedia::KLC_YUY2;
            format.bitsPerPixel = 16;
            return true;
        case kTwoVuy:
            format.pixelFormat = klmultimedia::KLC_UYVY;
            format.bitsPerPixel = 16;
            return true;
        case kBgra:
            format.pixelFormat = klmultimedia::KLC_RGB_32;
            format.bitsPerPixel = 32;
            return true;
        default:
            return false;
    }
}

}  // namespace video_camera_preview

using namespace video_camera_preview;

std::shared_ptr<KLWidgetVideoCameraPreview> KLWidgetVideoCameraPreview::Create(
    std::shared_ptr<klmultimedia::ICameraFrameProcessing> processor, Show show)
{
    return std::shared_ptr<KLWidgetVideoCameraPreview>(
        new KLWidgetVideoCameraPreview(std::move(processor), std::move(show)));
}

KLWidgetVideoCameraPreview::KLWidgetVideoCameraPreview(
    std::shared_ptr<klmultimedia::ICameraFrameProcessing> processor, Show show)
    : m_processor(std::move(processor)),
      m_show(std::move(show)),
      m_targets(klmultimedia::KLC_YV12, 1)
{
}

void KLWidgetVideoCameraPreview::UpdateVideoFormat(const klmultimedia::CameraImageBuffer& buffer)
{
    if (m_processor)
    {
        m_processor->UpdateVideoFormat(buffer);
    }
    // The exchange tests and sets the flag in one step. While a picture is still waiting for the
    // main thread, a new one is dropped here, before the cost of copying it. The processor has had
    // its buffer by then.
    if (!m_show || m_waiting.exchange(true))
    {
        return;
    }
    auto picture = CopyPicture(buffer, m_targets);
    if (!picture)
    {
        // Nothing was posted that could clear the flag, so it is cleared here; otherwise one
        // buffer that cannot be shown would stop the preview for good.
        m_waiting = false;
        return;
    }
    // A posted picture does not keep the preview alive: if it is gone when the main thread gets
    // there, the picture is simply released.
    const std::weak_ptr<KLWidgetVideoCameraPreview> weakSelf = weak_from_this();
    PostToWidgetMainThread(
        [weakSelf, picture]
        {
            if (const auto self = weakSelf.lock())
            {
                // Cleared before the callback, so the capture can prepare the next picture while
                // this one is being shown.
                self->m_waiting = false;
                self->m_show(picture);
            }
        });
}

void KLWidgetVideoCameraPreview::ProcessVideoFrame(const klmultimedia::CameraImageBuffer& buffer)
{
    if (m_processor)
    {
        m_processor->ProcessVideoFrame(buffer);
    }
}

std::shared_ptr<KLVideoFrame> KLWidgetVideoCameraPreview::CopyPicture(
    const klmultimedia::CameraImageBuffer& buffer, ConvertedFramePool& targets)
{
    klmultimedia::VideoFormat format;
    if (buffer.baseAddress == nullptr || buffer.width <= 0 || buffer.height <= 0 ||
        !FormatOf(buffer, format))
    {
        return nullptr;
    }
    // Counts whole rows, including any padding at their end. The frame takes its size as 32 bits,
    // so a larger buffer is refused below before the cast could cut it short.
    const std::size_t size = buffer.bytesPerRow * static_cast<std::size_t>(buffer.height);
    if (size > std::numeric_limits<std::uint32_t>::max())
    {
        return nullptr;
    }
    // '2vuy' holds the bytes of 'yuvs' in another order (Cb Y0 Cr Y1), which
    // the frame conversions read as 'yuvs': the copy puts them in its order.
    std::vector<std::uint8_t> reordered;
    // The cast only satisfies the frame's pointer parameter; the capture's bytes are not written
    // here, and the reordering works on a copy.
    std::uint8_t* pixels = const_cast<std::uint8_t*>(buffer.baseAddress);
    if (format.pixelFormat == klmultimedia::KLC_UYVY)
    {
        reordered.assign(buffer.baseAddress, buffer.baseAddress + size);
        // Swaps the two bytes of each pair, so Cb Y0 Cr Y1 becomes Y0 Cb Y1 Cr. The bound at + 1
        // leaves a single last byte alone.
        for (std::size_t at = 0; at + 1 < reordered.size(); at += 2)
        {
            std::swap(reordered[at], reordered[at + 1]);
        }
        // The frame made below reads from this vector, which is why it is declared outside the
        // block and lives until the conversion is done.
        pixels = reordered.data();
        format.pixelFormat = klmultimedia::KLC_YUY2;
    }
    try
    {
        // Only read: the copy converts into 4:2:0 pixels of its own (a
        // 4:2:2 target of a 4:2:2 picture would be a view over the
        // capture's memory, valid during this call only).
        const klmultimedia::CVideoFrame captured(format, pixels, static_cast<std::uint32_t>(size),
                                                 false);
        auto owned = targets.Take();
        if (!owned->ConvertFrom(captured) || owned->GetBuffer() == nullptr)
        {
            return nullptr;
        }
        // The converted frame holds its own pixels, so it stays valid after the capture takes its
        // buffer back.
        return std::make_shared<KLVideoFrame>(std::move(owned), nullptr);
    }
    catch (const klmultimedia::CVideoFormatException&)
    {
        // A picture whose rows do not match its size is not shown.
        return nullptr;
    }
}

}  // namespace klgui
