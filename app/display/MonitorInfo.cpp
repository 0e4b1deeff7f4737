/*
 * Keeps a snapshot of the online displays for readers on other threads, and parses display modes
 * from text. Update collects a complete new list and its enclosing rectangle in locals, using
 * DisplayMode for the details, and swaps both in under m_mutex, which the readers take too. The
 * constructor fills the list and then registers a listener; this does not rebuild anything itself
 * but asks MonitorInfoHelper to schedule it. ParseDisplayModes stands apart: it uses no member
 * state and works through SplitAtAny, ParseDisplayMode and ModeNumber.
 */
#include "app/display/MonitorInfo.h"

#include <algorithm>
#include <limits>

#include "app/display/DisplayMode.h"
#include "app/display/MonitorInfoHelper.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/application/desktop/Displays.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klshared
{
namespace
{

// The first `most` pieces of `text` between runs of the separators; empty
// ones skipped. `cut`, when given, tells whether pieces were left.
std::vector<std::wstring> SplitAtAny(const std::wstring& text, const wchar_t* separators,
                                     std::size_t most, bool* cut = nullptr)
{
    std::vector<std::wstring> pieces;
    std::wstring::size_type start = 0;
    bool left = false;
    while (start < text.size())
    {
        const auto end = text.find_first_of(separators, start);
        const auto stop = end == std::wstring::npos ? text.size() : end;
        // Two separators in a row, or one at the start, give stop equal to start and no piece:
        // "a,;b" splits into "a" and "b".
        if (stop > start)
        {
            // Tested only when a further non-empty piece turns up, so separators trailing after
            // the last allowed piece do not count as cut.
            if (pieces.size() == most)
            {
                left = true;
                break;
            }
            pieces.push_back(text.substr(start, stop - start));
        }
        // Steps over the separator. After the last piece this is size + 1, which ends the loop.
        start = stop + 1;
    }
    if (cut != nullptr)
    {
        *cut = left;
    }
    return pieces;
}

// Accepts an optional sign followed by decimal digits and nothing else; an empty part, a lone sign
// or a space throws.
std::int32_t ModeNumber(const std::wstring& part)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < part.size() && (part[at] == L'+' || part[at] == L'-'))
    {
        negative = part[at] == L'-';
        ++at;
    }
    if (at == part.size())
    {
        throw klhelper::CException("display mode: not a number");
    }
    std::int64_t value = 0;
    for (; at < part.size(); ++at)
    {
        if (part[at] < L'0' || part[at] > L'9')
        {
            throw klhelper::CException("display mode: not a number");
        }
        value = value * 10 + (part[at] - L'0');
        // Checked after each digit, so value stays far below the 64-bit limit however long the
        // part is. The bound is one above the 32-bit maximum because the sign is applied later and
        // -2147483648 is valid.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
        {
            throw klhelper::CException("display mode: number out of range");
        }
    }
    value = negative ? -value : value;
    // Catches the one value the loop lets through too far: 2147483648 fits only with a minus sign.
    if (value > std::numeric_limits<std::int32_t>::max())
    {
        throw klhelper::CException("display mode: number out of range");
    }
    return static_cast<std::int32_t>(value);
}

_devicemode ParseDisplayMode(const std::wstring& piece)
{
    _devicemode mode;
    // A fifth part is enough to know the piece is not a mode.
    const std::vector<std::wstring> parts = SplitAtAny(piece, L"xX", 5);
    // "1024x768x32x60" has four parts and is read; "1024x768" has two and yields zero width,
    // height, depth and frequency instead of an error.
    if (parts.size() != 4)
    {
        return mode;
    }
    // An exception from ModeNumber is not caught here or in ParseDisplayModes, so one bad number
    // in a four-part piece ends the parsing of the whole text.
    mode.width = ModeNumber(parts[0]);
    mode.height = ModeNumber(parts[1]);
    mode.bitsPerPixel = ModeNumber(parts[2]);
    mode.frequency = ModeNumber(parts[3]);
    return mode;
}

}  // namespace

int GetMonitorCount()
{
    return CMonitorInfo::GetInstance()->GetMonitorCount();
}

