// An X client whose window covers the whole screen and changes every pixel
// in every frame, for runs that measure how fast a shared X display reaches
// the partner: a moving pattern over all of it, and two rows of 32 cells
// that show the frame's number and the number of keys the window received
// in binary (a cell with a bright green channel is a 1, most significant
// first), where the desktop program's test pattern shows its own, so that
// the partner's remote-screen probe reads them alike.
//
// Usage: kl_x11_animator [frames per second] [everything|cells]
// (on $DISPLAY; 60 and everything by default: with "cells" the pattern
// stays still after the first frame and only the two rows of cells are
// drawn again, as on a desktop where little changes.) Prints "animating"
// once its window shows; runs until killed.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{

// The cells' places, as the pattern screen lays them out: row 4 of its
// 64-pixel grid, cells of 8 x 16 from 16, 16 into the row, the key count 24
// below the counter.
constexpr int kCellLeft = 16;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kCounterTop = 4 * 64 + 16;
constexpr int kKeysTop = kCounterTop + 24;

void DrawCells(std::uint32_t* pixels, int stride, int top, std::uint32_t value)
{
    for (int bit = 0; bit < 32; ++bit)
    {
        const bool set = ((value >> (31 - bit)) & 1u) != 0;
        const std::uint32_t colour = set ? 0x00FF00u : 0x000000u;
        for (int y = top; y < top + kCellHeight; ++y)
        {
            std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = kCellLeft + bit * kCellWidth; x < kCellLeft + (bit + 1) * kCellWidth; ++x)
            {
                row[x] = colour;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int perSecond = argc > 1 ? std::atoi(argv[1]) : 60;
    const bool everything = argc <= 2 || std::strcmp(argv[2], "cells") != 0;
    if (perSecond <= 0 || perSecond > 1000 ||
        (argc > 2 && everything && std::strcmp(argv[2], "everything") != 0))
    {
        std::fprintf(stderr, "usage: kl_x11_animator [1 to 1000] [everything|cells]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || !XShmQueryExtension(display))
    {
        std::fprintf(stderr, "no X display with MIT-SHM\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    XSetWindowAttributes attributes{};
    // Above everything, with no window manager to place it.
    attributes.override_redirect = True;
    attributes.event_mask = KeyPressMask | ExposureMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    const GC gc = XCreateGC(display, window, 0, nullptr);

    XShmSegmentInfo segment{};
    XImage* image =
        XShmCreateImage(display, DefaultVisual(display, screen),
                        static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr,
                        &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr || image->bits_per_pixel != 32)
    {
        std::fprintf(stderr, "no 32-bit picture of the screen\n");
        return 1;
    }
    segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height,
                           IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    XShmAttach(display, &segment);
    XSync(display, False);
    // Gone with the last detach, whenever the process ends.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    auto* pixels = reinterpret_cast<std::uint32_t*>(image->data);
    const int stride = image->bytes_per_line / 4;

    std::printf("animating\n");
    std::fflush(stdout);
    const auto interval = std::chrono::microseconds(1000000 / perSecond);
    auto due = std::chrono::steady_clock::now();
    std::uint32_t keys = 0;
    for (std::uint32_t frame = 0;; ++frame)
    {
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress)
            {
                ++keys;
            }
        }
        // Every pixel another colour than in the frame before: bands that
        // move four pixels a frame, over a gradient down the screen.
        for (int y = 0; (everything || frame == 0) && y < height; ++y)
        {
            std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            const std::uint32_t blue = static_cast<std::uint32_t>(y * 255 / height);
            for (int x = 0; x < width; ++x)
            {
                const std::uint32_t band = static_cast<std::uint32_t>(x + 4 * frame) & 0xFF;
                row[x] = (band << 16) | ((band ^ frame) & 0x7F) << 8 | (blue ^ (frame & 1));
            }
        }
        DrawCells(pixels, stride, kCounterTop, frame);
        DrawCells(pixels, stride, kKeysTop, keys);
        if (everything || frame == 0)
        {
            XShmPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), False);
        }
        else
        {
            // Only the cells' rows.
            XShmPutImage(display, window, gc, image, 0, kCounterTop, 0, kCounterTop,
                         static_cast<unsigned>(kCellLeft + 32 * kCellWidth),
                         static_cast<unsigned>(kKeysTop + kCellHeight - kCounterTop), False);
        }
        XSync(display, False);
        due += interval;
        const auto now = std::chrono::steady_clock::now();
        if (due < now)
        {
            due = now;
        }
        std::this_thread::sleep_until(due);
    }
}
