#pragma once

#include <memory>
#include <utility>

namespace klmultimedia
{
class CVideoFrame;
class IVideoCodec;
}  // namespace klmultimedia

namespace klshared
{
class CBitmapBuffer;
}  // namespace klshared

namespace klgui
{

class ConvertedFramePool;

// A picture ready for a video layer: packed 8-bit 4:2:2 pixels in the byte
// order Y0 Cb Y1 Cr (16 bits a pixel, ColorFormat::Yuvs), rows top down. The
// buffer lies over the converted frame's pixels and keeps that frame alive
// until its last reference goes.
using VideoPixelBuffer = std::shared_ptr<const klshared::CBitmapBuffer>;

// What a video view knows of a picture.
class KLVideoFrameContainer
{
public:
    virtual ~KLVideoFrameContainer() = default;

    // The picture's size in pixels.
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // A new buffer of the picture for the caller, or none when the picture
    // cannot be shown.
    virtual VideoPixelBuffer CopyVideoFrameBuffer() const = 0;
    // The same, converted into a frame of `targets` where a conversion needs
    // pixels of its own, so that a view showing picture after picture does
    // not allocate for each.
    virtual VideoPixelBuffer ConvertVideoFrameBuffer(ConvertedFramePool& targets) const
    {
        static_cast<void>(targets);
        return CopyVideoFrameBuffer();
    }
};

// One decoded picture of a participant's video with the codec that decoded
// it (kept with the picture, never read here). Made for one picture and
// replaced, not updated, when the next arrives.
//
// Threads: made on the pipeline's thread, read on the main thread; the
// setters exist for whoever builds one, nobody changes a frame that another
// thread holds. A decoded picture lies over the decoder's planes: the
// conversion reads them only while the decoder keeps them.
class KLVideoFrame : public KLVideoFrameContainer
{
public:
    KLVideoFrame() = default;
    KLVideoFrame(std::shared_ptr<klmultimedia::CVideoFrame> frame,
                 std::shared_ptr<klmultimedia::IVideoCodec> codec);

    std::shared_ptr<klmultimedia::CVideoFrame> GetFrame() const { return m_frame; }
    void SetFrame(std::shared_ptr<klmultimedia::CVideoFrame> frame) { m_frame = std::move(frame); }
    std::shared_ptr<klmultimedia::IVideoCodec> GetCodec() const { return m_codec; }
    void SetCodec(std::shared_ptr<klmultimedia::IVideoCodec> codec) { m_codec = std::move(codec); }

    // The held picture's size; 0 without one.
    int GetWidth() const override;
    int GetHeight() const override;
    // The picture converted into a new KLC_YUY2 frame, wrapped without a copy;
    // none when no conversion to KLC_YUY2 exists for its format, when it
    // has no pixels or when there is no picture.
    VideoPixelBuffer CopyVideoFrameBuffer() const override;
    // A 4:2:2 picture is shown over its own pixels as above; any other is
    // converted into a frame of `targets`.
    VideoPixelBuffer ConvertVideoFrameBuffer(ConvertedFramePool& targets) const override;

private:
    VideoPixelBuffer Converted(std::shared_ptr<klmultimedia::CVideoFrame> target) const;

    std::shared_ptr<klmultimedia::CVideoFrame> m_frame;
    std::shared_ptr<klmultimedia::IVideoCodec> m_codec;
};

}  // namespace klgui
