// The session recorder's back monitor, the screen images the incoming
// service asks for, and the local desktop the recorder stands for.
#include "gui/server/recording/CServerSessionRecorder.h"

#include <cstring>
#include <exception>
#include <new>

#include "app/display/MonitorInfo.h"
#include "codec/bitmap/CBitmapBuffer.h"

#include "codec/decoder/CScreenUpdateDecoder.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"

#include "gui/widgets/backmonitor/IKLWidgetBackmonitor.h"

#include "gui/widgets/manager/CWidgetManager.h"

#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{

namespace
{

using klhelper::BCommand;
using klshared::CBitmapBuffer;

namespace screenimage = klhelper::incomingservice::screenimage;
// A changed rectangle is copied with this margin, so that what a scaled
// view samples around its edges is fresh too.
constexpr std::int32_t kCopyMargin = 4;
}  // namespace

// --- The back monitor and the service's images.

std::shared_ptr<IKLWidgetBackmonitor> CServerSessionRecorder::GetBackMonitor(bool create)
{
    std::lock_guard<std::mutex> lock(m_widgetMutex);
    if (const std::shared_ptr<IKLWidgetBackmonitor> widget = m_backMonitor.lock())
    {
        return widget;
    }
    if (!create)
    {
        return nullptr;
    }
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        return nullptr;
    }
    const auto owner = std::dynamic_pointer_cast<CServerClientBaseGUI>(session);
    const auto manager = CWidgetManager::GetInstance();
    std::shared_ptr<IKLWidget> widget =
        owner ? manager->GetWidget(kWidgetTypeBackMonitor, owner) : nullptr;
    if (!widget && owner)
    {
        widget =
            manager->CreateClientWidget(kWidgetTypeBackMonitor, owner, false, true, true, false);
    }
    const auto backMonitor = std::dynamic_pointer_cast<IKLWidgetBackmonitor>(widget);
    if (!backMonitor && !m_backMonitorMissingLogged.exchange(true))
    {
        klhelper::Log(
            L"CServerSessionRecorder: no back-monitor widget, its picture and "
            L"recording controls are not shown",
            klhelper::LogLevelWarning);
    }
    m_backMonitor = backMonitor;
    return backMonitor;
}

void CServerSessionRecorder::NotifyBackMonitor()
{
    if (const std::shared_ptr<IKLWidgetBackmonitor> widget = GetBackMonitor(true))
    {
        widget->SessionRecorderStateChanged();
    }
}

void CServerSessionRecorder::NotifyBackMonitorSize()
{
    if (m_sessionEnded)
    {
        return;
    }
    const std::shared_ptr<IRecordedSession> session = LockSession();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        if (!session || !m_decodedScreen)
        {
            return;
        }
        width = m_decodedScreen->GetWidth();
        height = m_decodedScreen->GetHeight();
        depth = m_decodedScreen->GetBitsPerPixel();
    }
    if (const std::shared_ptr<IKLWidgetBackmonitor> widget = GetBackMonitor(true))
    {
        // The widget takes a meeting's session as its local desktop anew.
        widget->ResetLocalDesktop();
        widget->OnNewDesktopBuffer(width, height, depth,
                                   std::dynamic_pointer_cast<CServerClientBaseGUI>(session));
    }
}

void CServerSessionRecorder::ReportDesktopFormat(
    const std::shared_ptr<IKLWidgetBackmonitor>& widget)
{
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session || !widget || m_sessionEnded)
    {
        return;
    }
    const RecordedScreenSize size = session->GetScreenSize();
    widget->DesktopFormatChanged(size.width, size.height, size.bitsPerPixel, false, true);
}

void CServerSessionRecorder::ReceivedScreenImage(const std::shared_ptr<BCommand>& command)
{
    if (command)
    {
        SetScreenImage(*command);
    }
}

void CServerSessionRecorder::SetScreenImage(const BCommand& command)
{
    if (IsRecording() || IsStarting())
    {
        return;
    }
    if (!command.HasParam(screenimage::kRect) || !command.HasParam(screenimage::kPixels))
    {
        return;
    }
    const std::uint32_t width = command.GetParamUInt(screenimage::kWidth).second;
    const std::uint32_t height = command.GetParamUInt(screenimage::kHeight).second;
    const std::uint32_t depth = command.GetParamUInt(screenimage::kDepth).second;
    bool sameSize = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        sameSize = m_decodedScreen && m_decodedScreen->GetWidth() == width &&
                   m_decodedScreen->GetHeight() == height &&
                   m_decodedScreen->GetBitsPerPixel() == depth;
    }
    if (!sameSize && !ResizeDesktop(width, height, depth))
    {
        return;
    }
    const klhelper::ByteArrayTuple pixels = command.GetParam(screenimage::kPixels);
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        if (!m_decodedScreen || pixels.Length() != m_decodedScreen->GetSize())
        {
            return;
        }
        std::memcpy(m_decodedScreen->GetData(), pixels.Data(), pixels.Length());
    }
    const CRect rect = klshared::CScreenUpdateDecoder::ReadWireRect(command, screenimage::kRect);
    if (const std::shared_ptr<IKLWidgetBackmonitor> widget = GetBackMonitor(true))
    {
        widget->InvalidateRect(rect, true, false);
    }
}

// --- ILocalDesktop.

std::shared_ptr<CBitmapBuffer> CServerSessionRecorder::GetDesktopBitmap()
{
    std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
    return m_displayBitmap;
}

void CServerSessionRecorder::GetDesktopSize(std::uint32_t& width, std::uint32_t& height,
                                            std::uint32_t& bitsPerPixel)
{
    std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
    if (m_displayBitmap)
    {
        width = m_displayBitmap->GetWidth();
        height = m_displayBitmap->GetHeight();
        bitsPerPixel = m_displayBitmap->GetBitsPerPixel();
    }
}

int CServerSessionRecorder::GetMonitorCount()
{
    return klshared::GetMonitorCount();
}

void CServerSessionRecorder::OnDesktopRectChanged(const CRect& rect)
{
    std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
    if (!m_decodedScreen || !m_displayBitmap)
    {
        return;
    }
    const CRect grown = CRect(rect.left - kCopyMargin, rect.top - kCopyMargin,
                              rect.right + kCopyMargin, rect.bottom + kCopyMargin)
                            .Intersect(m_decodedScreen->GetRect());
    if (grown.IsRectEmpty())
    {
        return;
    }
    const std::uint32_t depth = m_decodedScreen->GetBitsPerPixel();
    const auto first = static_cast<std::size_t>(static_cast<std::uint64_t>(grown.left) * depth / 8);
    const auto end = static_cast<std::size_t>(
        CBitmapBuffer::RowBytes(static_cast<std::uint64_t>(grown.right), depth));
    for (std::int32_t y = grown.top; y < grown.bottom; ++y)
    {
        const auto row = static_cast<std::uint32_t>(y);
        std::memcpy(m_displayBitmap->Row(row) + first, m_decodedScreen->Row(row) + first,
                    end - first);
    }
}

}  // namespace klgui
