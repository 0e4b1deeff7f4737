#include "platform/desktop/ScreenCaptureX11.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "platform/desktop/BlackScreenX11.h"
#include "platform/desktop/XErrors.h"

namespace klplatform
{
namespace
{

// Pointer shapes kept by serial: a desktop shows a few dozen at most.
constexpr std::size_t kShapesKept = 64;
// Monitors are read again at least every this many updates: a monitor that
// `xrandr --setmonitor` adds or removes is not told to every server's
// clients.
constexpr unsigned kUpdatesBetweenMonitorReads = 30;
// The largest side of a pointer shape taken; larger ones are not pointers.
constexpr std::uint32_t kLargestShape = 256;

}  // namespace

struct ScreenCaptureX11::Connection
{
    Display* display = nullptr;
    std::string name;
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
    int randrEventBase = -1;
    int fixesEventBase = -1;
    bool monitorsStale = true;
    unsigned updatesSinceMonitors = 0;
    bool resized = false;
    std::vector<DisplayMonitor> monitors;
    std::int32_t pointerX = 0;
    std::int32_t pointerY = 0;
    bool shapeStale = true;
    std::uint64_t shapeSerial = 0;
    std::optional<PointerShape> newShape;
    std::map<std::uint64_t, PointerShape> shapes;
    std::vector<std::uint64_t> hiddenWindows;
    std::vector<ScreenArea> hiddenAreas;
    bool canBlacken = false;
    // While the person at the display sees black; the picture is composed
    // beneath it then.
    std::unique_ptr<BlackScreenX11> black;
    // What the picture is read from: the root, or the composed picture.
    Drawable source = 0;

    std::vector<ScreenArea> MonitorAreas() const
    {
        std::vector<ScreenArea> areas;
        for (const DisplayMonitor& monitor : monitors)
        {
            areas.push_back(monitor.area);
        }
        return areas;
    }

    // The segment and its image of the root's current size.
    void Allocate()
    {
        image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                &segment, width, height);
        if (image == nullptr || image->bits_per_pixel != 32 || visual->c_class != TrueColor)
        {
            throw std::runtime_error("the root window of " + name + " is no 32-bit picture");
        }
        const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
        segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment.shmid < 0)
        {
            throw std::runtime_error("no shared memory for the screen's picture");
        }
        segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        segment.readOnly = False;
        if (segment.shmaddr == reinterpret_cast<char*>(-1))
        {
            segment.shmaddr = nullptr;
            shmctl(segment.shmid, IPC_RMID, nullptr);
            throw std::runtime_error("the screen's shared memory cannot be mapped");
        }
        image->data = segment.shmaddr;
        TakeXError();
        attached = XShmAttach(display, &segment) != 0;
        XSync(display, False);
        // The server's refusal comes back as an error, not as a return value.
        const bool refused = TakeXError();
        // Marked for removal at once: the segment goes with the last detach,
        // also when this process is killed.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (!attached || refused)
        {
            // A server on another machine (or in another IPC namespace)
            // cannot reach the segment.
            attached = false;
            throw std::runtime_error("the X server of " + name + " cannot use shared memory");
        }
    }

    void Release()
    {
        if (attached)
        {
            XShmDetach(display, &segment);
            XSync(display, False);
            attached = false;
        }
        if (image != nullptr)
        {
            // The pixels are the segment's: the image gives up only itself.
            image->data = nullptr;
            XDestroyImage(image);
            image = nullptr;
        }
        if (segment.shmaddr != nullptr)
        {
            shmdt(segment.shmaddr);
            segment.shmaddr = nullptr;
        }
    }

    ~Connection()
    {
        if (display == nullptr)
        {
            return;
        }
        black.reset();
        if (region != 0)
        {
            XFixesDestroyRegion(display, region);
        }
        if (damage != 0)
        {
            XDamageDestroy(display, damage);
        }
        Release();
        XCloseDisplay(display);
    }
};

