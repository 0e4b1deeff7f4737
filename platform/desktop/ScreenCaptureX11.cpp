#include "platform/desktop/ScreenCaptureX11.h"

#include "platform/desktop/XErrors.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <stdexcept>

namespace klplatform
{

struct ScreenCaptureX11::Connection
{
    Display* display = nullptr;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    bool attached = false;
    Damage damage = 0;
    XserverRegion region = 0;

    ~Connection()
    {
        if (display == nullptr)
        {
            return;
        }
        if (region != 0)
        {
            XFixesDestroyRegion(display, region);
        }
        if (damage != 0)
        {
            XDamageDestroy(display, damage);
        }
        if (attached)
        {
            XShmDetach(display, &segment);
            XSync(display, False);
        }
        if (image != nullptr)
        {
            // The pixels are the segment's: the image gives up only itself.
            image->data = nullptr;
            XDestroyImage(image);
        }
        if (segment.shmaddr != nullptr && segment.shmaddr != reinterpret_cast<char*>(-1))
        {
            shmdt(segment.shmaddr);
        }
        XCloseDisplay(display);
    }
};

ScreenCaptureX11::ScreenCaptureX11(const std::string& display) : m_x(std::make_unique<Connection>())
{
    KeepXErrorsNonFatal();
    m_x->display = XOpenDisplay(display.c_str());
    if (m_x->display == nullptr)
    {
        throw std::runtime_error("the X display " + display + " cannot be opened");
    }
    if (!XShmQueryExtension(m_x->display))
    {
        throw std::runtime_error("the X display " + display + " offers no shared memory");
    }
    const int screen = DefaultScreen(m_x->display);
    m_x->root = RootWindow(m_x->display, screen);
    m_x->visual = DefaultVisual(m_x->display, screen);
    m_x->depth = DefaultDepth(m_x->display, screen);
    m_x->width = static_cast<std::uint32_t>(DisplayWidth(m_x->display, screen));
    m_x->height = static_cast<std::uint32_t>(DisplayHeight(m_x->display, screen));
    m_x->image = XShmCreateImage(m_x->display, m_x->visual, static_cast<unsigned>(m_x->depth),
                                 ZPixmap, nullptr, &m_x->segment, m_x->width, m_x->height);
    if (m_x->image == nullptr || m_x->image->bits_per_pixel != 32 ||
        m_x->visual->c_class != TrueColor)
    {
        throw std::runtime_error("the root window of " + display + " is no 32-bit picture");
    }
    const std::size_t bytes = static_cast<std::size_t>(m_x->image->bytes_per_line) * m_x->height;
    m_x->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_x->segment.shmid < 0)
    {
        throw std::runtime_error("no shared memory for the screen's picture");
    }
    m_x->segment.shmaddr = static_cast<char*>(shmat(m_x->segment.shmid, nullptr, 0));
    m_x->image->data = m_x->segment.shmaddr;
    m_x->segment.readOnly = False;
    if (m_x->segment.shmaddr == reinterpret_cast<char*>(-1))
    {
        shmctl(m_x->segment.shmid, IPC_RMID, nullptr);
        m_x->image->data = nullptr;
        throw std::runtime_error("the screen's shared memory cannot be mapped");
    }
    TakeXError();
    m_x->attached = XShmAttach(m_x->display, &m_x->segment) != 0;
    XSync(m_x->display, False);
    // The server's refusal comes back as an error, not as a return value.
    const bool refused = TakeXError();
    // Marked for removal at once: the segment goes with the last detach,
    // also when this process is killed.
    shmctl(m_x->segment.shmid, IPC_RMID, nullptr);
    if (!m_x->attached || refused)
    {
        // A server on another machine (or in another IPC namespace) cannot
        // reach the segment.
        m_x->attached = false;
        throw std::runtime_error("the X server of " + display + " cannot use shared memory");
    }
    int eventBase = 0;
    int errorBase = 0;
    if (XDamageQueryExtension(m_x->display, &eventBase, &errorBase) &&
        XFixesQueryExtension(m_x->display, &eventBase, &errorBase))
    {
        m_x->damage = XDamageCreate(m_x->display, m_x->root, XDamageReportNonEmpty);
        m_x->region = XFixesCreateRegion(m_x->display, nullptr, 0);
    }
}

ScreenCaptureX11::~ScreenCaptureX11() = default;

std::uint32_t ScreenCaptureX11::GetWidth() const
{
    return m_x->width;
}

std::uint32_t ScreenCaptureX11::GetHeight() const
{
    return m_x->height;
}

std::uint32_t ScreenCaptureX11::GetStride() const
{
    return static_cast<std::uint32_t>(m_x->image->bytes_per_line);
}

std::uint8_t* ScreenCaptureX11::GetPixels() const
{
    return reinterpret_cast<std::uint8_t*>(m_x->segment.shmaddr);
}

bool ScreenCaptureX11::HasDamage() const
{
    return m_x->damage != 0;
}

std::vector<ScreenArea> ScreenCaptureX11::Update()
{
    const ScreenArea whole{0, 0, static_cast<std::int32_t>(m_x->width),
                           static_cast<std::int32_t>(m_x->height)};
    if (!HasDamage() || m_first)
    {
        if (HasDamage())
        {
            // What was drawn before this read is in it.
            XDamageSubtract(m_x->display, m_x->damage, None, None);
        }
        m_first = false;
        ReadRows({0, whole.bottom});
        return {whole};
    }
    // The notifications only say that something was drawn; the region
    // says where. Both are taken at once.
    while (XPending(m_x->display) > 0)
    {
        XEvent event;
        XNextEvent(m_x->display, &event);
    }
    XDamageSubtract(m_x->display, m_x->damage, None, m_x->region);
    int count = 0;
    XRectangle* rectangles = XFixesFetchRegion(m_x->display, m_x->region, &count);
    std::vector<ScreenArea> areas;
    areas.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const XRectangle& r = rectangles[i];
        areas.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
    }
    if (rectangles != nullptr)
    {
        XFree(rectangles);
    }
    areas = ClipToScreen(areas, m_x->width, m_x->height);
    for (const ScreenRows& rows : RowsOf(areas))
    {
        ReadRows(rows);
    }
    return areas;
}

void ScreenCaptureX11::ReadRows(const ScreenRows& rows)
{
    // An image over the segment's rows from `rows.top` on: the server writes
    // whole rows of the root's width, which is the picture's own layout.
    XImage* band =
        XShmCreateImage(m_x->display, m_x->visual, static_cast<unsigned>(m_x->depth), ZPixmap,
                        m_x->segment.shmaddr + static_cast<std::size_t>(rows.top) * GetStride(),
                        &m_x->segment, m_x->width, static_cast<unsigned>(rows.bottom - rows.top));
    if (band == nullptr)
    {
        throw std::runtime_error("no image for the screen's rows");
    }
    const Bool read = XShmGetImage(m_x->display, m_x->root, band, 0, rows.top, AllPlanes);
    band->data = nullptr;
    XDestroyImage(band);
    if (!read)
    {
        throw std::runtime_error("the X server refused to hand over the screen");
    }
}

}  // namespace klplatform
