#include "gui/widgets/video/frame/ConvertedFramePool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "media/video/VideoFormat.h"

namespace
{

constexpr std::uint32_t kPoolWidth = 8;
constexpr std::uint32_t kPoolHeight = 4;

// A packed 4:2:2 picture of one luma value, as a camera delivers it.
struct Yuy2Picture
{
    explicit Yuy2Picture(std::uint8_t luma) : bytes(kPoolWidth * kPoolHeight * 2)
    {
        for (std::size_t at = 0; at < bytes.size(); at += 2)
        {
            bytes[at] = luma;
            bytes[at + 1] = 128;
        }
        format.pixelFormat = klmultimedia::KLC_YUY2;
        format.width = kPoolWidth;
        format.height = kPoolHeight;
        format.bitsPerPixel = 16;
        format.planeCount = 1;
        frame = std::make_unique<klmultimedia::CVideoFrame>(
            format, bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
    }
    std::vector<std::uint8_t> bytes;
    klmultimedia::VideoFormat format;
    std::unique_ptr<klmultimedia::CVideoFrame> frame;
};

// A released frame converts the next picture in the buffer it already has;
// a frame still held (by a tile's layer) is never written again, whatever
// comes meanwhile.
TEST(ConvertedFramePoolTest, ReleasedFramesAreReusedAndHeldOnesNeverWritten)
{
    klgui::ConvertedFramePool pool(klmultimedia::KLC_YV12, 1);
    const Yuy2Picture pictures[] = {Yuy2Picture(40), Yuy2Picture(90), Yuy2Picture(140),
                                    Yuy2Picture(190), Yuy2Picture(230)};

    auto first = pool.Take();
    ASSERT_TRUE(first->ConvertFrom(*pictures[0].frame));
    const klmultimedia::CVideoFrame* const firstFrame = first.get();
    const std::uint8_t* const firstBuffer = first->GetBuffer();
    first.reset();
    auto again = pool.Take();
    EXPECT_EQ(again.get(), firstFrame);
    ASSERT_TRUE(again->ConvertFrom(*pictures[1].frame));
    EXPECT_EQ(again->GetBuffer(), firstBuffer) << "the kept buffer, not a new one";
    EXPECT_EQ(again->GetBuffer()[0], 90);

    // Held frames, also beyond what the pool keeps: each picture in a frame
    // of its own, and every held one still shows its own picture.
    std::vector<std::shared_ptr<klmultimedia::CVideoFrame>> held{std::move(again)};
    for (std::size_t i = 2; i < 5; ++i)
    {
        auto frame = pool.Take();
        for (const auto& other : held)
        {
            EXPECT_NE(frame, other);
        }
        ASSERT_TRUE(frame->ConvertFrom(*pictures[i].frame));
        held.push_back(std::move(frame));
    }
    const std::uint8_t expected[] = {90, 140, 190, 230};
    for (std::size_t i = 0; i < held.size(); ++i)
    {
        EXPECT_EQ(held[i]->GetBuffer()[0], expected[i]) << i;
    }

    // Once released, the kept frames come back; the one made beyond them
    // went with its picture.
    const klmultimedia::CVideoFrame* const beyond = held.back().get();
    held.clear();
    for (int i = 0; i < 3; ++i)
    {
        const auto frame = pool.Take();
        EXPECT_NE(frame.get(), beyond);
        held.push_back(frame);
    }
}

}  // namespace
