/*
 * Tests a view that shows an account's picture from raw ARGB pixels, or a named placeholder when
 * it has no usable ones. The same view is followed through three outlets: the printed line, the
 * description a desktop view draws from, and a PNG snapshot. Helpers build pixel blocks of known
 * colours, so that sizes, pointers and single pixels can be compared. The print count of a shown
 * window tells whether a change printed it once, and whether setting the same values again printed
 * nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace klplatform
{
namespace
{

// Prints the window on request and returns that text; the capture begins here, so what Show
// printed earlier is not in it.
std::string PrintedBy(const std::shared_ptr<HeadlessWindow>& window)
{
    testing::internal::CaptureStdout();
    window->Print();
    return testing::internal::GetCapturedStdout();
}

// A picture of one colour, or of four quadrants (top left, top right,
// bottom left, bottom right).
std::shared_ptr<const PicturePixels> Quadrants(int width, int height, std::uint32_t topLeft,
                                               std::uint32_t topRight, std::uint32_t bottomLeft,
                                               std::uint32_t bottomRight)
{
    auto pixels = std::make_shared<PicturePixels>();
    pixels->width = width;
    pixels->height = height;
    // Pixels go in row by row from the top, width * height in all. With an odd size the middle
    // column or row falls to the right or bottom: for width 5, x 0 and 1 are left, 2 to 4 right.
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const bool left = x < width / 2;
            const bool top = y < height / 2;
            pixels->argb.push_back(top ? (left ? topLeft : topRight)
                                       : (left ? bottomLeft : bottomRight));
        }
    }
    return pixels;
}

std::shared_ptr<const PicturePixels> Filled(int width, int height, std::uint32_t argb)
{
    return Quadrants(width, height, argb, argb, argb, argb);
}

TEST(PixelPictureViewTest, PrintsItsAccountAndItsPixelSizeOrPlaceholder)
{
    auto broken = std::make_shared<PicturePixels>();
    broken->width = 64;
    broken->height = 64;
    // 64 * 63 = 4032 values for a size that needs 4096, one row short, so the picture does not
    // count as whole.
    broken->argb.assign(64 * 63, 0xff000000u);
    const struct
    {
        const char* account;
        std::shared_ptr<const PicturePixels> pixels;
        const char* line;
    } cases[] = {
        {"anna@loopback.test", Filled(64, 64, 0xff336699u), "  Picture anna@loopback.test: 64x64"},
        {"4711", nullptr, "  Picture 4711: placeholder"},
        {"", Filled(16, 8, 0xffffffffu), "  Picture: 16x8"},
        // Pixels that do not fill their size are none.
        {"ben", broken, "  Picture ben: placeholder"},
        {"ben", std::make_shared<PicturePixels>(), "  Picture ben: placeholder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const auto window = HeadlessWindow::Create("Faces");
        const auto view =
            std::make_shared<PixelPictureView>(c.account, "ApplicationIcon", c.pixels);
        view->SetFrame({10, 10, 64, 64});
        window->GetContentView()->AddSubview(view);
        window->Show();
        // The line is searched with its line break, so that a longer value such as 64x640 would
        // not pass for 64x64.
        const std::string printed = PrintedBy(window);
        EXPECT_NE(printed.find(std::string(c.line) + "\n"), std::string::npos) << printed;

        // What the desktop view draws: the pixels themselves (or none), the
        // placeholder by name and the frame.
        const ViewDescription described = view->DescribeTree();
        EXPECT_EQ(described.kind, ViewKind::PixelPicture);
        EXPECT_EQ(described.picture.normal, "ApplicationIcon");
        // Must hold before the frame is dereferenced below.
        ASSERT_TRUE(described.frame);
        EXPECT_EQ(*described.frame, (WindowFrame{10, 10, 64, 64}));
        if (c.pixels && c.pixels->IsWhole())
        {
            // Compares the pointers: the description shares the view's pixels and does not copy
            // them.
            EXPECT_EQ(described.pixels, c.pixels);
        }
        else
        {
            EXPECT_EQ(described.pixels, nullptr);
        }
        window->Hide();
    }
}

TEST(PixelPictureViewTest, ANewPictureOrAccountPrintsTheWindowAgain)
{
    const auto window = HeadlessWindow::Create("Faces again");
    const auto view = std::make_shared<PixelPictureView>("4711", "ApplicationIcon");
    window->GetContentView()->AddSubview(view);
    window->Show();
    // The base for the counts below. Each ++printed demands exactly one more print, and a plain
    // printed demands none.
    int printed = window->GetPrintCount();

    view->SetPixels(Filled(128, 128, 0xff000000u));
    EXPECT_EQ(window->GetPrintCount(), ++printed);
    EXPECT_EQ(window->GetLabel("Picture 4711"), "128x128");
    view->SetAccount("anna@loopback.test");
    EXPECT_EQ(window->GetPrintCount(), ++printed);
    EXPECT_EQ(window->GetLabel("Picture anna@loopback.test"), "128x128");
    // The account is part of the label, so the old label is gone once the account changes.
    EXPECT_FALSE(window->GetLabel("Picture 4711"));
    view->SetAccount("anna@loopback.test");
    EXPECT_EQ(window->GetPrintCount(), printed) << "nothing changed";
    view->SetPixels(nullptr);
    EXPECT_EQ(window->GetPrintCount(), ++printed);
    EXPECT_EQ(window->GetLabel("Picture anna@loopback.test"), "placeholder");

    // A new account and its pixels together print once, in their new form.
    testing::internal::CaptureStdout();
    view->SetPicture("ben@loopback.test", "ApplicationIcon", Filled(64, 64, 0xffffffffu));
    const std::string printedOnce = testing::internal::GetCapturedStdout();
    EXPECT_EQ(window->GetPrintCount(), ++printed);
    EXPECT_NE(printedOnce.find("  Picture ben@loopback.test: 64x64\n"), std::string::npos)
        << printedOnce;
    // Hands back the very pixels the view holds, so account, placeholder and picture are all
    // unchanged.
    view->SetPicture("ben@loopback.test", "ApplicationIcon", view->GetPixels());
    EXPECT_EQ(window->GetPrintCount(), printed) << "nothing changed";
    window->Hide();
}

// The model's own snapshot of a window with account pictures, read back by
// Pillow: each picture's pixels at its frame (scaled, nested, blended over
// the white background), hidden ones and the space around left white.
TEST(PixelPictureViewTest, TheSnapshotHoldsEachPicturesPixelsAtItsFrame)
{
    // Pillow reads the PNG back independently of the code that wrote it; without it the test is
    // skipped, not failed.
    if (!kltest::PythonAvailable() || !kltest::RunPython("import PIL"))
    {
        GTEST_SKIP() << "no python3 with Pillow";
    }
    const auto window = HeadlessWindow::Create("Snapshot Faces");
    window->SetFrame({300, 200, 200, 120});
    const auto content = window->GetContentView();
    // 64 × 64 pixels over 40 × 40 points; rows 10 to 49 from the top.
    const auto scaled = std::make_shared<PixelPictureView>(
        "anna", "", Quadrants(64, 64, 0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffff00u));
    // Frames count y from the bottom of the 120 point high content: 120 - 70 - 40 = 10 is the top
    // row. Each quadrant shrinks to 20 × 20, so red covers x 10 to 29 and rows 10 to 29.
    scaled->SetFrame({10, 70, 40, 40});
    content->AddSubview(scaled);
    // Half-transparent black inside a view at (100, 20): at x 108 to 139,
    // rows 60 to 91.
    const auto box = std::make_shared<HeadlessView>();
    box->SetFrame({100, 20, 80, 80});
    content->AddSubview(box);
    const auto blended = std::make_shared<PixelPictureView>("ben", "", Filled(16, 16, 0x80000000u));
    // The box's origin is added: x is 100 + 8 = 108, the top edge 20 + 8 + 32 = 60 from the
    // bottom, which is row 120 - 60 = 60.
    blended->SetFrame({8, 8, 32, 32});
    box->AddSubview(blended);
    const auto hidden = std::make_shared<PixelPictureView>("hidden", "", Filled(4, 4, 0xff000000u));
    // Were it drawn, its black would cover x 60 to 79 and rows 30 to 49; the sample at (70, 40)
    // lies in there.
    hidden->SetFrame({60, 70, 20, 20});
    hidden->SetHidden(true);
    content->AddSubview(hidden);
    window->Show();

    kltest::TempDir dir;
    const std::string path = dir.File("faces.png");
    const WindowCommandAnswer answer = HandleWindowCommandLine("snapshot Snapshot Faces " + path);
    ASSERT_TRUE(answer.acted) << answer.refusal;
    // Prints the size first, then one line of red, green, blue and alpha for each sampled point,
    // in the order of the expected list.
    const auto read = kltest::RunPython(
        "import sys\n"
        "from PIL import Image\n"
        "image = Image.open(sys.argv[1]).convert('RGBA')\n"
        "print(image.size[0], image.size[1])\n"
        "for x, y in ((20, 20), (40, 20), (20, 40), (40, 40), (123, 75), (70, 40), (150, 100),\n"
        "             (5, 5), (199, 119)):\n"
        "    print(*image.getpixel((x, y)))\n",
        {path});
    ASSERT_TRUE(read);
    // The four quadrants, the blended picture, the hidden one, then three points of bare
    // background. Alpha 0x80 is 128 of 255, so black over white leaves 255 - 128 = 127.
    const std::vector<std::vector<int>> expected = {
        {255, 0, 0, 255},     {0, 255, 0, 255},     {0, 0, 255, 255},
        {255, 255, 0, 255},   {127, 127, 127, 255}, {255, 255, 255, 255},
        {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
    };
    std::istringstream lines(*read);
    int width = 0;
    int height = 0;
    lines >> width >> height;
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 120);
    for (const auto& pixel : expected)
    {
        for (int channel = 0; channel < 4; ++channel)
        {
            int value = -1;
            lines >> value;
            // A difference of up to 2 is allowed for rounding in scaling and blending.
            EXPECT_NEAR(value, pixel[static_cast<std::size_t>(channel)], 2)
                << "channel " << channel << " of " << *read;
        }
    }

    // A folder that is not there: refused with the system's reason.
    const WindowCommandAnswer refused =
        HandleWindowCommandLine("snapshot Snapshot Faces " + dir.File("none/faces.png"));
    EXPECT_FALSE(refused.acted);
    EXPECT_NE(refused.refusal.find("No such file or directory"), std::string::npos)
        << refused.refusal;
    window->Hide();
}

}  // namespace
}  // namespace klplatform