ScreenCaptureX11::ScreenCaptureX11(const std::string& display) : m_x(std::make_unique<Connection>())
{
    KeepXErrorsNonFatal();
    m_x->name = display;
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
    m_x->Allocate();
    m_x->source = m_x->root;
    m_x->canBlacken = BlackScreenX11::IsAvailable(m_x->display);
    int eventBase = 0;
    int errorBase = 0;
    if (XFixesQueryExtension(m_x->display, &eventBase, &errorBase))
    {
        m_x->fixesEventBase = eventBase;
        XFixesSelectCursorInput(m_x->display, m_x->root, XFixesDisplayCursorNotifyMask);
        if (XDamageQueryExtension(m_x->display, &eventBase, &errorBase))
        {
            m_x->damage = XDamageCreate(m_x->display, m_x->root, XDamageReportNonEmpty);
            m_x->region = XFixesCreateRegion(m_x->display, nullptr, 0);
        }
    }
    int major = 0;
    int minor = 0;
    if (XRRQueryExtension(m_x->display, &eventBase, &errorBase) &&
        XRRQueryVersion(m_x->display, &major, &minor) && (major > 1 || minor >= 5))
    {
        m_x->randrEventBase = eventBase;
        XRRSelectInput(
            m_x->display, m_x->root,
            RRScreenChangeNotifyMask | RROutputChangeNotifyMask | RRCrtcChangeNotifyMask);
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

const std::vector<DisplayMonitor>& ScreenCaptureX11::GetMonitors() const
{
    return m_x->monitors;
}

std::int32_t ScreenCaptureX11::GetPointerX() const
{
    return m_x->pointerX;
}

std::int32_t ScreenCaptureX11::GetPointerY() const
{
    return m_x->pointerY;
}

std::optional<PointerShape> ScreenCaptureX11::TakePointerShape()
{
    std::optional<PointerShape> shape;
    shape.swap(m_x->newShape);
    return shape;
}

void ScreenCaptureX11::TakeEvents()
{
    while (XPending(m_x->display) > 0)
    {
        XEvent event;
        XNextEvent(m_x->display, &event);
        if (m_x->randrEventBase >= 0 && event.type >= m_x->randrEventBase &&
            event.type <= m_x->randrEventBase + RRNotify)
        {
            // The root's size as the event tells it, for DisplayWidth.
            XRRUpdateConfiguration(&event);
            m_x->monitorsStale = true;
        }
        else if (m_x->fixesEventBase >= 0 && event.type == m_x->fixesEventBase + XFixesCursorNotify)
        {
            const auto* notify = reinterpret_cast<const XFixesCursorNotifyEvent*>(&event);
            if (notify->cursor_serial != m_x->shapeSerial)
            {
                m_x->shapeSerial = notify->cursor_serial;
                m_x->shapeStale = true;
            }
        }
    }
}

void ScreenCaptureX11::ReadMonitors()
{
    m_x->monitorsStale = false;
    m_x->updatesSinceMonitors = 0;
    const int screen = DefaultScreen(m_x->display);
    const auto width = static_cast<std::uint32_t>(DisplayWidth(m_x->display, screen));
    const auto height = static_cast<std::uint32_t>(DisplayHeight(m_x->display, screen));
    if (width != m_x->width || height != m_x->height)
    {
        m_x->Release();
        m_x->width = width;
        m_x->height = height;
        m_x->Allocate();
        m_x->resized = true;
    }
    std::vector<DisplayMonitor> monitors;
    int count = 0;
    XRRMonitorInfo* found =
        m_x->randrEventBase >= 0 ? XRRGetMonitors(m_x->display, m_x->root, True, &count) : nullptr;
    for (int i = 0; i < count; ++i)
    {
        DisplayMonitor monitor;
        char* name = found[i].name != None ? XGetAtomName(m_x->display, found[i].name) : nullptr;
        if (name != nullptr)
        {
            monitor.name = name;
            XFree(name);
        }
        monitor.area = {found[i].x, found[i].y, found[i].x + found[i].width,
                        found[i].y + found[i].height};
        monitor.primary = found[i].primary != 0;
        const std::vector<ScreenArea> inside = ClipToScreen({monitor.area}, width, height);
        if (!inside.empty())
        {
            monitor.area = inside.front();
            monitors.push_back(monitor);
        }
    }
    if (found != nullptr)
    {
        XRRFreeMonitors(found);
    }
    if (monitors.empty())
    {
        monitors.push_back(DisplayMonitor{
            "screen",
            {0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)},
            true});
    }
    std::stable_sort(monitors.begin(), monitors.end(),
                     [](const DisplayMonitor& a, const DisplayMonitor& b)
                     {
                         if (a.primary != b.primary)
                         {
                             return a.primary;
                         }
                         return a.area.top != b.area.top ? a.area.top < b.area.top
                                                         : a.area.left < b.area.left;
                     });
    m_x->monitors = std::move(monitors);
}

void ScreenCaptureX11::ReadPointerShape()
{
    m_x->shapeStale = false;
    const auto kept = m_x->shapes.find(m_x->shapeSerial);
    if (kept != m_x->shapes.end())
    {
        m_x->newShape = kept->second;
        return;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(m_x->display);
    if (image == nullptr)
    {
        return;
    }
    PointerShape shape;
    shape.serial = image->cursor_serial;
    shape.width = std::min<std::uint32_t>(image->width, kLargestShape);
    shape.height = std::min<std::uint32_t>(image->height, kLargestShape);
    shape.hotSpotX = image->xhot;
    shape.hotSpotY = image->yhot;
    shape.pixels.resize(static_cast<std::size_t>(shape.width) * shape.height);
    // Xlib hands the 32-bit pixels as longs.
    for (std::uint32_t y = 0; y < shape.height; ++y)
    {
        for (std::uint32_t x = 0; x < shape.width; ++x)
        {
            shape.pixels[static_cast<std::size_t>(y) * shape.width + x] =
                static_cast<std::uint32_t>(
                    image->pixels[static_cast<std::size_t>(y) * image->width + x]);
        }
    }
    XFree(image);
    m_x->shapeSerial = shape.serial;
    if (m_x->shapes.size() >= kShapesKept)
    {
        m_x->shapes.erase(m_x->shapes.begin());
    }
    m_x->shapes[shape.serial] = shape;
    m_x->newShape = std::move(shape);
}

void ScreenCaptureX11::SetHiddenWindows(std::vector<std::uint64_t> windows)
{
    m_x->hiddenWindows = std::move(windows);
}

std::vector<ScreenArea> ScreenCaptureX11::PaintHiddenWindows()
{
    std::vector<ScreenArea> areas;
    for (const std::uint64_t id : m_x->hiddenWindows)
    {
        const auto window = static_cast<Window>(id);
        XWindowAttributes attributes{};
        Window child = 0;
        int x = 0;
        int y = 0;
        TakeXError();
        // A window gone since is refused, not fatal.
        if (!XGetWindowAttributes(m_x->display, window, &attributes) || TakeXError() ||
            attributes.map_state != IsViewable ||
            !XTranslateCoordinates(m_x->display, window, m_x->root, -attributes.border_width,
                                   -attributes.border_width, &x, &y, &child))
        {
            continue;
        }
        const std::int32_t border = 2 * attributes.border_width;
        const std::vector<ScreenArea> inside =
            ClipToScreen({{x, y, x + attributes.width + border, y + attributes.height + border}},
                         m_x->width, m_x->height);
        for (const ScreenArea& area : inside)
        {
            for (std::int32_t row = area.top; row < area.bottom; ++row)
            {
                auto* pixels = reinterpret_cast<std::uint32_t*>(
                    GetPixels() + static_cast<std::size_t>(row) * GetStride());
                std::fill(pixels + area.left, pixels + area.right, 0u);
            }
            areas.push_back(area);
        }
    }
    return areas;
}

std::vector<ScreenArea> ScreenCaptureX11::Update()
{
    std::vector<ScreenArea> areas;
    try
    {
        areas = ReadChanges();
    }
    catch (const ScreenReadRefused&)
    {
        // The root may change its size between the events taken and the
        // read (a resolution chosen by the partner, xrandr): the server
        // refuses a read of the old size, and the change's event is on its
        // way. Read again at the size the server tells; refused at that
        // size, the screen is lost.
        if (!SizeChangedMeanwhile())
        {
            throw;
        }
        areas = ReadChanges();
    }
    if (m_x->hiddenWindows.empty() && m_x->hiddenAreas.empty())
    {
        return areas;
    }
    // Where a hidden window was and is no more shows what lies there.
    std::vector<ScreenArea> hidden = PaintHiddenWindows();
    std::vector<ScreenArea> uncovered;
    for (const ScreenArea& was : m_x->hiddenAreas)
    {
        if (std::find(hidden.begin(), hidden.end(), was) == hidden.end())
        {
            uncovered.push_back(was);
        }
    }
    if (!uncovered.empty())
    {
        for (const ScreenRows& rows : RowsOf(uncovered))
        {
            ReadRows(rows);
        }
        // The rows read again may hold a hidden window too.
        hidden = PaintHiddenWindows();
    }
    m_x->hiddenAreas = hidden;
    areas.insert(areas.end(), uncovered.begin(), uncovered.end());
    areas.insert(areas.end(), hidden.begin(), hidden.end());
    return areas;
}

std::vector<ScreenArea> ScreenCaptureX11::ReadChanges()
{
    TakeEvents();
    if (++m_x->updatesSinceMonitors >= kUpdatesBetweenMonitorReads)
    {
        m_x->monitorsStale = true;
    }
    if (m_x->monitorsStale)
    {
        ReadMonitors();
    }
    if (m_x->shapeStale && m_x->fixesEventBase >= 0)
    {
        ReadPointerShape();
    }
    Window rootReturn = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    if (XQueryPointer(m_x->display, m_x->root, &rootReturn, &child, &x, &y, &windowX, &windowY,
                      &mask))
    {
        m_x->pointerX = x;
        m_x->pointerY = y;
    }
    const ScreenArea whole{0, 0, static_cast<std::int32_t>(m_x->width),
                           static_cast<std::int32_t>(m_x->height)};
    m_x->source = m_x->root;
    if (m_x->black)
    {
        m_x->black->Cover(m_x->MonitorAreas(), m_x->width, m_x->height);
        m_x->source = m_x->black->Compose();
    }
    // Beneath the black screen the root's damage tells nothing.
    if (!HasDamage() || m_first || m_x->resized || m_x->black)
    {
        if (HasDamage())
        {
            // What was drawn before this read is in it.
            XDamageSubtract(m_x->display, m_x->damage, None, None);
        }
        m_first = false;
        m_x->resized = false;
        ReadRows({0, whole.bottom});
        return {whole};
    }
    // The notifications only say that something was drawn; the region
    // says where.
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
    const Bool read = XShmGetImage(m_x->display, m_x->source, band, 0, rows.top, AllPlanes);
    band->data = nullptr;
    XDestroyImage(band);
    if (!read)
    {
        throw ScreenReadRefused();
    }
}

bool ScreenCaptureX11::SizeChangedMeanwhile()
{
    XSync(m_x->display, False);
    TakeXError();
    TakeEvents();
    const int screen = DefaultScreen(m_x->display);
    return static_cast<std::uint32_t>(DisplayWidth(m_x->display, screen)) != m_x->width ||
           static_cast<std::uint32_t>(DisplayHeight(m_x->display, screen)) != m_x->height;
}

bool ScreenCaptureX11::CanBlackenScreen() const
{
    return m_x->canBlacken;
}

bool ScreenCaptureX11::SetBlackScreen(bool on)
{
    if (!on)
    {
        m_x->black.reset();
        // What the cover hid comes back in whole.
        m_first = true;
        return true;
    }
    if (!m_x->canBlacken)
    {
        return false;
    }
    if (!m_x->black)
    {
        m_x->black =
            std::make_unique<BlackScreenX11>(m_x->display, m_x->root, m_x->visual, m_x->depth,
                                             m_x->MonitorAreas(), m_x->width, m_x->height);
    }
    return true;
}

bool ScreenCaptureX11::HasBlackScreen() const
{
    return m_x->black != nullptr;
}

}  // namespace klplatform
