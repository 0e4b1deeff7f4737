/*
 * Keeps one pixel store for the whole desktop, fed from all streams, and shows a part of it as the
 * picture. Each update first checks whether the sharing ended, then copies the streams' changes
 * into the store, then settles which monitor is shown and answers the changed areas in that part's
 * coordinates. When the session or a stream ends, a pattern source takes over for good and the
 * capture is dropped, so methods that use the capture test for the pattern first. A monitor's
 * index is also its stream's index throughout.
 */
#include "ipc/desktop/screen/WaylandScreenSource.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "ipc/desktop/screen/ChangedRows.h"
#include "ipc/desktop/screen/MonitorParts.h"
#include "ipc/desktop/screen/PatternScreenSource.h"
#include "ipc/desktop/screen/SyntheticScreen.h"
#include "platform/desktop/wayland/PipeWireCapture.h"
#include "platform/desktop/wayland/RemoteDesktopSession.h"

namespace klshared
{
namespace
{

// A compositor sends each stream's first picture at once; a headless one
// on a loaded machine within seconds.
constexpr std::chrono::seconds kFirstFrames{10};

}  // namespace

WaylandScreenSource::WaylandScreenSource(std::shared_ptr<klplatform::RemoteDesktopSession> session)
    : m_session(std::move(session))
{
    const std::vector<klplatform::CastStream>& streams = m_session->GetStreams();
    if (streams.empty())
    {
        throw klhelper::CException("the desktop shares no monitor");
    }
    // Compositor positions may start anywhere, even below zero. Subtracting the bounds' corner
    // moves the desktop to (0, 0): monitors at left -1280 and 0 end up at 0 and 1280.
    const klplatform::ScreenArea bounds = klplatform::DesktopBounds(streams);
    const std::int32_t left = bounds.left;
    const std::int32_t top = bounds.top;
    std::vector<std::uint32_t> nodes;
    for (std::size_t index = 0; index < streams.size(); ++index)
    {
        const klplatform::CastStream& stream = streams[index];
        klplatform::DisplayMonitor monitor;
        monitor.name = stream.name.empty() ? "Monitor " + std::to_string(index + 1) : stream.name;
        monitor.area = klplatform::ScreenArea{stream.area.left - left, stream.area.top - top,
                                              stream.area.right - left, stream.area.bottom - top};
        monitor.primary = index == 0;
        m_width = std::max(m_width, static_cast<std::uint32_t>(monitor.area.right));
        m_height = std::max(m_height, static_cast<std::uint32_t>(monitor.area.bottom));
        // Both lists grow in stream order, because CopyChanges and TakePointer look a monitor up
        // by the stream index the capture reports.
        m_monitors.push_back(monitor);
        nodes.push_back(stream.node);
    }
    // Starting the product with size_t avoids 32-bit overflow. Places that no monitor covers keep
    // this zero fill.
    m_pixels.assign(std::size_t{m_width} * m_height * 4, 0);
    try
    {
        m_capture =
            std::make_unique<klplatform::PipeWireCapture>(m_session->OpenPipeWireRemote(), nodes);
    }
    catch (const std::runtime_error& error)
    {
        // Callers are promised a CException, so the capture's runtime_error is turned into one
        // with the same text.
        throw klhelper::CException(std::string(error.what()));
    }
    if (!m_capture->WaitForFirstFrames(kFirstFrames))
    {
        // The text is empty when the wait simply ran out, hence the general message.
        const std::string failure = m_capture->Failure();
        throw klhelper::CException(failure.empty() ? "the desktop's streams sent no picture"
                                                   : failure);
    }
    klhelper::Log(
        klhelper::LogFormat(L"Desktop process: monitors %1%") % DescribeMonitors(m_monitors),
        klhelper::LogLevelInfo);
    // Gives the source a size and picture before the first update. That update may change both:
    // with two 1280-pixel monitors side by side the width is 2560 here and 1280 once monitor 0 is
    // shown.
    ShowPart(CRect(0, 0, static_cast<std::int32_t>(m_width), static_cast<std::int32_t>(m_height)));
}

WaylandScreenSource::~WaylandScreenSource() = default;

std::uint32_t WaylandScreenSource::GetWidth() const
{
    if (m_pattern)
    {
        return m_pattern->GetWidth();
    }
    return static_cast<std::uint32_t>(m_part.Width());
}

std::uint32_t WaylandScreenSource::GetHeight() const
{
    if (m_pattern)
    {
        return m_pattern->GetHeight();
    }
    return static_cast<std::uint32_t>(m_part.Height());
}

// Only stores the wish, and the next Update acts on it. The atomic and a monitor list that stays
// fixed after construction are what allow a call from another thread. With two monitors, -1, 0 and
// 1 are accepted.
bool WaylandScreenSource::SelectMonitor(std::int32_t monitor)
{
    if (monitor < -1 || monitor >= static_cast<std::int32_t>(m_monitors.size()))
    {
        return false;
    }
    m_requested = monitor;
    return true;
}

std::optional<ScreenSource::Pointer> WaylandScreenSource::TakePointer()
{
    if (m_pattern)
    {
        return std::nullopt;
    }
    std::optional<klplatform::StreamPointer> pointer = m_capture->TakePointer();
    if (!pointer || pointer->stream >= m_monitors.size())
    {
        return std::nullopt;
    }
    // The stream counts from its monitor's corner: (10, 20) on a monitor at (1280, 0) becomes
    // (1290, 20) on the desktop.
    const klplatform::ScreenArea& area = m_monitors[pointer->stream].area;
    Pointer desktop;
    desktop.x = area.left + pointer->x;
    desktop.y = area.top + pointer->y;
    desktop.shape = std::move(pointer->shape);
    return desktop;
}

std::optional<std::wstring> WaylandScreenSource::TakePatternScreenChange()
{
    // Swapping with an empty value hands the notice out once; later calls get none.
    std::optional<std::wstring> notice;
    notice.swap(m_patternNotice);
    return notice;
}

bool WaylandScreenSource::WaitForChange(std::chrono::milliseconds timeout)
{
    // With the pattern shown there is no capture to wait on, so this answers at once and does not
    // use up the timeout.
    if (m_pattern)
    {
        return false;
    }
    return m_capture->WaitForFrame(timeout);
}

void WaylandScreenSource::ShowPart(const CRect& part)
{
    // Must come first, since GetWidth and GetHeight below read m_part.
    m_part = part;
    const std::uint32_t stride = m_width * 4;
    // The bitmap starts at the part's corner but keeps the whole desktop's stride. For a monitor
    // at (1280, 0) on a desktop 2560 wide, the offset is 5120 bytes and the stride 10240. Update
    // keeps this bitmap while the view stays the same, so it counts on it to show later writes to
    // m_pixels.
    m_picture = std::make_unique<CBitmapBuffer>(
        m_pixels.data() + static_cast<std::size_t>(part.top) * stride +
            static_cast<std::size_t>(part.left) * 4,
        GetWidth(), GetHeight(), 32, stride, Dimensions{GetWidth(), GetHeight()},
        CBitmapBuffer::ColorFormat::Default);
}

// Copies for hidden monitors too, so that switching to one finds its pixels already in the store.
std::vector<klplatform::ScreenArea> WaylandScreenSource::CopyChanges()
{
    std::vector<klplatform::ScreenArea> changed;
    const std::size_t stride = std::size_t{m_width} * 4;
    m_capture->TakeFrames(
        [&](std::size_t stream, const klplatform::StreamFrame& frame)
        {
            const klplatform::ScreenArea& monitor = m_monitors[stream].area;
            // A stream whose picture is not the monitor's size (it is
            // changing) fills what both have.
            const auto width = std::min<std::int32_t>(static_cast<std::int32_t>(frame.width),
                                                      monitor.right - monitor.left);
            const auto height = std::min<std::int32_t>(static_cast<std::int32_t>(frame.height),
                                                       monitor.bottom - monitor.top);
            for (const klplatform::ScreenArea& area : frame.damage)
            {
                const klplatform::ScreenArea inside{std::max(area.left, 0), std::max(area.top, 0),
                                                    std::min(area.right, width),
                                                    std::min(area.bottom, height)};
                if (inside.IsEmpty())
                {
                    continue;
                }
                // The monitor's part of the whole picture, counted from the
                // monitor's top left as the frame is.
                std::uint8_t* target = m_pixels.data() +
                                       static_cast<std::size_t>(monitor.top) * stride +
                                       static_cast<std::size_t>(monitor.left) * 4;
                // Where the compositor's damage is only a guess (it sends
                // none), the rows that differ are found as they are copied.
                for (const klplatform::ScreenArea& run : CopyChangedRows(
                         target, stride, frame.pixels, frame.stride, inside, frame.exact))
                {
                    changed.push_back(
                        klplatform::ScreenArea{monitor.left + run.left, monitor.top + run.top,
                                               monitor.left + run.right, monitor.top + run.bottom});
                }
            }
        });
    return changed;
}

bool WaylandScreenSource::Ended()
{
    if (m_pattern)
    {
        return true;
    }
    // The session's own reason wins over a stream failure, which is asked for only when the
    // session gives none.
    std::string why = m_session->WhyEnded();
    if (why.empty())
    {
        // A stream that ends or fails without the session's end.
        const std::string failure = m_capture->Failure();
        if (failure.empty())
        {
            return false;
        }
        why = "this desktop's picture stopped coming: " + failure;
    }
    klhelper::Log(klhelper::LogFormat(L"Desktop process: the Wayland desktop is no longer "
                                      L"shared, the partner sees the pattern screen: %1%") %
                      klhelper::Utf8ToWString(why),
                  klhelper::LogLevelWarning);
    // The size is read while m_pattern is still null, so the pattern takes over the size of the
    // part shown last.
    m_pattern = std::make_unique<PatternScreenSource>(SyntheticScreen(GetWidth(), GetHeight()));
    m_patternNotice = L"Test pattern, not the desktop (" + klhelper::Utf8ToWString(why) + L")";
    m_capture.reset();
    // The default view, one monitor at (0, 0), replaces the desktop's layout, which does not apply
    // to the pattern.
    m_view = MonitorView{};
    return true;
}

std::vector<CRect> WaylandScreenSource::Update(std::uint64_t frame, std::uint32_t keys)
{
    if (Ended())
    {
        return m_pattern->Update(frame, keys);
    }
    // Runs even when the view is about to change and the areas go unused, because the store must
    // still receive these pixels.
    const std::vector<klplatform::ScreenArea> areas = CopyChanges();
    std::int32_t requested = m_requested;
    const ShownPart shown = PartToShow(
        m_monitors, requested,
        CRect(0, 0, static_cast<std::int32_t>(m_width), static_cast<std::int32_t>(m_height)));
    const MonitorView view{static_cast<std::uint32_t>(m_monitors.size()), shown.shown,
                           shown.part.left, shown.part.top};
    // m_first is needed because a desktop with one monitor at (0, 0) already matches the default
    // view and the part set by the constructor; without it the first update would not report the
    // whole picture.
    if (m_first || view != m_view || shown.part != m_part)
    {
        m_first = false;
        m_view = view;
        ShowPart(shown.part);
        // Counted from the part's own corner, not the desktop's, as ChangedInside does for the
        // areas below.
        return {CRect(0, 0, shown.part.Width(), shown.part.Height())};
    }
    return ChangedInside(areas, shown.part);
}

}  // namespace klshared
