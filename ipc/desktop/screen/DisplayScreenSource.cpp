#include "ipc/desktop/screen/DisplayScreenSource.h"

#include <algorithm>
#include <stdexcept>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "ipc/desktop/screen/HiddenWindows.h"
#include "ipc/desktop/screen/MonitorParts.h"
#include "platform/desktop/DisplayModesX11.h"
#include "platform/desktop/ScreenCaptureX11.h"
#include "platform/desktop/ScreenSaverX11.h"

namespace klshared
{
namespace
{

// Every picture is sent at 32 bits a pixel.
constexpr std::uint32_t kResolutionDepth = 32;

}  // namespace

DisplayScreenSource::DisplayScreenSource(const std::string& display,
                                         std::shared_ptr<const HiddenWindows> hidden)
    : m_hidden(std::move(hidden))
{
    try
    {
        m_capture = std::make_unique<klplatform::ScreenCaptureX11>(display);
    }
    catch (const std::runtime_error& error)
    {
        throw klhelper::CException(std::string(error.what()));
    }
    try
    {
        m_saver = std::make_unique<klplatform::ScreenSaverX11>(display);
    }
    catch (const std::runtime_error& error)
    {
        klhelper::Log(klhelper::LogFormat(L"Desktop process: the display may blank while it is "
                                          L"shared, and its lock is not told: %1%") %
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelWarning);
    }
    try
    {
        m_modes = std::make_unique<klplatform::DisplayModesX11>(display);
    }
    catch (const std::runtime_error& error)
    {
        klhelper::Log(klhelper::LogFormat(L"Desktop process: the partner cannot change the "
                                          L"resolution: %1%") %
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelInfo);
    }
    m_canBlacken = m_capture->CanBlackenScreen();
    ReadResolutions();
    ShowPart(CRect(0, 0, static_cast<std::int32_t>(m_capture->GetWidth()),
                   static_cast<std::int32_t>(m_capture->GetHeight())));
}

DisplayScreenSource::~DisplayScreenSource()
{
    RestoreResolution();
}

void DisplayScreenSource::ReadResolutions()
{
    std::lock_guard<std::mutex> lock(m_modesMutex);
    std::wstring list;
    for (const klplatform::DisplayMode& mode :
         m_modes ? m_modes->Modes() : std::vector<klplatform::DisplayMode>())
    {
        list += (list.empty() ? L"" : L";") + std::to_wstring(mode.width) + L"x" +
                std::to_wstring(mode.height) + L"x" + std::to_wstring(kResolutionDepth) + L"x" +
                std::to_wstring(mode.refresh);
    }
    m_resolutions = list;
}

std::wstring DisplayScreenSource::GetResolutions() const
{
    std::lock_guard<std::mutex> lock(m_modesMutex);
    return m_resolutions;
}

bool DisplayScreenSource::ChangeResolution(std::uint32_t width, std::uint32_t height)
{
    std::lock_guard<std::mutex> lock(m_modesMutex);
    return m_modes && !m_resolutions.empty() && m_modes->Change(width, height);
}

void DisplayScreenSource::RestoreResolution()
{
    std::lock_guard<std::mutex> lock(m_modesMutex);
    if (m_modes)
    {
        m_modes->Restore();
    }
}

std::optional<bool> DisplayScreenSource::TakeLockChange()
{
    return m_saver ? m_saver->TakeChange() : std::nullopt;
}

std::uint32_t DisplayScreenSource::GetWidth() const
{
    return static_cast<std::uint32_t>(m_part.Width());
}

std::uint32_t DisplayScreenSource::GetHeight() const
{
    return static_cast<std::uint32_t>(m_part.Height());
}

bool DisplayScreenSource::SelectMonitor(std::int32_t monitor)
{
    if (monitor < -1 || monitor >= static_cast<std::int32_t>(m_monitorCount.load()))
    {
        return false;
    }
    m_requested = monitor;
    return true;
}

std::optional<ScreenSource::Pointer> DisplayScreenSource::TakePointer()
{
    Pointer pointer;
    pointer.x = m_capture->GetPointerX();
    pointer.y = m_capture->GetPointerY();
    pointer.shape = m_capture->TakePointerShape();
    return pointer;
}

void DisplayScreenSource::ShowPart(const CRect& part)
{
    m_part = part;
    const std::uint32_t stride = m_capture->GetStride();
    m_picture = std::make_unique<CBitmapBuffer>(
        m_capture->GetPixels() + static_cast<std::size_t>(part.top) * stride +
            static_cast<std::size_t>(part.left) * 4,
        GetWidth(), GetHeight(), 32, stride, Dimensions{GetWidth(), GetHeight()},
        CBitmapBuffer::ColorFormat::Default);
}

std::vector<CRect> DisplayScreenSource::Update(std::uint64_t, std::uint32_t)
{
    std::vector<klplatform::ScreenArea> areas;
    const std::uint8_t* pixels = m_capture->GetPixels();
    if (m_hidden && m_hidden->GetVersion() != m_hiddenVersion)
    {
        m_capture->SetHiddenWindows(m_hidden->Get(m_hiddenVersion));
    }
    const bool black = m_blackWanted;
    if (black != m_capture->HasBlackScreen())
    {
        m_capture->SetBlackScreen(black);
        klhelper::Log(black ? L"Desktop process: the screen shows the person at it black, the "
                              L"partner the desktop"
                            : L"Desktop process: the screen shows the desktop at it again",
                      klhelper::LogLevelInfo);
    }
    try
    {
        areas = m_capture->Update();
    }
    catch (const std::runtime_error& error)
    {
        throw klhelper::CException(std::string(error.what()));
    }
    const std::vector<klplatform::DisplayMonitor>& monitors = m_capture->GetMonitors();
    if (monitors != m_monitors)
    {
        m_monitors = monitors;
        m_monitorCount = static_cast<std::uint32_t>(monitors.size());
        klhelper::Log(
            klhelper::LogFormat(L"Desktop process: monitors %1%") % DescribeMonitors(monitors),
            klhelper::LogLevelInfo);
        // An output plugged in or out may offer other sizes.
        ReadResolutions();
    }
    std::int32_t requested = m_requested;
    const ShownPart shownPart =
        PartToShow(monitors, requested,
                   CRect(0, 0, static_cast<std::int32_t>(m_capture->GetWidth()),
                         static_cast<std::int32_t>(m_capture->GetHeight())));
    if (shownPart.shown != requested)
    {
        // The monitor shown went away: the first one takes its place,
        // unless the partner asked for another meanwhile.
        m_requested.compare_exchange_strong(requested, shownPart.shown);
    }
    const std::int32_t shown = shownPart.shown;
    const CRect& part = shownPart.part;
    const MonitorView view{static_cast<std::uint32_t>(monitors.size()), shown, part.left, part.top};
    if (view != m_view || part != m_part || pixels != m_capture->GetPixels())
    {
        m_view = view;
        ShowPart(part);
        return {CRect(0, 0, part.Width(), part.Height())};
    }
    return ChangedInside(areas, part);
}

}  // namespace klshared
