#include "platform/desktop/DisplayModesX11.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/desktop/XErrors.h"

namespace klplatform
{
namespace
{

struct FreeResources
{
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct FreeOutput
{
    void operator()(XRROutputInfo* output) const { XRRFreeOutputInfo(output); }
};
struct FreeCrtc
{
    void operator()(XRRCrtcInfo* crtc) const { XRRFreeCrtcInfo(crtc); }
};
using Resources = std::unique_ptr<XRRScreenResources, FreeResources>;
using OutputInfo = std::unique_ptr<XRROutputInfo, FreeOutput>;
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, FreeCrtc>;

std::uint32_t RefreshOf(const XRRModeInfo& mode)
{
    const double lines = static_cast<double>(mode.hTotal) * static_cast<double>(mode.vTotal);
    return lines > 0 ? static_cast<std::uint32_t>(std::lround(mode.dotClock / lines)) : 0;
}

const XRRModeInfo* ModeWithId(const XRRScreenResources& resources, RRMode id)
{
    for (int index = 0; index < resources.nmode; ++index)
    {
        if (resources.modes[index].id == id)
        {
            return &resources.modes[index];
        }
    }
    return nullptr;
}

// Where a CRTC shows, turned as it is.
struct Extent
{
    std::int64_t right = 0;
    std::int64_t bottom = 0;
};

Extent ExtentOf(const XRRCrtcInfo& crtc, std::uint32_t width, std::uint32_t height)
{
    const bool turned = (crtc.rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
    return {crtc.x + static_cast<std::int64_t>(turned ? height : width),
            crtc.y + static_cast<std::int64_t>(turned ? width : height)};
}

}  // namespace

struct DisplayModesX11::Connection
{
    Display* display = nullptr;
    Window root = 0;
    // What the first change replaced, and what it set.
    bool changed = false;
    RRCrtc crtcBefore = 0;
    RRMode modeBefore = 0;
    RRMode modeSet = 0;
    int widthBefore = 0;
    int heightBefore = 0;
    int widthMmBefore = 0;
    int heightMmBefore = 0;

    ~Connection()
    {
        if (display != nullptr)
        {
            XCloseDisplay(display);
        }
    }

    // Xlib's idea of the root's size (DisplayWidth and its millimetres)
    // follows the server's screen-change events only: those that came up to
    // now are taken in.
    void TakeScreenChanges()
    {
        XSync(display, False);
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            XRRUpdateConfiguration(&event);
        }
    }

    // The main output's CRTC as it shows now; resources kept for the calls
    // that need them.
    struct Main
    {
        Resources resources;
        OutputInfo output;
        CrtcInfo crtc;
        RRCrtc crtcId = 0;
    };

    std::optional<Main> FindMain() const
    {
        Main main;
        main.resources.reset(XRRGetScreenResourcesCurrent(display, root));
        if (!main.resources)
        {
            return std::nullopt;
        }
        const auto showing = [&](RROutput id) -> bool
        {
            OutputInfo output(XRRGetOutputInfo(display, main.resources.get(), id));
            if (!output || output->connection != RR_Connected || output->crtc == 0)
            {
                return false;
            }
            CrtcInfo shown(XRRGetCrtcInfo(display, main.resources.get(), output->crtc));
            if (!shown || shown->mode == 0)
            {
                return false;
            }
            main.crtcId = output->crtc;
            main.output = std::move(output);
            main.crtc = std::move(shown);
            return true;
        };
        const RROutput primary = XRRGetOutputPrimary(display, root);
        if (primary != 0 && showing(primary))
        {
            return main;
        }
        for (int index = 0; index < main.resources->noutput; ++index)
        {
            if (showing(main.resources->outputs[index]))
            {
                return main;
            }
        }
        return std::nullopt;
    }

    // The root's size that holds every CRTC, the main one at that size.
    Extent RootFor(const Main& main, std::uint32_t width, std::uint32_t height) const
    {
        Extent whole = ExtentOf(*main.crtc, width, height);
        for (int index = 0; index < main.resources->ncrtc; ++index)
        {
            const RRCrtc id = main.resources->crtcs[index];
            if (id == main.crtcId)
            {
                continue;
            }
            CrtcInfo other(XRRGetCrtcInfo(display, main.resources.get(), id));
            if (other && other->mode != 0)
            {
                const Extent extent = ExtentOf(*other, other->width, other->height);
                whole.right = std::max(whole.right, extent.right);
                whole.bottom = std::max(whole.bottom, extent.bottom);
            }
        }
        return whole;
    }

