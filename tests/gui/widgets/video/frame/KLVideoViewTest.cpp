#include "gui/widgets/video/frame/KLVideoView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/widgets/video/frame/KLVideoFrame.h"
#include "media/video/CVideoFrame.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/widgets/video/ColourBarsPicture.h"
#include "tests/support/media/Yv12Format.h"

namespace klgui
{
namespace
{

// A picture that counts how often a view asked for its buffer.
class CountingVideoFrame : public KLVideoFrameContainer
{
public:
    explicit CountingVideoFrame(const KLVideoFrame& frame) : m_frame(frame) {}
    int GetWidth() const override { return m_frame.GetWidth(); }
    int GetHeight() const override { return m_frame.GetHeight(); }
    VideoPixelBuffer CopyVideoFrameBuffer() const override
    {
        ++copies;
        return m_frame.CopyVideoFrameBuffer();
    }
    mutable int copies = 0;

private:
    const KLVideoFrame& m_frame;
};

class KLVideoViewTest : public ::testing::Test
{
protected:
    KLVideoViewTest()
    {
        window->SetFrame({0, 0, 320, 240});
        window->GetContentView()->AddSubview(view);
        window->Show();
    }
    ~KLVideoViewTest() override { window->Hide(); }

    // One pass of the main loop, as the layer's observer is called.
    bool Pass()
    {
        const auto layer = view->GetOpenGLLayer();
        if (!layer->CanDraw())
        {
            return false;
        }
        layer->Draw();
        return true;
    }
    // Passes until nothing is left to draw; how many drew.
    int Settle()
    {
        int passes = 0;
        while (passes < 10 && Pass())
        {
            ++passes;
        }
        return passes;
    }
    std::string Printed() const { return view->GetOpenGLLayer()->PrintedLine()->second; }

