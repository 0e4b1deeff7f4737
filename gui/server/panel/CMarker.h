#pragma once

#include <memory>
#include <string>

namespace klgui
{

// A pointer marker: a small window with a partner's name, placed where the
// partner points on this computer's screen and hidden again after a while.
//
// Threads: MoveTo, SetText and HideAfter from any thread (they hand the
// window work to the main thread without waiting); SetHidden changes the
// window in the calling thread.
class CMarker
{
public:
    // A new marker of this platform, hidden.
    static std::shared_ptr<CMarker> Create();

    virtual ~CMarker() = default;
    // Places the marker at (x, y) of the selected display, y counted from
    // the top. A move while the previous one is still queued is dropped.
    virtual void MoveTo(int x, int y) = 0;
    virtual void SetText(const std::wstring& text) = 0;
    // Hides the marker after that many milliseconds; a later call restarts
    // the delay.
    virtual void HideAfter(int milliseconds) = 0;
    virtual void SetHidden(bool hidden) = 0;
};

}  // namespace klgui
