#include "platform/desktop/BlackScreenX11.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include <algorithm>

#include "platform/desktop/XErrors.h"

namespace klplatform
{

bool BlackScreenX11::IsAvailable(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    int fixesMajor = 0;
    int fixesMinor = 0;
    return XCompositeQueryExtension(display, &eventBase, &errorBase) &&
           XCompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2) &&
           XRenderQueryExtension(display, &eventBase, &errorBase) &&
           XFixesQueryExtension(display, &eventBase, &errorBase) &&
           XFixesQueryVersion(display, &fixesMajor, &fixesMinor) && fixesMajor >= 2 &&
           XShapeQueryExtension(display, &eventBase, &errorBase);
}

BlackScreenX11::BlackScreenX11(Display* display, Window root, Visual* visual, int depth,
                               const std::vector<ScreenArea>& monitors, unsigned width,
                               unsigned height)
    : m_display(display), m_root(root), m_visual(visual), m_depth(depth)
{
    XCompositeRedirectSubwindows(m_display, m_root, CompositeRedirectAutomatic);
    Cover(monitors, width, height);
}

BlackScreenX11::~BlackScreenX11()
{
    for (const Window window : m_cover)
    {
        XDestroyWindow(m_display, window);
    }
    FreeTarget();
    XCompositeUnredirectSubwindows(m_display, m_root, CompositeRedirectAutomatic);
    XSync(m_display, False);
    TakeXError();
}

void BlackScreenX11::Cover(const std::vector<ScreenArea>& monitors, unsigned width, unsigned height)
{
    if (width != m_width || height != m_height || m_target == 0)
    {
        FreeTarget();
        MakeTarget(width, height);
    }
    if (monitors == m_monitors && !m_cover.empty())
    {
        return;
    }
    for (const Window window : m_cover)
    {
        XDestroyWindow(m_display, window);
    }
    m_cover.clear();
    m_monitors = monitors;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(m_display, DefaultScreen(m_display));
    for (const ScreenArea& monitor : monitors)
    {
        const Window window = XCreateWindow(
            m_display, m_root, monitor.left, monitor.top,
            static_cast<unsigned>(std::max(1, monitor.right - monitor.left)),
            static_cast<unsigned>(std::max(1, monitor.bottom - monitor.top)), 0, CopyFromParent,
            InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XStoreName(m_display, window, "Black screen");
        // No input shape: the pointer, and with it the keyboard's focus,
        // find the windows beneath, where the partner's input goes.
        const XserverRegion none = XFixesCreateRegion(m_display, nullptr, 0);
        XFixesSetWindowShapeRegion(m_display, window, ShapeInput, 0, 0, none);
        XFixesDestroyRegion(m_display, none);
        XMapRaised(m_display, window);
        m_cover.push_back(window);
    }
    XSync(m_display, False);
}

void BlackScreenX11::MakeTarget(unsigned width, unsigned height)
{
    m_width = width;
    m_height = height;
    m_target = XCreatePixmap(m_display, m_root, std::max(1u, width), std::max(1u, height),
                             static_cast<unsigned>(m_depth));
    m_targetPicture = XRenderCreatePicture(
        m_display, m_target, XRenderFindVisualFormat(m_display, m_visual), 0, nullptr);
}

void BlackScreenX11::FreeTarget()
{
    if (m_targetPicture != 0)
    {
        XRenderFreePicture(m_display, m_targetPicture);
        m_targetPicture = 0;
    }
    if (m_target != 0)
    {
        XFreePixmap(m_display, m_target);
        m_target = 0;
    }
}

void BlackScreenX11::RaiseCover()
{
    for (const Window window : m_cover)
    {
        XRaiseWindow(m_display, window);
    }
}

Drawable BlackScreenX11::Compose()
{
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_display, m_root, &rootReturn, &parent, &children, &count))
    {
        count = 0;
    }
    // Bottom to top; the cover belongs above all others.
    std::vector<Window> stack(children, children + count);
    if (children != nullptr)
    {
        XFree(children);
    }
    const auto firstCover = std::find_if(
        stack.begin(), stack.end(),
        [this](Window window)
        { return std::find(m_cover.begin(), m_cover.end(), window) != m_cover.end(); });
    if (static_cast<std::size_t>(stack.end() - firstCover) != m_cover.size())
    {
        RaiseCover();
    }
    const XRenderColor black{0, 0, 0, 0xffff};
    XRenderFillRectangle(m_display, PictOpSrc, m_targetPicture, &black, 0, 0, m_width, m_height);
    DrawWallpaper();
    for (const Window window : stack)
    {
        if (std::find(m_cover.begin(), m_cover.end(), window) != m_cover.end())
        {
            continue;
        }
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, window, &attributes) ||
            attributes.map_state != IsViewable || attributes.c_class != InputOutput)
        {
            continue;
        }
        XRenderPictFormat* format = XRenderFindVisualFormat(m_display, attributes.visual);
        if (format == nullptr)
        {
            continue;
        }
        // The window's own picture, its border included.
        const Pixmap pixmap = XCompositeNameWindowPixmap(m_display, window);
        const Picture picture = XRenderCreatePicture(m_display, pixmap, format, 0, nullptr);
        const bool translucent = format->type == PictTypeDirect && format->direct.alphaMask != 0;
        const auto outside = static_cast<unsigned>(2 * attributes.border_width);
        XRenderComposite(m_display, translucent ? PictOpOver : PictOpSrc, picture, None,
                         m_targetPicture, 0, 0, 0, 0, attributes.x, attributes.y,
                         static_cast<unsigned>(attributes.width) + outside,
                         static_cast<unsigned>(attributes.height) + outside);
        XRenderFreePicture(m_display, picture);
        XFreePixmap(m_display, pixmap);
    }
    // A window gone between the list and its picture is passed over.
    XSync(m_display, False);
    TakeXError();
    return m_target;
}

void BlackScreenX11::DrawWallpaper()
{
    const Atom property = XInternAtom(m_display, "_XROOTPMAP_ID", True);
    if (property == None)
    {
        return;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, m_root, property, 0, 1, False, XA_PIXMAP, &type, &format,
                           &items, &after, &data) != Success ||
        data == nullptr)
    {
        return;
    }
    const Pixmap wallpaper = items == 1 && format == 32 ? *reinterpret_cast<Pixmap*>(data) : 0;
    XFree(data);
    if (wallpaper == 0)
    {
        return;
    }
    const Picture picture = XRenderCreatePicture(
        m_display, wallpaper, XRenderFindVisualFormat(m_display, m_visual), 0, nullptr);
    XRenderComposite(m_display, PictOpSrc, picture, None, m_targetPicture, 0, 0, 0, 0, 0, 0,
                     m_width, m_height);
    XRenderFreePicture(m_display, picture);
}

}  // namespace klplatform
