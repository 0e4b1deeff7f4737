#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/video/IVideoDecoder.h"

namespace klshared
{

// VP8 video of the video region through libvpx. A frame may arrive in F
// fragments; they are joined into the whole frame, which is decoded when
// its last fragment position is reached. With gap filling, fragment numbers
// that were skipped count as lost: the frame they belong to is not decoded
// (this library version offers no error concealment) and the lost-frames
// report is set. An empty piece at the first position of a frame skips that
// frame. A key frame larger than the size the decoder was made for is not
// decoded: its few bytes would have the library allocate pictures of up to
// 16383 x 16383 pixels.
class CVP8VideoDecoder : public IVideoDecoder
{
public:
    static constexpr int kCodec = 19;
    // More fragments per frame than VP8 has partitions make no sense; the
    // cap keeps a hostile count from sizing the fragment slots.
    static constexpr std::uint32_t kMaxFragmentsPerFrame = 64;

    struct Options
    {
        int threads = 0;             // 0: the setting "VP8_Threads", else the physical cores
        bool postProcessing = true;  // deblocking and quality enhancement of the output
    };

    // Throws klhelper::CException when libvpx cannot be initialised.
    CVP8VideoDecoder(std::int32_t width, std::int32_t height, bool gapFilling,
                     std::uint32_t fragmentsPerFrame, Options options);
    CVP8VideoDecoder(std::int32_t width, std::int32_t height, bool gapFilling,
                     std::uint32_t fragmentsPerFrame);
    ~CVP8VideoDecoder() override;

    int GetCodec() const override { return kCodec; }
    void Decode(CBitmapBuffer& bitmap, const CRect& region, const std::uint8_t* data,
                std::size_t length, std::uint32_t frameNumber,
                std::uint32_t fragmentCount) override;
    // The last fragment index becomes 0: the partner numbers the fragments
    // after a video restart from 1.
    void Reset() override;

    // The planes of the last decoded frame, for checks against other
    // decoders: Y, U, V rows without padding; empty before the first frame
    // and after a frame that gave no picture. Made on request from the
    // library's picture, so that decoding copies no plane.
    std::vector<std::uint8_t> LastFrameI420() const;

    // The library work a decoder asks for: the worker threads for a
    // requested count (0 as in Options) and the post-processing flags
    // (VP8_MFQE and the like) for that many threads.
    static int ThreadCount(int requested);
    static int PostProcessingFlags(int threads);
    static constexpr int kDeblockingLevel = 4;

private:
    void DecodeFragment(CBitmapBuffer& bitmap, const CRect& region, const std::uint8_t* data,
                        std::size_t length, std::uint32_t fragmentCount);
    void EndOfFrame(CBitmapBuffer& bitmap, const CRect& region);
    bool IsKeyFrameBeyondSize() const;

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_gapFilling;
    std::uint32_t m_fragments;
    std::int64_t m_lastFragment = -1;
    bool m_skipFrame = false;
    bool m_frameBroken = false;
    std::vector<std::uint8_t> m_frame;
};

}  // namespace klshared
