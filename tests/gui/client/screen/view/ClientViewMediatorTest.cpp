/*
 * Drives a ClientViewMediator through its panel, without a session, and checks what the view would
 * draw. MakeNewBitmap on the panel sets the size, depth and palette that the image processor then
 * uses; a copy of a rectangle is asked for between TryLock and Unlock. Work meant for the main
 * thread is collected in the fixture and runs only when a test calls RunMainThread, so a test can
 * look at the state before and after. The view counts rows from the bottom and the bitmap from the
 * top, which most of the expected positions turn on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "codec/bitmap/BitmapHelper.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "core/bytes/ByteArrayTuple.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/screen/CursorImage.h"
#include "gui/client/screen/view/ClientViewMediator.h"
#include "gui/client/screen/view/ImageBufferProcessor.h"

namespace klgui
{
namespace
{

// A view mediator without a session: the panel's bitmaps are made and
// painted by the test, which also runs the main thread.
class ClientViewMediatorTest : public ::testing::Test
{
protected:
    ClientViewMediatorTest()
    {
        mediator->GetRemoteDesktopPanel()->SetMainThreadPoster(
            [this](std::function<void()> work) { posted.push_back(std::move(work)); });
    }
    void RunMainThread()
    {
        // The list is swapped out first, so work that posts more work adds to the next run and
        // does not disturb this loop.
        std::vector<std::function<void()>> work;
        work.swap(posted);
        for (auto& each : work)
        {
            each();
        }
    }
    // The tests call this only after MakeNewBitmap has succeeded.
    klshared::CBitmapBuffer& Display()
    {
        return *mediator->GetRemoteDesktopPanel()->GetBitmapBuffer();
    }
    ImageBufferProcessor& Processor() { return mediator->GetImageBufferProcessor(); }

    std::shared_ptr<ClientViewMediator> mediator = ClientViewMediator::Create({});
    std::vector<std::function<void()>> posted;
};

TEST_F(ClientViewMediatorTest, FourBitRowsWidenToWholeBytesAndExpandThroughThePalette)
{
    // 16 entries of 4 bytes. Blue carries the index itself, so a wrong entry shows at once in the
    // first byte of a pixel.
    std::vector<std::uint8_t> palette(64);
    for (std::uint8_t n = 0; n < 16; ++n)
    {
        palette[4 * n] = n;             // blue
        palette[4 * n + 1] = 0x10 * n;  // green
        palette[4 * n + 2] = 0xF0;      // red
    }
    ASSERT_TRUE(mediator->GetRemoteDesktopPanel()->MakeNewBitmap(
        8, 4, 4, klhelper::ByteArrayTuple::Copy(palette.data(), 64)));
    EXPECT_EQ(Processor().GetSize(), (klui::ImageSize{8, 4}));
    EXPECT_EQ(Processor().GetBitsPerPixel(), 4u);
    // Bitmap row 3 (the view's bottom row): pixels 0 1 2 3 4 5 6 7.
    std::uint8_t* const row = Display().Row(3);
    for (int n = 0; n < 4; ++n)
    {
        // The left pixel of a pair is in the high half of the byte: the row is 0x01, 0x23, 0x45,
        // 0x67.
        row[n] = static_cast<std::uint8_t>((2 * n) << 4 | (2 * n + 1));
    }

    ASSERT_TRUE(Processor().TryLock());
    // Pixels 3 to 6 are asked for. Two pixels share a byte, so the start moves back to 2 and the
    // end out to 8, which makes 6 pixels; pixel x of the result has index 2 + x.
    const auto image = Processor().CopyImageInRect(klui::ImageRect{3, 0, 4, 1});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->actual.x, 2);
    EXPECT_EQ(image->actual.width, 6);
    EXPECT_EQ(image->width, 6u);
    EXPECT_EQ(image->height, 1u);
    EXPECT_EQ(image->bitsPerPixel, 32u);
    EXPECT_EQ(image->bitmapInfo, ImageBufferProcessor::kInfo32Bit);
    for (std::uint32_t x = 0; x < 6; ++x)
    {
        const std::uint8_t* const pixel = image->pixels + 4 * x;
        const std::uint8_t index = static_cast<std::uint8_t>(2 + x);
        EXPECT_EQ(pixel[0], index) << x;
        EXPECT_EQ(pixel[1], 0x10 * index) << x;
        EXPECT_EQ(pixel[2], 0xF0) << x;
        EXPECT_EQ(pixel[3], 0) << x;
    }
    Processor().Unlock();
}

// A full table is 256 * 4 = 1,024 bytes. Data longer than that is ignored as a whole, not cut,
// while shorter data overwrites just the front of the table.
TEST_F(ClientViewMediatorTest, PaletteDataReplacesOnlyWhatItHolds)
{
    std::array<std::uint8_t, 1024> cube{};
    klshared::BitmapHelper::Fill332ColourTable(cube.data());
    const std::vector<std::uint8_t> tooLong(1025, 0x55);
    const std::vector<std::uint8_t> shorter(768, 0x11);

    ASSERT_TRUE(mediator->GetRemoteDesktopPanel()->MakeNewBitmap(
        16, 2, 8, klhelper::ByteArrayTuple::Copy(tooLong.data(), 1025)));
    EXPECT_EQ(Processor().GetPalette(), cube) << "1,025 bytes: the default 3-3-2 cube";

    // 768 bytes are 192 entries; the other 64 still come from the cube of the first bitmap.
    ASSERT_TRUE(mediator->GetRemoteDesktopPanel()->MakeNewBitmap(
        16, 2, 8, klhelper::ByteArrayTuple::Copy(shorter.data(), 768)));
    const auto& palette = Processor().GetPalette();
    EXPECT_TRUE(std::all_of(palette.begin(), palette.begin() + 768,
                            [](std::uint8_t byte) { return byte == 0x11; }));
    EXPECT_TRUE(std::equal(palette.begin() + 768, palette.end(), cube.begin() + 768))
        << "the entries beyond keep their values";
}

TEST_F(ClientViewMediatorTest, TheViewsBottomRowIsTheBitmapsLastRow)
{
    ASSERT_TRUE(mediator->GetRemoteDesktopPanel()->MakeNewBitmap(4, 3, 32, {}));
    ASSERT_TRUE(Processor().TryLock());
    // View row y is bitmap row H - 1 - floor(y).
    struct Case
    {
        double y;
        std::uint32_t bitmapRow;
    };
    // With 3 rows: y = 0 gives row 2, y = 1.5 gives 3 - 1 - 1 = 1, and y = 2 gives row 0.
    for (const Case c : {Case{0, 2}, Case{1.5, 1}, Case{2, 0}})
    {
        const auto image = Processor().CopyImageInRect(klui::ImageRect{0, c.y, 4, 0.5});
        ASSERT_TRUE(image) << c.y;
        // This compares addresses: at 32 bits the image points straight into the display bitmap,
        // so it may be used only while the lock is held.
        EXPECT_EQ(image->pixels, Display().Row(c.bitmapRow)) << c.y;
    }
    // The first rectangle begins exactly at the right edge, x = 4; the second ends at -5 + 3 = -2,
    // left of the bitmap.
    EXPECT_FALSE(Processor().CopyImageInRect(klui::ImageRect{4, 0, 2, 2})) << "outside";
    EXPECT_FALSE(Processor().CopyImageInRect(klui::ImageRect{-5, 0, 3, 2})) << "outside";
    Processor().Unlock();
}

TEST_F(ClientViewMediatorTest, AProcessorOfAnotherSizeDrawsNothingAndLeavesTheMutexFree)
{
    ASSERT_TRUE(mediator->GetRemoteDesktopPanel()->MakeNewBitmap(4, 3, 32, {}));
    // The bitmap stays 4 wide while the processor expects 5, so the lock is refused.
    Processor().SetSize(klui::ImageSize{5, 3});
    EXPECT_FALSE(Processor().TryLock());
    auto& mutex = mediator->GetRemoteDesktopPanel()->GetBufferMutex();
    // The attempt is made on another thread, because trying a mutex that this thread still held
    // would be undefined for a plain one and would succeed for a recursive one, hiding the
    // leftover lock.
    EXPECT_TRUE(std::async(std::launch::async,
                           [&mutex]
                           {
                               const bool free = mutex.try_lock();
                               if (free)
                               {
                                   mutex.unlock();
                               }
                               return free;
                           })
                    .get());
}

TEST_F(ClientViewMediatorTest, RowWidthOfTheConversionBufferAndTheUpdatesOfTheView)
{
    // 1,024 pixels at 4 bits fill 512 bytes a row: 1,024 pixels of
    // conversion buffer; at 8 bits 512 pixels fill as many.
    ASSERT_TRUE(mediator->GetRemoteDesktopPanel()->MakeNewBitmap(1024, 2, 4, {}));
    ASSERT_EQ(mediator->BytesPerRow(), 512u);
    EXPECT_EQ(mediator->BytesInBufferPerRow(), 1024u);
    ASSERT_TRUE(mediator->GetRemoteDesktopPanel()->MakeNewBitmap(512, 2, 8, {}));
    EXPECT_EQ(mediator->BytesInBufferPerRow(), 512u);
    EXPECT_EQ(Processor().GetConversionBuffer()->GetWidth(), 512u);
    // The redraws are posted to the main thread, so no rectangle is there to count until it has
    // run.
    RunMainThread();
    EXPECT_EQ(mediator->GetClientView().TakeDirtyRects().size(), 2u)
        << "each new bitmap is redrawn whole";
}

TEST_F(ClientViewMediatorTest, TheCursorRectangleIsPlacedFromTheTop)
{
    ASSERT_TRUE(mediator->GetRemoteDesktopPanel()->MakeNewBitmap(1280, 800, 32, {}));
    RunMainThread();
    ClientView& view = mediator->GetClientView();
    // Throws away the redraw of the new bitmap, leaving only what the cursor causes.
    view.TakeDirtyRects();
    auto pixels = std::make_shared<klshared::CBitmapBuffer>(
        32, 32, 32, 0, klshared::Dimensions{32, 32}, klshared::CBitmapBuffer::ColorFormat::Default);
    mediator->SetCursor(std::make_shared<CursorImage>(pixels, 1, 1), true);
    // The shape takes effect at once, whereas the position below waits for the main thread.
    EXPECT_EQ(view.GetPointerShape(), ClientView::PointerShape::Partner);
    mediator->SetCursorPosition(10, 20);
    EXPECT_EQ(view.GetServerCursorRect().y, 0) << "not before the main thread";
    RunMainThread();
    const klui::ImageRect rect = view.GetServerCursorRect();
    EXPECT_EQ(rect.x, 10);
    // The position is given from the top and the view counts from the bottom: 800 - 20 - 32 = 748.
    // The hot spot of (1, 1) is not subtracted here, so x stays 10.
    EXPECT_EQ(rect.y, 748);
    EXPECT_EQ(rect.width, 32);
    const auto dirty = view.TakeDirtyRects();
    ASSERT_EQ(dirty.size(), 2u);
    EXPECT_EQ(dirty[1].y, 748);
    // The remembered rectangle is one pixel larger on each side: 10 - 1 = 9, and 32 + 2 = 34.
    EXPECT_EQ(view.GetLastServerCursorRect().x, 9);
    EXPECT_EQ(view.GetLastServerCursorRect().height, 34);

    // Picking a window shows the cross-hair, then the partner's cursor.
    view.SetSelectingSingleWindow(true);
    EXPECT_EQ(view.GetPointerShape(), ClientView::PointerShape::CrossHair);
    view.SetSelectingSingleWindow(false);
    EXPECT_EQ(view.GetPointerShape(), ClientView::PointerShape::Partner);
}

}  // namespace
}  // namespace klgui
