#include "platform/desktop/ScreenCaptureX11.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>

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

// Updates until `done` holds; false when it did not within ten seconds (the
// server tells the capture's connection in its own time).
bool UpdateUntil(ScreenCaptureX11& capture, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        capture.Update();
        if (done())
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string Describe(const std::vector<DisplayMonitor>& monitors)
{
    std::string text;
    for (const DisplayMonitor& monitor : monitors)
    {
        text += monitor.name + " " + std::to_string(monitor.area.left) + "," +
                std::to_string(monitor.area.top) + "-" + std::to_string(monitor.area.right) + "," +
                std::to_string(monitor.area.bottom) + (monitor.primary ? " primary; " : "; ");
    }
    return text;
}

bool RunXrandr(const std::string& arguments)
{
    return std::system(("xrandr --display \"$DISPLAY\" " + arguments + " >/dev/null").c_str()) == 0;
}

TEST(ScreenCaptureX11Test, MonitorsAreRandrsThePrimaryFirstAndFollowTheirChanges)
{
    ScreenCaptureX11 capture(std::getenv("DISPLAY"));
    capture.Update();
    ASSERT_EQ(capture.GetMonitors().size(), 1u) << "the server's one output";
    EXPECT_EQ(capture.GetMonitors()[0].area,
              (ScreenArea{0, 0, static_cast<std::int32_t>(capture.GetWidth()),
                          static_cast<std::int32_t>(capture.GetHeight())}));

    ASSERT_TRUE(RunXrandr("--setmonitor \\*right 300/300x200/200+400+100 none"));
    ASSERT_TRUE(RunXrandr("--setmonitor left 400/400x768/768+0+0 screen"));
    // The primary one first, though it lies right of the other.
    const std::vector<DisplayMonitor> expected = {
        {"right", {400, 100, 700, 300}, true},
        {"left", {0, 0, 400, 768}, false},
    };
    EXPECT_TRUE(UpdateUntil(capture, [&] { return capture.GetMonitors() == expected; }))
        << Describe(capture.GetMonitors());

    ASSERT_TRUE(RunXrandr("--delmonitor right"));
    ASSERT_TRUE(RunXrandr("--delmonitor left"));
    EXPECT_TRUE(UpdateUntil(capture, [&] { return capture.GetMonitors().size() == 1; }));
}

// A window of its own pointer shape, as a terminal has.
TEST(ScreenCaptureX11Test, ThePointersShapeIsTakenOnceEachTimeItChanges)
{
    Display* display = XOpenDisplay(std::getenv("DISPLAY"));
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 200, 200, 0, 0, 0);
    const Cursor text = XCreateFontCursor(display, XC_xterm);
    XDefineCursor(display, window, text);
    XMapWindow(display, window);
    XWarpPointer(display, None, root, 0, 0, 0, 0, 600, 500);
    XSync(display, False);

    ScreenCaptureX11 capture(std::getenv("DISPLAY"));
    std::optional<PointerShape> first;
    ASSERT_TRUE(
        UpdateUntil(capture, [&] { return (first = capture.TakePointerShape()).has_value(); }));
    EXPECT_EQ(capture.GetPointerX(), 600);
    EXPECT_EQ(capture.GetPointerY(), 500);
    EXPECT_FALSE(capture.TakePointerShape()) << "taken once";

    XWarpPointer(display, None, root, 0, 0, 0, 0, 100, 100);
    XSync(display, False);
    std::optional<PointerShape> over;
    ASSERT_TRUE(
        UpdateUntil(capture, [&] { return (over = capture.TakePointerShape()).has_value(); }));
    EXPECT_EQ(capture.GetPointerX(), 100);
    EXPECT_NE(over->serial, first->serial);
    EXPECT_NE(over->pixels, first->pixels);
    EXPECT_EQ(over->pixels.size(), std::size_t{over->width} * over->height);
    EXPECT_LT(over->hotSpotX, static_cast<std::int32_t>(over->width));

    // Back on the root: the shape seen first again, from what was kept.
    XWarpPointer(display, None, root, 0, 0, 0, 0, 600, 500);
    XSync(display, False);
    std::optional<PointerShape> again;
    ASSERT_TRUE(
        UpdateUntil(capture, [&] { return (again = capture.TakePointerShape()).has_value(); }));
    EXPECT_EQ(again->serial, first->serial);
    EXPECT_EQ(again->pixels, first->pixels);

    XFreeCursor(display, text);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

TEST(ScreenCaptureX11Test, AHiddenWindowIsPaintedOutWhereverItIsAndWhatWasBehindItComesBack)
{
    Display* display = XOpenDisplay(std::getenv("DISPLAY"));
    ASSERT_NE(display, nullptr);
    // What the server paints where a window leaves.
    XSetWindowBackground(display, DefaultRootWindow(display), 0x204060);
    XClearWindow(display, DefaultRootWindow(display));
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 50, 40, 100, 60,
                                              2, 0xFFFFFF, 0xFFFFFF);
    XMapWindow(display, window);
    XSync(display, False);

    ScreenCaptureX11 capture(std::getenv("DISPLAY"));
    ASSERT_TRUE(UpdateUntil(capture, [&] { return PixelAt(capture, 100, 70) == 0xFFFFFFu; }));
    capture.SetHiddenWindows({window, 0x7FFFFFF0});
    std::vector<ScreenArea> changed = capture.Update();
    // Its border too; the unknown window is passed over.
    EXPECT_TRUE(Covers(changed, {50, 40, 154, 104}));
    EXPECT_EQ(PixelAt(capture, 100, 70), 0u);
    EXPECT_EQ(PixelAt(capture, 51, 41), 0u);
    EXPECT_EQ(PixelAt(capture, 154, 104), 0x204060u);

    XMoveWindow(display, window, 300, 200);
    XSync(display, False);
    ASSERT_TRUE(UpdateUntil(capture, [&] { return PixelAt(capture, 320, 220) == 0u; }));
    EXPECT_EQ(PixelAt(capture, 100, 70), 0x204060u) << "the root behind where it was";

    capture.SetHiddenWindows({});
    ASSERT_TRUE(UpdateUntil(capture, [&] { return PixelAt(capture, 320, 220) == 0xFFFFFFu; }));
    XDestroyWindow(display, window);
    XSetWindowBackground(display, DefaultRootWindow(display), 0);
    XClearWindow(display, DefaultRootWindow(display));
    XCloseDisplay(display);
}

