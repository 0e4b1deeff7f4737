#include "platform/desktop/ScreenCaptureX11.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace klplatform
{
namespace
{

// Draws on the root window of the test's X server as another client would.
class Painter
{
public:
    Painter() : m_display(XOpenDisplay(std::getenv("DISPLAY")))
    {
        if (m_display != nullptr)
        {
            m_root = DefaultRootWindow(m_display);
            m_gc = XCreateGC(m_display, m_root, 0, nullptr);
        }
    }
    ~Painter()
    {
        if (m_display != nullptr)
        {
            XFreeGC(m_display, m_gc);
            XCloseDisplay(m_display);
        }
    }
    bool Open() const { return m_display != nullptr; }
    void Fill(std::uint32_t colour, int x, int y, unsigned width, unsigned height)
    {
        XSetForeground(m_display, m_gc, colour);
        XFillRectangle(m_display, m_root, m_gc, x, y, width, height);
        XSync(m_display, False);
    }

private:
    Display* m_display;
    Window m_root = 0;
    GC m_gc = nullptr;
};

std::uint32_t PixelAt(const ScreenCaptureX11& capture, std::uint32_t x, std::uint32_t y)
{
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, capture.GetPixels() + y * capture.GetStride() + x * 4, 4);
    return pixel & 0xFFFFFF;
}

bool Covers(const std::vector<ScreenArea>& areas, const ScreenArea& drawn)
{
    for (const ScreenArea& area : areas)
    {
        if (area.left <= drawn.left && area.top <= drawn.top && area.right >= drawn.right &&
            area.bottom >= drawn.bottom)
        {
            return true;
        }
    }
    return false;
}

TEST(ScreenCaptureX11Test, OnlyWhatWasDrawnIsReportedAndReadAfterTheWholeFirstPicture)
{
    Painter painter;
    ASSERT_TRUE(painter.Open());
    painter.Fill(0x204060, 0, 0, 4000, 4000);
    ScreenCaptureX11 capture(std::getenv("DISPLAY"));
    ASSERT_TRUE(capture.HasDamage());
    const ScreenArea whole{0, 0, static_cast<std::int32_t>(capture.GetWidth()),
                           static_cast<std::int32_t>(capture.GetHeight())};
    EXPECT_EQ(capture.Update(), std::vector<ScreenArea>{whole});
    EXPECT_EQ(PixelAt(capture, 5, 5), 0x204060u);
    EXPECT_TRUE(capture.Update().empty()) << "nothing was drawn";

    // Drawn behind the capture's back: the picture keeps the old pixels
    // until an update reads the damaged rows, and pixels outside them.
    painter.Fill(0xFF8000, 100, 50, 30, 20);
    painter.Fill(0x00FF00, 10, 200, 5, 5);
    EXPECT_EQ(PixelAt(capture, 110, 60), 0x204060u);
    const std::vector<ScreenArea> changed = capture.Update();
    EXPECT_TRUE(Covers(changed, {100, 50, 130, 70}));
    EXPECT_TRUE(Covers(changed, {10, 200, 15, 205}));
    for (const ScreenArea& area : changed)
    {
        EXPECT_LE(area.Pixels(), 30 * 20) << "only the drawn areas";
    }
    EXPECT_EQ(PixelAt(capture, 110, 60), 0xFF8000u);
    EXPECT_EQ(PixelAt(capture, 129, 69), 0xFF8000u);
    EXPECT_EQ(PixelAt(capture, 130, 70), 0x204060u);
    EXPECT_EQ(PixelAt(capture, 12, 202), 0x00FF00u);
    EXPECT_TRUE(capture.Update().empty());
}

TEST(ScreenCaptureX11Test, ADisplayThatCannotBeOpenedIsAnError)
{
    EXPECT_THROW(ScreenCaptureX11(":999"), std::runtime_error);
}

}  // namespace
}  // namespace klplatform