    const std::unique_ptr<klplatform::MainLoop> loop = klplatform::MainLoop::Create();
    const std::shared_ptr<klplatform::HeadlessWindow> window =
        klplatform::HeadlessWindow::Create("Video View Window");
    const std::shared_ptr<KLVideoView> view = KLVideoView::Create({0, 0, 320, 240}, *loop);
};

// Bars of 8 colours: white leftmost, black rightmost. The layer draws the
// 4:2:2 buffer as 32-bit pixels, fitted at the lower left.
TEST_F(KLVideoViewTest, APictureIsDrawnByTheLayerFromItsBuffer)
{
    EXPECT_EQ(view->GetSubviews().size(), 1u);
    EXPECT_EQ(view->GetSubviews()[0], view->GetOpenGLLayer());
    EXPECT_FALSE(view->PrintedLine());
    kltest::ColourBarsPicture bars(160, 120);
    view->NewFrame(KLVideoFrame(bars.frame, nullptr));
    EXPECT_GE(Settle(), 1);
    EXPECT_EQ(Printed(), "160x120 drawn 320x240 at 0,0");
    const auto drawn = view->GetOpenGLLayer()->GetDrawnBitmap();
    ASSERT_TRUE(drawn);
    const auto channel = [&](std::uint32_t x, std::uint32_t y, int shift)
    { return static_cast<int>((*drawn->Pixel32(x, y) >> shift) & 0xFF); };
    for (const int shift : {0, 8, 16})
    {
        EXPECT_NEAR(channel(10, 120, shift), 255, 3) << shift;
        EXPECT_NEAR(channel(310, 120, shift), 0, 3) << shift;
    }
    // The fourth bar is green.
    EXPECT_NEAR(channel(140, 120, 8), 255, 3);
    EXPECT_NEAR(channel(140, 120, 16), 0, 3);
}

TEST_F(KLVideoViewTest, OnlyTheNewestPictureIsDrawnAndNothingTwice)
{
    kltest::ColourBarsPicture first(64, 48);
    kltest::ColourBarsPicture second(32, 16);
    view->NewFrame(KLVideoFrame(first.frame, nullptr));
    view->NewFrame(KLVideoFrame(second.frame, nullptr));
    EXPECT_GE(Settle(), 1);
    EXPECT_EQ(Printed(), "32x16 drawn 320x160 at 0,0");
    EXPECT_FALSE(Pass()) << "nothing new: no drawing";

    // A picture without a conversion leaves the last one shown.
    const auto empty = std::make_shared<klmultimedia::CVideoFrame>(klmultimedia::KLC_YV12, 1);
    const KLVideoFrame unconvertible(empty, nullptr);
    CountingVideoFrame counted(unconvertible);
    view->NewFrame(counted);
    EXPECT_EQ(counted.copies, 1);
    EXPECT_FALSE(Pass());
    EXPECT_EQ(Printed(), "32x16 drawn 320x160 at 0,0");

    // A resize without a new picture draws the last one at the new size.
    view->SetFrame({0, 0, 64, 64});
    EXPECT_EQ(view->GetOpenGLLayer()->GetFrame(), (klplatform::WindowFrame{0, 0, 64, 64}));
    EXPECT_EQ(Settle(), 1);
    EXPECT_EQ(Printed(), "32x16 drawn 64x32 at 0,0");
}

// Picture after picture of a camera's 4:2:0 frames, each drawn or replaced
// by the next: the view converts them into the few frames it keeps (the one
// being made, the one waiting, the one shown), not into new memory each
// time, and every picture shows its bars. A 4:2:2 picture is shown over its
// own pixels.
TEST_F(KLVideoViewTest, PicturesThatNeedConvertingGoIntoTheFramesTheViewKeeps)
{
    const auto layer = view->GetOpenGLLayer();
    std::set<const std::uint8_t*> memories;
    for (int picture = 0; picture < 12; ++picture)
    {
        SCOPED_TRACE(picture);
        kltest::ColourBarsPicture bars(64, 48);
        view->NewFrame(KLVideoFrame(bars.frame, nullptr));
        const auto waiting = layer->CopyNextPixelBuffer();
        ASSERT_TRUE(waiting);
        EXPECT_EQ(waiting->GetWidth(), 64u);
        // Y0 Cb Y1 Cr of the white bar.
        EXPECT_EQ(std::vector<int>(waiting->GetData(), waiting->GetData() + 4),
                  (std::vector<int>{235, 128, 235, 128}));
        memories.insert(waiting->GetData());
        if (picture % 3 != 0)
        {
            EXPECT_GE(Settle(), 1);
        }
    }
    EXPECT_LE(memories.size(), 3u);

    std::vector<std::uint8_t> yuyv(16 * 8 * 2, 0x80);
    const auto packed = std::make_shared<klmultimedia::CVideoFrame>(
        kltest::PackedFormat(klmultimedia::KLC_YUY2, 16, 16, 8), yuyv.data(),
        static_cast<std::uint32_t>(yuyv.size()), false);
    view->NewFrame(KLVideoFrame(packed, nullptr));
    const auto shown = layer->CopyNextPixelBuffer();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetData(), yuyv.data());
}

// A decoder's picture of odd width (31 × 16, mid grey, planes of its own
// strides): its last column is drawn like the one before it, and the layer
// reads no byte beyond the buffer's rows.
TEST_F(KLVideoViewTest, APictureOfOddWidthIsDrawnWhole)
{
    std::vector<std::uint8_t> luma(32 * 16, 126);
    std::vector<std::uint8_t> chroma(16 * 8, 128);
    klmultimedia::VideoFormat format = kltest::Yv12Format(31, 16);
    const auto picture = std::make_shared<klmultimedia::CVideoFrame>(
        format, luma.data(), static_cast<std::uint32_t>(luma.size()), 32, chroma.data(),
        chroma.data(), static_cast<std::uint32_t>(chroma.size()), 16, true);
    view->SetFrame({0, 0, 31, 16});
    view->NewFrame(KLVideoFrame(picture, nullptr));
    EXPECT_GE(Settle(), 1);
    EXPECT_EQ(Printed(), "31x16 drawn 31x16 at 0,0");
    const auto drawn = view->GetOpenGLLayer()->GetDrawnBitmap();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(*drawn->Pixel32(30, 8), *drawn->Pixel32(29, 8));
    EXPECT_EQ(*drawn->Pixel32(29, 8), *drawn->Pixel32(0, 8));
}

// A changed screen or colour profile makes a new drawing context before the
// next drawing.
TEST_F(KLVideoViewTest, AProfileChangeRebuildsTheContextBeforeTheNextDrawing)
{
    kltest::ColourBarsPicture bars(64, 48);
    view->NewFrame(KLVideoFrame(bars.frame, nullptr));
    Settle();
    const auto layer = view->GetOpenGLLayer();
    EXPECT_EQ(layer->ContextsMade(), 1);
    view->DisplayProfileChanged();
    view->OnResize();
    EXPECT_EQ(Settle(), 1);
    EXPECT_EQ(layer->ContextsMade(), 2);
    EXPECT_EQ(Printed(), "64x48 drawn 320x240 at 0,0");
}

}  // namespace
}  // namespace klgui