// The root's pixel that the person at the display sees now.
std::uint32_t SeenAt(Display* display, int x, int y)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        return 0xFFFFFFFFu;
    }
    const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// With the black screen on, the person at the display sees black over the
// monitor, also over a window put above everything later, while the
// picture still shows the windows beneath and what they draw meanwhile (the
// root's own background is black in it); switched off, both see the
// desktop again.
TEST(ScreenCaptureX11Test, TheBlackScreenHidesTheDesktopFromThePersonAtItButNotFromThePicture)
{
    Display* display = XOpenDisplay(std::getenv("DISPLAY"));
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, 0x204060);
    XClearWindow(display, root);
    const Window window = XCreateSimpleWindow(display, root, 50, 40, 100, 60, 0, 0, 0xFFFFFF);
    XMapWindow(display, window);
    XSync(display, False);

    ScreenCaptureX11 capture(std::getenv("DISPLAY"));
    ASSERT_TRUE(UpdateUntil(capture, [&] { return PixelAt(capture, 100, 70) == 0xFFFFFFu; }));
    ASSERT_TRUE(capture.CanBlackenScreen());
    ASSERT_TRUE(capture.SetBlackScreen(true));
    EXPECT_TRUE(capture.HasBlackScreen());
    capture.Update();
    EXPECT_EQ(PixelAt(capture, 100, 70), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(capture, 10, 10), 0u);
    EXPECT_EQ(SeenAt(display, 100, 70), 0u);
    EXPECT_EQ(SeenAt(display, 10, 10), 0u);
    // The pointer finds the window beneath, where its clicks and, without a
    // window manager, the keys go.
    XWarpPointer(display, None, root, 0, 0, 0, 0, 100, 70);
    Window under = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    ASSERT_TRUE(XQueryPointer(display, root, &under, &child, &x, &y, &windowX, &windowY, &mask));
    EXPECT_EQ(child, window);

    // Drawn beneath the black screen.
    XSetWindowBackground(display, window, 0xFF0000);
    XClearWindow(display, window);
    // A window that comes above all others, as a menu does.
    XSetWindowAttributes above{};
    above.override_redirect = True;
    above.background_pixel = 0x00FF00;
    const Window menu =
        XCreateWindow(display, root, 400, 300, 50, 50, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &above);
    XMapRaised(display, menu);
    XSync(display, False);
    ASSERT_TRUE(UpdateUntil(capture,
                            [&] {
                                return PixelAt(capture, 100, 70) == 0xFF0000u &&
                                       PixelAt(capture, 410, 310) == 0x00FF00u;
                            }));
    EXPECT_EQ(SeenAt(display, 100, 70), 0u);
    EXPECT_EQ(SeenAt(display, 410, 310), 0u);

    ASSERT_TRUE(capture.SetBlackScreen(false));
    EXPECT_FALSE(capture.HasBlackScreen());
    ASSERT_TRUE(UpdateUntil(capture, [&] { return PixelAt(capture, 10, 10) == 0x204060u; }));
    EXPECT_EQ(PixelAt(capture, 100, 70), 0xFF0000u);
    EXPECT_EQ(SeenAt(display, 100, 70), 0xFF0000u);
    EXPECT_EQ(SeenAt(display, 410, 310), 0x00FF00u);
    XDestroyWindow(display, menu);
    XDestroyWindow(display, window);
    XSetWindowBackground(display, root, 0);
    XClearWindow(display, root);
    XCloseDisplay(display);
}