std::shared_ptr<CMonitorInfo> CMonitorInfo::GetInstance()
{
    // A function-local static: made once even when threads race to it.
    static const std::shared_ptr<CMonitorInfo> instance = std::make_shared<CMonitorInfo>();
    return instance;
}

void CMonitorInfo::RefreshMonitorInfo()
{
    klhelper::Log(L"DisplayReconfigurationFinished", klhelper::LogLevelInfo);
    GetInstance()->Update();
}

CMonitorInfo::CMonitorInfo()
{
    Update();
    // The listener captures no pointer to this object; it logs each event and passes on those that
    // matter for the list.
    m_reconfigurationListener = klplatform::AddDisplayReconfigurationListener(
        [](std::uint32_t displayID, std::uint32_t flags)
        {
            klhelper::Log(
                klhelper::LogFormat(L"ReconfigureDisplayCallback displayID: %1%, flags: %2%") %
                    displayID % flags,
                klhelper::LogLevelInfo);
            // Only added and removed displays and a changed desktop shape
            // change the list; the other phases of a reconfiguration do not.
            constexpr std::uint32_t kListChanges = klplatform::kDisplayAddFlag |
                                                   klplatform::kDisplayRemoveFlag |
                                                   klplatform::kDisplayDesktopShapeChangedFlag;
            // One matching bit is enough, whatever other flags the event carries.
            if ((flags & kListChanges) != 0)
            {
                MonitorInfoHelper::Instance().ScheduleUpdateOnMainThread();
            }
        });
}

CMonitorInfo::~CMonitorInfo()
{
    // Without this the listener would stay registered after the object is gone.
    klplatform::RemoveDisplayReconfigurationListener(m_reconfigurationListener);
}

int CMonitorInfo::GetMonitorCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_monitors.size());
}

// Serves both public getters; the caller's name is used only in the log line. Range check and
// access share one lock, so the list cannot be replaced between them.
std::shared_ptr<const CMonitorInfo::MonitorSettings> CMonitorInfo::MonitorAt(
    int index, const wchar_t* caller) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int count = static_cast<int>(m_monitors.size());
    // With two monitors 0 and 1 are valid, while -1 and 2 are logged and give null.
    if (index < 0 || index >= count)
    {
        klhelper::Log(klhelper::LogFormat(
                          L"MonitorInfo.%1%() Invalid monitor: iIndex=%2% iMonitorCount=%3%") %
                          caller % index % count,
                      klhelper::LogLevelError);
        return nullptr;
    }
    return m_monitors[static_cast<std::size_t>(index)];
}

std::shared_ptr<const CMonitorInfo::MonitorSettings> CMonitorInfo::GetMonitorInfoByIndex(
    int index) const
{
    return MonitorAt(index, L"GetMonitorInfoByIndex");
}

std::shared_ptr<const CMonitorInfo::MonitorSettings> CMonitorInfo::GetShownMonitorInfo() const
{
    const auto settings = GetUserSettings();
    // Without settings the index is 0, which is the main display when the list has one, since
    // Update puts it in front.
    const int index = settings ? settings->GetInt(UserSettingsKeys::Current_Monitor) : 0;
    return MonitorAt(index, L"GetShownMonitorInfo");
}

CRect CMonitorInfo::GetVirtualScreenRect() const
{
    // Copied under the lock, so that the four edges come from the same update.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_virtualScreen;
}

