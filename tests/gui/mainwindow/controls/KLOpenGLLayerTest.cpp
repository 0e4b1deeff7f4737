#include "gui/mainwindow/controls/KLOpenGLLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kClear = 0xFF1E1E1E;

// A frame in four quadrants: red and green above, blue and white below.
KLOpenGLLayer::PixelBuffer Quadrants(std::uint32_t width, std::uint32_t height)
{
    auto frame = std::make_shared<klshared::CBitmapBuffer>(
        width, height, 32, 0, klshared::Dimensions{width, height},
        klshared::CBitmapBuffer::ColorFormat::Default);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        for (std::uint32_t x = 0; x < width; ++x)
        {
            const bool right = x >= width / 2;
            *frame->Pixel32(x, y) =
                y < height / 2 ? (right ? kGreen : kRed) : (right ? kWhite : kBlue);
        }
    }
    return frame;
}

class KLOpenGLLayerTest : public ::testing::Test
{
protected:
    KLOpenGLLayerTest()
    {
        window->SetFrame({0, 0, 320, 480});
        window->GetContentView()->AddSubview(layer);
        window->Show();
    }
    ~KLOpenGLLayerTest() override { window->Hide(); }

    // One pass of the loop, as the layer's observer would be called.
    bool Pass()
    {
        if (!layer->CanDraw())
        {
            return false;
        }
        layer->Draw();
        return true;
    }
    std::string Printed() const { return layer->PrintedLine()->second; }

    const std::unique_ptr<klplatform::MainLoop> loop = klplatform::MainLoop::Create();
    const std::shared_ptr<klplatform::HeadlessWindow> window =
        klplatform::HeadlessWindow::Create("Video Window");
    const std::shared_ptr<KLOpenGLLayer> layer = KLOpenGLLayer::Create({0, 0, 320, 480}, *loop);
};

TEST_F(KLOpenGLLayerTest, WithoutAFrameTheLayerIsClearedToTheBackground)
{
    EXPECT_EQ(Printed(), "not drawn");
    ASSERT_TRUE(Pass());
    EXPECT_EQ(Printed(), "no frame");
    const auto drawn = layer->GetDrawnBitmap();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->GetWidth(), 320u);
    EXPECT_EQ(drawn->GetHeight(), 480u);
    EXPECT_EQ(*drawn->Pixel32(0, 0), kClear);
    EXPECT_EQ(*drawn->Pixel32(319, 479), kClear);
    EXPECT_FALSE(Pass());
}

// The loop's passes draw: a frame set from outside shows after the next
// pass, fitted into the layer at the lower left; Pillow reads the snapshot.
TEST_F(KLOpenGLLayerTest, AFrameIsFittedAtTheLowerLeftAndTheSnapshotShowsIt)
{
    layer->SetNextPixelBuffer(Quadrants(640, 480));
    loop->Post([] {});
    loop->PostDelayed(std::chrono::milliseconds(50), [this] { loop->Stop(); });
    loop->Run();
    EXPECT_EQ(Printed(), "640x480 drawn 320x240 at 0,0");
    testing::internal::CaptureStdout();
    window->Print();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("  Video: 640x480 drawn 320x240 at 0,0"),
              std::string::npos);

    if (!kltest::PythonAvailable() || !kltest::RunPython("import PIL"))
    {
        GTEST_SKIP() << "no python3 with Pillow";
    }
    kltest::TempDir dir;
    const std::string path = dir.File("video.png");
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("snapshot Video Window " + path));
    // Pixels by window rows from the top: the frame's 240 rows are the lower
    // half; its quadrants are 160 x 120.
    const auto read = kltest::RunPython(
        "import sys\n"
        "from PIL import Image\n"
        "image = Image.open(sys.argv[1]).convert('RGB')\n"
        "print(image.size[0], image.size[1])\n"
        "for x, y in ((80, 300), (240, 300), (80, 420), (240, 420), (160, 100), (319, 239)):\n"
        "    print('%02x%02x%02x' % image.getpixel((x, y)))\n",
        {path});
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "320 480\nff0000\n00ff00\n0000ff\nffffff\n1e1e1e\n1e1e1e\n");
}