    // Drives the main CRTC at `mode` with the root at `width` × `height`
    // (millimetres as given), the root grown first where the CRTC needs
    // more room and shrunk after it. Under a server grab: no other client
    // sees the screen half changed.
    bool Drive(const Main& main, RRMode mode, int rootWidth, int rootHeight, int widthMm,
               int heightMm)
    {
        const int screen = DefaultScreen(display);
        const int nowWidth = DisplayWidth(display, screen);
        const int nowHeight = DisplayHeight(display, screen);
        XGrabServer(display);
        if (rootWidth > nowWidth || rootHeight > nowHeight)
        {
            XRRSetScreenSize(display, root, std::max(rootWidth, nowWidth),
                             std::max(rootHeight, nowHeight), std::max(widthMm, 1),
                             std::max(heightMm, 1));
        }
        const Status status = XRRSetCrtcConfig(
            display, main.resources.get(), main.crtcId, CurrentTime, main.crtc->x, main.crtc->y,
            mode, main.crtc->rotation, main.crtc->outputs, main.crtc->noutput);
        if (status == RRSetConfigSuccess && (rootWidth != nowWidth || rootHeight != nowHeight))
        {
            XRRSetScreenSize(display, root, rootWidth, rootHeight, std::max(widthMm, 1),
                             std::max(heightMm, 1));
        }
        XUngrabServer(display);
        XSync(display, False);
        const bool refused = TakeXError();
        return status == RRSetConfigSuccess && !refused;
    }
};

DisplayModesX11::DisplayModesX11(const std::string& display) : m_x(std::make_unique<Connection>())
{
    KeepXErrorsNonFatal();
    m_x->display = XOpenDisplay(display.c_str());
    if (m_x->display == nullptr)
    {
        throw std::runtime_error("the X display " + display + " cannot be opened");
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(m_x->display, &eventBase, &errorBase) ||
        !XRRQueryVersion(m_x->display, &major, &minor) || (major == 1 && minor < 2))
    {
        throw std::runtime_error("the X display " + display + " has no RANDR 1.2");
    }
    m_x->root = DefaultRootWindow(m_x->display);
    XRRSelectInput(m_x->display, m_x->root, RRScreenChangeNotifyMask);
}

DisplayModesX11::~DisplayModesX11()
{
    Restore();
}

std::vector<DisplayMode> DisplayModesX11::Modes()
{
    const auto main = m_x->FindMain();
    std::vector<DisplayMode> modes;
    if (!main)
    {
        return modes;
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> fastest;
    for (int index = 0; index < main->output->nmode; ++index)
    {
        const XRRModeInfo* mode = ModeWithId(*main->resources, main->output->modes[index]);
        if (mode != nullptr && (mode->modeFlags & RR_Interlace) == 0)
        {
            std::uint32_t& refresh = fastest[{mode->width, mode->height}];
            refresh = std::max(refresh, RefreshOf(*mode));
        }
    }
    if (fastest.size() < 2)
    {
        return modes;
    }
    for (auto entry = fastest.rbegin(); entry != fastest.rend(); ++entry)
    {
        modes.push_back({entry->first.first, entry->first.second, entry->second});
    }
    return modes;
}

std::optional<DisplayMode> DisplayModesX11::Current()
{
    const auto main = m_x->FindMain();
    if (!main)
    {
        return std::nullopt;
    }
    const XRRModeInfo* mode = ModeWithId(*main->resources, main->crtc->mode);
    return DisplayMode{main->crtc->width, main->crtc->height, mode ? RefreshOf(*mode) : 0};
}

bool DisplayModesX11::Change(std::uint32_t width, std::uint32_t height)
{
    const auto main = m_x->FindMain();
    if (!main)
    {
        return false;
    }
    const XRRModeInfo* chosen = nullptr;
    for (int index = 0; index < main->output->nmode; ++index)
    {
        const XRRModeInfo* mode = ModeWithId(*main->resources, main->output->modes[index]);
        if (mode != nullptr && mode->width == width && mode->height == height &&
            (mode->modeFlags & RR_Interlace) == 0 &&
            (chosen == nullptr || RefreshOf(*mode) > RefreshOf(*chosen)))
        {
            chosen = mode;
        }
    }
    if (chosen == nullptr)
    {
        return false;
    }
    if (chosen->id == main->crtc->mode)
    {
        return true;  // at that size already
    }
    m_x->TakeScreenChanges();
    const int screen = DefaultScreen(m_x->display);
    const int nowWidth = DisplayWidth(m_x->display, screen);
    const int nowHeight = DisplayHeight(m_x->display, screen);
    const int nowWidthMm = DisplayWidthMM(m_x->display, screen);
    const int nowHeightMm = DisplayHeightMM(m_x->display, screen);
    if (!m_x->changed)
    {
        m_x->crtcBefore = main->crtcId;
        m_x->modeBefore = main->crtc->mode;
        m_x->widthBefore = nowWidth;
        m_x->heightBefore = nowHeight;
        m_x->widthMmBefore = nowWidthMm;
        m_x->heightMmBefore = nowHeightMm;
    }
    const Extent whole = m_x->RootFor(*main, width, height);
    const int rootWidth = static_cast<int>(whole.right);
    const int rootHeight = static_cast<int>(whole.bottom);
    // The screen keeps its dots per millimetre.
    const auto millimetres = [](int pixels, int nowPixels, int nowMm)
    { return nowPixels > 0 ? static_cast<int>(std::lround(1.0 * pixels * nowMm / nowPixels)) : 0; };
    if (!m_x->Drive(*main, chosen->id, rootWidth, rootHeight,
                    millimetres(rootWidth, nowWidth, nowWidthMm),
                    millimetres(rootHeight, nowHeight, nowHeightMm)))
    {
        return false;
    }
    m_x->changed = true;
    m_x->modeSet = chosen->id;
    return true;
}

void DisplayModesX11::Restore()
{
    if (!m_x->changed)
    {
        return;
    }
    m_x->changed = false;
    const auto main = m_x->FindMain();
    // Someone else's choice since stays.
    if (!main || main->crtcId != m_x->crtcBefore || main->crtc->mode != m_x->modeSet)
    {
        return;
    }
    m_x->TakeScreenChanges();
    m_x->Drive(*main, m_x->modeBefore, m_x->widthBefore, m_x->heightBefore, m_x->widthMmBefore,
               m_x->heightMmBefore);
}

}  // namespace klplatform