// The output's size changed while the display is shared (Xorg's dummy
// driver, run under run_under_xorg_dummy.py; xrandr as the person at the
// display uses it): the update after it answers the whole picture at the
// new size, which shrinks and grows again; the monitor follows, and what is
// drawn then is read at its place up to the new far corner.
TEST(CaptureOnAModeSettingServerTest, APictureOfTheNewSizeFollowsAChangeOfTheOutputsMode)
{
    Painter painter;
    ASSERT_TRUE(painter.Open());
    ScreenCaptureX11 capture(std::getenv("DISPLAY"));
    capture.Update();
    ASSERT_EQ(capture.GetWidth(), 1280u);
    ASSERT_EQ(capture.GetHeight(), 1024u);
    const struct
    {
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t colour;
    } sizes[] = {{1024, 768, 0xFF8000}, {800, 600, 0x00FF00}, {1280, 1024, 0x0000FF}};
    for (const auto& size : sizes)
    {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(name);
        ASSERT_TRUE(RunXrandr("-s " + name));
        // The update that finds the new size answers the whole picture.
        std::vector<ScreenArea> changed;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (capture.GetWidth() != size.width && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            changed = capture.Update();
        }
        ASSERT_EQ(capture.GetWidth(), size.width);
        const ScreenArea whole{0, 0, static_cast<std::int32_t>(size.width),
                               static_cast<std::int32_t>(size.height)};
        EXPECT_EQ(changed, std::vector<ScreenArea>{whole});
        EXPECT_EQ(capture.GetHeight(), size.height);
        EXPECT_GE(capture.GetStride(), size.width * 4);
        ASSERT_EQ(capture.GetMonitors().size(), 1u);
        EXPECT_EQ(capture.GetMonitors()[0].area, whole) << Describe(capture.GetMonitors());

        const auto right = static_cast<int>(size.width);
        const auto bottom = static_cast<int>(size.height);
        painter.Fill(0x204060, 0, 0, size.width, size.height);
        painter.Fill(size.colour, right - 20, bottom - 10, 20, 10);
        EXPECT_TRUE(UpdateUntil(
            capture,
            [&] { return PixelAt(capture, size.width - 1, size.height - 1) == size.colour; }));
        EXPECT_EQ(PixelAt(capture, size.width - 21, size.height - 1), 0x204060u);
        EXPECT_EQ(PixelAt(capture, size.width - 20, size.height - 10), size.colour);
        EXPECT_EQ(PixelAt(capture, 0, 0), 0x204060u);
    }
}

// The screen can shrink after an update took the server's events and before
// it reads the picture: here another client holds the server while the
// update waits for its first answer, and shrinks the screen meanwhile, so
// that the read of the old size reaches the server after the change.
TEST(CaptureOnAModeSettingServerTest, AScreenShrunkWhileAnUpdateWaitsIsReadAtItsNewSize)
{
    ScreenCaptureX11 capture(std::getenv("DISPLAY"));
    capture.Update();
    ASSERT_EQ(capture.GetWidth(), 1280u);
    Display* holder = XOpenDisplay(std::getenv("DISPLAY"));
    ASSERT_NE(holder, nullptr);
    const Window root = DefaultRootWindow(holder);
    XRRScreenConfiguration* configuration = XRRGetScreenInfo(holder, root);
    ASSERT_NE(configuration, nullptr);
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(configuration, &count);
    int smaller = -1;
    for (int i = 0; i < count; ++i)
    {
        if (sizes[i].width == 800 && sizes[i].height == 600)
        {
            smaller = i;
        }
    }
    ASSERT_GE(smaller, 0) << "the server offers 800x600";
    Rotation rotation = 0;
    XRRConfigCurrentConfiguration(configuration, &rotation);

    XGrabServer(holder);
    XSync(holder, False);
    std::exception_ptr failure;
    std::thread update(
        [&]
        {
            try
            {
                capture.Update();
            }
            catch (...)
            {
                failure = std::current_exception();
            }
        });
    // The update takes the events it has at once, without the server, and
    // then waits for the server's answer to its first question.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XRRSetScreenConfig(holder, configuration, root, smaller, rotation, CurrentTime);
    XUngrabServer(holder);
    XSync(holder, False);
    update.join();
    XRRFreeScreenConfigInfo(configuration);
    XCloseDisplay(holder);

    EXPECT_FALSE(failure) << "the update of the shrunk screen failed";
    EXPECT_EQ(capture.GetWidth(), 800u);
    EXPECT_EQ(capture.GetHeight(), 600u);
    EXPECT_TRUE(RunXrandr("-s 1280x1024"));
}

TEST(ScreenCaptureX11Test, ADisplayThatCannotBeOpenedIsAnError)
{
    EXPECT_THROW(ScreenCaptureX11(":999"), std::runtime_error);
}

}  // namespace
}  // namespace klplatform