TEST_F(KLOpenGLLayerTest, OnlyANewFrameOrANewGeometryDrawsAgain)
{
    const auto frame = Quadrants(640, 480);
    layer->SetNextPixelBuffer(frame);
    ASSERT_TRUE(Pass());
    // A new frame size takes one more pass to settle its geometry.
    EXPECT_TRUE(Pass());
    EXPECT_FALSE(Pass());

    // The same buffer again after it became current: not drawn again.
    layer->SetNextPixelBuffer(frame);
    EXPECT_FALSE(layer->CanDraw());
    EXPECT_FALSE(layer->AdvanceBuffer());

    // The view is resized: the current frame again, at the new size.
    layer->SetFrame({0, 0, 1280, 480});
    ASSERT_TRUE(Pass());
    EXPECT_EQ(Printed(), "640x480 drawn 640x480 at 0,0");
    EXPECT_EQ(*layer->GetDrawnBitmap()->Pixel32(100, 479), kBlue);
    EXPECT_EQ(*layer->GetDrawnBitmap()->Pixel32(700, 479), kClear);

    // A colour-profile change: a new context, and the frame still drawn.
    EXPECT_EQ(layer->ContextsMade(), 1);
    layer->SetNeedsContextReset();
    layer->SetNextPixelBuffer(Quadrants(320, 240));
    ASSERT_TRUE(Pass());
    EXPECT_EQ(layer->ContextsMade(), 2);
    EXPECT_EQ(Printed(), "320x240 drawn 640x480 at 0,0");

    // Only the newest of frames set between two passes is shown.
    layer->SetNextPixelBuffer(Quadrants(100, 100));
    const auto newest = Quadrants(200, 100);
    layer->SetNextPixelBuffer(newest);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(layer->CopyCurrentPixelBuffer(), newest);
    EXPECT_FALSE(layer->CopyNextPixelBuffer());
}

// Whether two pixels differ by at most 2 in each byte: libyuv's filter
// across a row comes out up to 2 darker where it interpolates columns.
bool AboutTheSame(std::uint32_t a, std::uint32_t b)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) >
            2)
        {
            return false;
        }
    }
    return true;
}

