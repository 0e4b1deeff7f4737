#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#include <vector>

#include "platform/desktop/ScreenAreas.h"

namespace klplatform
{

// The black screen of a shared display (ScreenCaptureX11's): a black
// override-redirect window over each monitor, kept above every other
// window and taking no input (the partner's goes to the windows beneath),
// while the picture for the partner is composed from the windows
// beneath them. Each top-level window keeps its own picture meanwhile (the
// server composes them onto the screen itself, Composite's automatic
// redirection), which is drawn into a picture of the root's size in their
// stacking order. The root window's own background has no picture of its
// own there: it stays black in the composed one, unless a wallpaper is set
// as the root's pixmap (_XROOTPMAP_ID), which is drawn beneath.
//
// Works on the capture's connection, on its thread.
class BlackScreenX11
{
public:
    // Whether the server has what it takes (Composite 0.2, RENDER, and
    // XFIXES 2 with SHAPE for a cover that takes no input).
    static bool IsAvailable(Display* display);

    // Redirects the root's windows and covers `monitors`.
    BlackScreenX11(Display* display, Window root, Visual* visual, int depth,
                   const std::vector<ScreenArea>& monitors, unsigned width, unsigned height);
    // Removes the cover and the redirection.
    ~BlackScreenX11();
    BlackScreenX11(const BlackScreenX11&) = delete;
    BlackScreenX11& operator=(const BlackScreenX11&) = delete;

    // Covers these monitors from now on, the root of that size.
    void Cover(const std::vector<ScreenArea>& monitors, unsigned width, unsigned height);
    // Raises the cover where a window came above it, and composes the
    // windows beneath into the picture answered (to be read as the root).
    Drawable Compose();

private:
    void MakeTarget(unsigned width, unsigned height);
    void FreeTarget();
    void RaiseCover();
    void DrawWallpaper();

    Display* const m_display;
    const Window m_root;
    Visual* const m_visual;
    const int m_depth;
    std::vector<Window> m_cover;
    std::vector<ScreenArea> m_monitors;
    Pixmap m_target = 0;
    Picture m_targetPicture = 0;
    unsigned m_width = 0;
    unsigned m_height = 0;
};

}  // namespace klplatform
