#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/system/CRect.h"

namespace klshared
{

// The number of monitors in the process-wide list.
int GetMonitorCount();

// One display mode of a list of screen resolutions.
struct _devicemode
{
    std::uint16_t size = 20;
    std::int32_t bitsPerPixel = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frequency = 0;

    bool operator==(const _devicemode& other) const
    {
        return size == other.size && bitsPerPixel == other.bitsPerPixel && width == other.width &&
               height == other.height && frequency == other.frequency;
    }
};

// The process-wide list of this computer's online monitors, the main
// display first. Built at first use and rebuilt on the main thread when the
// window system reports that displays were added, removed or rearranged
// (coalesced by MonitorInfoHelper). Readers on any thread take the list
// lock; the records they get stay valid after the list is replaced.
class CMonitorInfo
{
public:
    // One monitor; never changed once it is in a list.
    struct MonitorSettings
    {
        // In global desktop coordinates (origin top left of the main display).
        CRect bounds;
        std::wstring name;
        std::int32_t bitsPerPixel = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::uint32_t displayID = 0;
        bool isOpenGL = false;
        bool isMain = false;
        bool isBuiltin = false;
        bool isActive = false;
        bool isAsleep = false;
        bool isHiDPI = false;
    };

    // The singleton; the first call (from any number of threads at once)
    // creates it, which builds the list. Never empty.
    static std::shared_ptr<CMonitorInfo> GetInstance();
    // Logs "DisplayReconfigurationFinished" and rebuilds the singleton's list.
    // Main thread.
    static void RefreshMonitorInfo();

    // Builds the list and listens to the window system's reconfigurations.
    CMonitorInfo();
    virtual ~CMonitorInfo();
    CMonitorInfo(const CMonitorInfo&) = delete;
    CMonitorInfo& operator=(const CMonitorInfo&) = delete;

    int GetMonitorCount() const;
    // Empty (and logged) for an index out of the list.
    std::shared_ptr<const MonitorSettings> GetMonitorInfoByIndex(int index) const;
    // The monitor the user setting "Current_Monitor" chooses for showing
    // this computer's screen; empty (and logged) when there is none.
    std::shared_ptr<const MonitorSettings> GetShownMonitorInfo() const;
    // The smallest rectangle holding every monitor and the point (0, 0).
    CRect GetVirtualScreenRect() const;
    // Rebuilds the list from the window system; keeps it when the window
    // system lists no display. Main thread.
    void Update();

    // The modes of a text such as "1024x768x32x60;800x600x16x60": pieces
    // split at "," and ";", each "width x height x bits x frequency" (split
    // at "x" and "X"); a piece without exactly four parts gives an all-zero
    // mode. Sorted by width, then height. Throws klhelper::CException for a
    // part that is not a 32-bit decimal number. Only the first
    // kMaxDisplayModes pieces are read (the rest logged as ignored).
    static std::shared_ptr<std::vector<_devicemode>> ParseDisplayModes(const std::wstring& text);
    // The text comes from a partner, and the remote-control window offers
    // one menu entry per mode: a list of every size, depth and refresh
    // rate of a large display stays well below this, a made-up one of a
    // million pieces does not reach the menu.
    static constexpr std::size_t kMaxDisplayModes = 1024;

private:
    std::shared_ptr<const MonitorSettings> MonitorAt(int index, const wchar_t* caller) const;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<const MonitorSettings>> m_monitors;
    CRect m_virtualScreen;
    std::uint64_t m_reconfigurationListener = 0;
};

// The usable area of the first screen in the window system's screen
// coordinates (all zero without a screen); always true. The headless layer
// has no menu bar or Dock, so it is the screen's whole frame.
bool GetPrimaryScreenWorkArea(CRect& area);

}  // namespace klshared