// The layer keeps its scaled picture from draw to draw: pictures reduced,
// enlarged and drawn unscaled one after another each show whole, with no
// row of an earlier, larger one left in the tile.
TEST_F(KLOpenGLLayerTest, PicturesOfChangingSizesEachShowWholeInTheKeptBuffer)
{
    struct Case
    {
        std::uint32_t width, height;
        const char* printed;
    };
    const Case cases[] = {
        {640, 480, "640x480 drawn 320x240 at 0,0"},   {160, 120, "160x120 drawn 320x240 at 0,0"},
        {1280, 960, "1280x960 drawn 320x240 at 0,0"}, {320, 240, "320x240 drawn 320x240 at 0,0"},
        {64, 48, "64x48 drawn 320x240 at 0,0"},       {640, 480, "640x480 drawn 320x240 at 0,0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.printed);
        layer->SetNextPixelBuffer(Quadrants(c.width, c.height));
        ASSERT_TRUE(Pass());
        while (Pass())
        {
        }
        EXPECT_EQ(Printed(), c.printed);
        const auto drawn = layer->GetDrawnBitmap();
        ASSERT_TRUE(drawn);
        // The picture's quadrants at their centres in the lower half of the
        // 320 x 480 tile, its corners, and the cleared upper half.
        const std::pair<std::uint32_t, std::uint32_t> at[] = {
            {80, 300}, {240, 300}, {80, 420}, {240, 420}};
        const std::uint32_t expected[] = {kRed, kGreen, kBlue, kWhite};
        for (std::size_t i = 0; i < 4; ++i)
        {
            EXPECT_TRUE(AboutTheSame(*drawn->Pixel32(at[i].first, at[i].second), expected[i]))
                << i << ": " << std::hex << *drawn->Pixel32(at[i].first, at[i].second);
        }
        EXPECT_TRUE(AboutTheSame(*drawn->Pixel32(0, 240), kRed));
        EXPECT_TRUE(AboutTheSame(*drawn->Pixel32(319, 479), kWhite));
        EXPECT_EQ(*drawn->Pixel32(160, 100), kClear);
        EXPECT_EQ(*drawn->Pixel32(319, 239), kClear);
    }
}

// Desktop views get the drawn bitmap itself; a later draw describes a new
// one and leaves the pixels a view may still paint as they were.
TEST_F(KLOpenGLLayerTest, DesktopViewsGetEachDrawnBitmapWhole)
{
    EXPECT_FALSE(layer->DescribeTree().bitmap);
    EXPECT_EQ(layer->DescribeTree().kind, klplatform::ViewKind::Bitmap);
    layer->SetNextPixelBuffer(Quadrants(640, 480));
    ASSERT_TRUE(Pass());
    const auto first = layer->DescribeTree().bitmap;
    ASSERT_TRUE(first);
    const auto drawn = layer->GetDrawnBitmap();
    EXPECT_EQ(first->width, 320);
    EXPECT_EQ(first->height, 480);
    EXPECT_EQ(first->stride, static_cast<int>(drawn->GetStride()));
    EXPECT_EQ(first->data.get(), drawn->GetData());
    EXPECT_EQ(layer->DescribeTree().bitmap, first) << "the same until the next draw";

    layer->SetNextPixelBuffer(Quadrants(320, 480));
    ASSERT_TRUE(Pass());
    const auto second = layer->DescribeTree().bitmap;
    ASSERT_TRUE(second);
    EXPECT_NE(second->data.get(), first->data.get());
    const auto at = [](const klplatform::ViewBitmap& bitmap, int x, int y)
    {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, bitmap.data.get() + y * bitmap.stride + x * 4, 4);
        return pixel;
    };
    // The first frame lay in the lower half; the second fills the layer.
    EXPECT_EQ(at(*first, 10, 10), kClear);
    EXPECT_EQ(at(*first, 10, 300), kRed);
    EXPECT_EQ(at(*second, 10, 10), kRed);
    EXPECT_EQ(at(*second, 300, 470), kWhite);
}

// A bitmap a desktop view still holds is never drawn into again; once let
// go, the next draws take it instead of a new one.
TEST_F(KLOpenGLLayerTest, AHeldBitmapStaysWholeAndALetGoOneIsDrawnAgain)
{
    layer->SetNextPixelBuffer(Quadrants(320, 480));
    ASSERT_TRUE(Pass());
    const auto held = layer->DescribeTree().bitmap;
    ASSERT_TRUE(held);
    const std::uint8_t* const heldPixel = held->data.get() + 10 * held->stride + 10 * 4;
    std::vector<const std::uint8_t*> drawn;
    for (int frame = 0; frame < 4; ++frame)
    {
        layer->SetNextPixelBuffer(Quadrants(640, 480));
        ASSERT_TRUE(Pass());
        drawn.push_back(layer->GetDrawnBitmap()->GetData());
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, heldPixel, 4);
        EXPECT_EQ(pixel, kRed) << "frame " << frame;
    }
    EXPECT_NE(std::find(drawn.begin() + 1, drawn.end(), drawn.front()), drawn.end())
        << "each draw in a new bitmap";
    EXPECT_EQ(std::find(drawn.begin(), drawn.end(), held->data.get()), drawn.end());
}

