#include "gui/client/screen/CRemoteDesktopPanel.h"

#include <cstring>
#include <exception>
#include <new>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/logging/Logging.h"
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
        m_flushed.insert(m_flushed.end(), m_pending.begin(), m_pending.end());
        m_pending.clear();
    }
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