void CMonitorInfo::Update()
{
    const std::vector<klplatform::DisplayDescription> online =
        klplatform::GetOnlineDisplayDescriptions();
    // When this happens in the constructor there is no earlier list to keep: the count is 0 and
    // each index is refused until a later update succeeds.
    if (online.empty())
    {
        klhelper::Log(klhelper::LogFormat(
                          L"CGGetOnlineDisplayList: %1% / displayCount: %2% / activeCount: %3%") %
                          0 % 0 % 0,
                      klhelper::LogLevelError);
        return;
    }
    std::vector<std::shared_ptr<const MonitorSettings>> monitors;
    for (const klplatform::DisplayDescription& display : online)
    {
        // Looks the display up again by its number. If it went away after the list was taken, the
        // record still appears, with the placeholder name and default values.
        const DisplayMode mode(display.displayID);
        auto monitor = std::make_shared<MonitorSettings>();
        monitor->name = klhelper::Utf8ToWString(mode.MonitorName());
        monitor->bounds = mode.DisplayBounds();
        monitor->displayID = display.displayID;
        monitor->isMain = mode.IsMain();
        monitor->isBuiltin = mode.IsBuiltin();
        monitor->isActive = mode.IsActive();
        monitor->isAsleep = mode.IsAsleep();
        monitor->isHiDPI = mode.IsHiDPI();
        monitor->width = static_cast<std::int32_t>(mode.Width());
        monitor->height = static_cast<std::int32_t>(mode.Height());
        monitor->bitsPerPixel = mode.BitsPerPixel();
        klhelper::Log(klhelper::LogFormat(
                          L"Display found: %1% (%2%x%3%) main: %4% / openGL: %5% / active: %6% / "
                          L"sleep: %7% / builtin: %8% / HiDPI: %9% / displayID: %10%") %
                          monitor->name % monitor->bounds.Width() % monitor->bounds.Height() %
                          int{monitor->isMain} % int{monitor->isOpenGL} % int{monitor->isActive} %
                          int{monitor->isAsleep} % int{monitor->isBuiltin} % int{monitor->isHiDPI} %
                          monitor->displayID,
                      klhelper::LogLevelInfo);
        // The main display goes to the front and the others keep the platform's order: B, main, C
        // becomes main, B, C.
        if (monitor->isMain)
        {
            monitors.insert(monitors.begin(), std::move(monitor));
        }
        else
        {
            monitors.push_back(std::move(monitor));
        }
    }
    // The edges only grow outwards from the default rectangle. A main display from 0 to 1920 with
    // a second one from -1280 to 0 gives left -1280 and right 1920.
    CRect virtualScreen;
    for (const auto& monitor : monitors)
    {
        virtualScreen.left = std::min(virtualScreen.left, monitor->bounds.left);
        virtualScreen.top = std::min(virtualScreen.top, monitor->bounds.top);
        virtualScreen.right = std::max(virtualScreen.right, monitor->bounds.right);
        virtualScreen.bottom = std::max(virtualScreen.bottom, monitor->bounds.bottom);
    }
    // Locked only now, so readers do not wait for the platform queries and logging above. List and
    // rectangle change under one lock and always match.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_monitors = std::move(monitors);
    m_virtualScreen = virtualScreen;
}

bool GetPrimaryScreenWorkArea(CRect& area)
{
    // Reset first, so the caller does not keep old values when there is no screen.
    area = CRect();
    std::vector<klplatform::WindowFrame> screens;
    if (klplatform::GetOnlineDisplays(1, screens) && !screens.empty())
    {
        const klplatform::WindowFrame& frame = screens.front();
        // The far edges are truncated after adding, unlike in DisplayMode::DisplayBounds: x 10.6
        // and width 100.6 give right 111.
        area = CRect(static_cast<std::int32_t>(frame.x), static_cast<std::int32_t>(frame.y),
                     static_cast<std::int32_t>(frame.x + frame.width),
                     static_cast<std::int32_t>(frame.y + frame.height));
    }
    return true;
}

std::shared_ptr<std::vector<_devicemode>> CMonitorInfo::ParseDisplayModes(const std::wstring& text)
{
    auto modes = std::make_shared<std::vector<_devicemode>>();
    bool cut = false;
    for (const std::wstring& piece : SplitAtAny(text, L",;", kMaxDisplayModes, &cut))
    {
        modes->push_back(ParseDisplayMode(piece));
    }
    // Pieces beyond the limit are dropped with a warning, not an exception; the modes read so far
    // are still returned.
    if (cut)
    {
        klhelper::Log(klhelper::LogFormat(L"MonitorInfo: display modes after the first %1% "
                                          L"ignored") %
                          kMaxDisplayModes,
                      klhelper::LogLevelWarning);
    }
    // Stable, so modes of equal size keep their order in the text: 800x600x32x60 stays ahead of a
    // later 800x600x16x60. The zero modes of malformed pieces sort before those with a positive
    // width.
    std::stable_sort(modes->begin(), modes->end(),
                     [](const _devicemode& a, const _devicemode& b)
                     { return a.width != b.width ? a.width < b.width : a.height < b.height; });
    return modes;
}

}  // namespace klshared