// What desktop views hear of the layer's draws.
class RecordingDesktop final : public klplatform::WindowView
{
public:
    struct Bitmap
    {
        std::int64_t window;
        std::uint64_t view;
        std::shared_ptr<const klplatform::ViewBitmap> bitmap;
    };

    void WindowChanged(const std::shared_ptr<klplatform::HeadlessWindow>&,
                       const klplatform::PrintedWindow&) override
    {
        ++changes;
    }
    void ViewBitmapChanged(const std::shared_ptr<klplatform::HeadlessWindow>& window,
                           std::uint64_t view,
                           const std::shared_ptr<const klplatform::ViewBitmap>& bitmap,
                           const klplatform::PrintedWindow&) override
    {
        bitmaps.push_back({window ? window->GetNumber() : 0, view, bitmap});
    }
    void WindowClosed(std::int64_t, const std::string&) override {}
    void StatusItemChanged(const std::shared_ptr<klplatform::StatusItem>&) override {}
    void StatusItemRemoved(std::int64_t) override {}

    int changes = 0;
    std::vector<Bitmap> bitmaps;
};

// The next frame of a stream that prints as the last one did tells the
// desktop views of the layer's new bitmap alone (through the panel its
// window is docked in), so that they draw that view and not the whole
// window; a frame that changes what the layer prints tells of the window.
TEST_F(KLOpenGLLayerTest, AFrameThatPrintsAsTheLastTellsOfTheLayersBitmapAlone)
{
    for (const bool docked : {false, true})
    {
        SCOPED_TRACE(docked ? "docked" : "own window");
        const auto panel = klplatform::HeadlessWindow::Create("Panel");
        if (docked)
        {
            window->SetDockPanel(panel->GetNumber());
            panel->Show();
        }
        const auto desktop = std::make_shared<RecordingDesktop>();
        klplatform::AddWindowView(desktop);
        layer->SetNextPixelBuffer(Quadrants(640, 480));
        ASSERT_TRUE(Pass());
        desktop->changes = 0;
        desktop->bitmaps.clear();
        layer->SetNextPixelBuffer(Quadrants(320, 240));
        ASSERT_TRUE(Pass());
        EXPECT_GE(desktop->changes, 1) << "a new size prints";
        EXPECT_TRUE(desktop->bitmaps.empty());

        desktop->changes = 0;
        layer->SetNextPixelBuffer(Quadrants(320, 240));
        ASSERT_TRUE(Pass());
        EXPECT_EQ(desktop->changes, 0);
        ASSERT_EQ(desktop->bitmaps.size(), 1u);
        EXPECT_EQ(desktop->bitmaps[0].window, (docked ? panel : window)->GetNumber());
        EXPECT_EQ(desktop->bitmaps[0].view, layer->GetID());
        EXPECT_EQ(desktop->bitmaps[0].bitmap, layer->DescribeTree().bitmap);

        layer->SetNextPixelBuffer(Quadrants(640, 480));
        ASSERT_TRUE(Pass());
        EXPECT_GE(desktop->changes, 1) << "back to the first size";
        EXPECT_EQ(desktop->bitmaps.size(), 1u);
        klplatform::RemoveWindowView(desktop);
        window->SetDockPanel(0);
        panel->Hide();
    }
}

TEST(KLOpenGLLayerWindowlessTest, ALayerInNoWindowDrawsNothing)
{
    const auto loop = klplatform::MainLoop::Create();
    const auto layer = KLOpenGLLayer::Create({0, 0, 100, 100}, *loop);
    layer->SetNextPixelBuffer(Quadrants(10, 10));
    layer->Draw();
    layer->Draw();
    EXPECT_FALSE(layer->GetDrawnBitmap());
    EXPECT_EQ(layer->ContextsMade(), 0);
    EXPECT_EQ(layer->PrintedLine()->second, "not drawn");
    EXPECT_FALSE(layer->WriteSnapshot(std::string(::testing::TempDir()) + "/none.png"));
}

}  // namespace
}  // namespace klgui
