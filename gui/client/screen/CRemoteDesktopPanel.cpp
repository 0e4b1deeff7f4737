#include "gui/client/screen/CRemoteDesktopPanel.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <new>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/RemoteCursor.h"

namespace klgui
{

CRemoteDesktopPanel::CRemoteDesktopPanel() = default;
CRemoteDesktopPanel::~CRemoteDesktopPanel() = default;

CRemoteDesktopPanel::BitmapPtr CRemoteDesktopPanel::GetBitmap() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_bitmap;
}

bool CRemoteDesktopPanel::MakeNewBitmap(std::uint32_t width, std::uint32_t height,
                                        std::uint32_t bitsPerPixel,
                                        const klhelper::ByteArrayTuple& palette)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!klshared::CBitmapBuffer::IsWithinScreenLimits(width, height, bitsPerPixel))
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteDesktopPanel: no %1%x%2%x%3% bitmap: larger "
                                          L"than a screen can be") %
                          width % height % bitsPerPixel,
                      klhelper::LogLevelWarning);
        return false;
    }
    try
    {
        auto bitmap = std::make_shared<klshared::CBitmapBuffer>(
            width, height, bitsPerPixel, 0, klshared::Dimensions{width, height},
            klshared::CBitmapBuffer::ColorFormat::Default);
        std::memset(bitmap->GetData(), 0, bitmap->GetSize());
        m_bitmap = std::move(bitmap);
        m_pending.clear();
        m_palette = palette;
        if (m_updateHandler)
        {
            m_updateHandler(
                {CRect(0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height))});
        }
        return true;
    }
    catch (const std::bad_alloc&)
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteDesktopPanel: no memory for a %1%x%2%x%3% "
                                          L"bitmap") %
                          width % height % bitsPerPixel,
                      klhelper::LogLevelError);
    }
    catch (const std::exception& error)
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteDesktopPanel: no %1%x%2%x%3% bitmap: %4%") %
                          width % height % bitsPerPixel % error.what(),
                      klhelper::LogLevelError);
    }
    return false;
}

klhelper::ByteArrayTuple CRemoteDesktopPanel::GetPalette() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_palette;
}

void CRemoteDesktopPanel::Redraw(const CRect& rect, bool flush, bool)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!rect.IsRectEmpty())
    {
        m_pending.push_back(rect);
    }
    if (flush)
    {
        if (m_updateHandler && !m_pending.empty())
        {
            m_updateHandler(m_pending);
        }
        m_flushed.insert(m_flushed.end(), m_pending.begin(), m_pending.end());
        m_pending.clear();
    }
}

void CRemoteDesktopPanel::SetUpdateHandler(UpdateHandler handler)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_updateHandler = std::move(handler);
}

std::vector<CRect> CRemoteDesktopPanel::TakeFlushedRects()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<CRect> flushed;
    flushed.swap(m_flushed);
    return flushed;
}

void CRemoteDesktopPanel::SetCursor(const std::shared_ptr<RemoteCursor>& cursor)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_cursor = cursor;
}

std::shared_ptr<RemoteCursor> CRemoteDesktopPanel::GetCursor() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_cursor;
}

namespace
{

constexpr std::uint8_t kMouseCommandType = 4;
constexpr std::uint8_t kMouseParamButtons = 0;
constexpr std::uint8_t kMouseParamX = 1;
constexpr std::uint8_t kMouseParamY = 2;
constexpr std::uint8_t kMouseParamWheel = 3;
constexpr std::uint8_t kMouseParamHorizontal = 4;

// Milliseconds of a monotonic clock, wrapping as the send times compare.
std::uint32_t NowMilliseconds()
{
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

void CRemoteDesktopPanel::ForwardMouseEvent(int x, int y, int button, bool pressed,
                                            std::int16_t wheelDelta, bool horizontal)
{
    const std::shared_ptr<CRemoteDesktop> remoteDesktop = GetRemoteDesktop();
    const std::shared_ptr<CClient> session =
        remoteDesktop ? remoteDesktop->GetController() : nullptr;
    if (!session)
    {
        return;
    }
    // The partner counts from the top left, in its own pixels.
    std::int32_t height = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        height = m_bitmap ? static_cast<std::int32_t>(m_bitmap->GetHeight()) : 0;
    }
    double partnerX = x;
    double partnerY = height - y;
    const double scale = remoteDesktop->GetScalingFactor();
    if (scale > 0)
    {
        partnerX /= scale;
        partnerY /= scale;
    }
    if (!session->IsInputAllowed())
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mouseMutex);
    m_mouse.wheelDelta = wheelDelta;
    m_mouse.horizontal = horizontal;
    m_mouse.x = static_cast<std::int32_t>(partnerX);
    m_mouse.y = static_cast<std::int32_t>(partnerY);
    if (button == 0 && wheelDelta == 0)
    {
        return;  // a plain move waits for SendPendingMouseMove
    }
    if (pressed)
    {
        m_mouse.buttons |= static_cast<std::uint32_t>(button);
    }
    else
    {
        m_mouse.buttons &= ~static_cast<std::uint32_t>(button);
    }
    if (m_mouse.buttons != m_mouse.lastSentButtons || wheelDelta != 0)
    {
        SendMouseCommandLocked();
    }
}

void CRemoteDesktopPanel::SendPendingMouseMove(int intervalMilliseconds)
{
    std::lock_guard<std::recursive_mutex> lock(m_mouseMutex);
    const std::uint32_t elapsed = NowMilliseconds() - m_mouse.lastSendTime;
    if ((m_mouse.x != m_mouse.lastSentX || m_mouse.y != m_mouse.lastSentY) &&
        elapsed > static_cast<std::uint32_t>(intervalMilliseconds))
    {
        SendMouseCommandLocked();
    }
}

void CRemoteDesktopPanel::SendMouseCommandLocked()
{
    const std::shared_ptr<CRemoteDesktop> remoteDesktop = GetRemoteDesktop();
    const std::shared_ptr<CClient> session =
        remoteDesktop ? remoteDesktop->GetController() : nullptr;
    if (!session)
    {
        return;  // the state stays as it was
    }
    klhelper::BCommand command(kMouseCommandType, session->GetParticipantIdentifier());
    command.AddParamUInt(kMouseParamButtons, m_mouse.buttons);
    command.AddParamUInt(kMouseParamX, static_cast<std::uint32_t>(m_mouse.x));
    command.AddParamUInt(kMouseParamY, static_cast<std::uint32_t>(m_mouse.y));
    // The 16-bit delta sign-extended to 32 bits.
    command.AddParamUInt(kMouseParamWheel,
                         static_cast<std::uint32_t>(static_cast<std::int32_t>(m_mouse.wheelDelta)));
    const std::uint8_t horizontal = m_mouse.horizontal ? 1 : 0;
    command.AddParam(kMouseParamHorizontal, &horizontal, 1);
    session->SendCommand(command);
    m_mouse.wheelDelta = 0;
    m_mouse.horizontal = false;
    m_mouse.lastSentButtons = m_mouse.buttons;
    m_mouse.lastSentX = m_mouse.x;
    m_mouse.lastSentY = m_mouse.y;
    m_mouse.lastSendTime = NowMilliseconds();
}

void CRemoteDesktopPanel::SetRemoteDesktop(const std::weak_ptr<CRemoteDesktop>& remoteDesktop)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_remoteDesktop = remoteDesktop;
}

std::shared_ptr<CRemoteDesktop> CRemoteDesktopPanel::GetRemoteDesktop() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_remoteDesktop.lock();
}

}  // namespace klgui
