#include "gui/client/screen/RemoteScreenPicture.h"

#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"

namespace klgui
{

std::shared_ptr<RemoteScreenPicture> RemoteScreenPicture::Create(
    const std::shared_ptr<CRemoteDesktopPanel>& panel)
{
    auto picture = std::make_shared<RemoteScreenPicture>(panel);
    const std::weak_ptr<RemoteScreenPicture> weak = picture;
    panel->SetUpdateHandler(
        [weak](const std::vector<CRect>& rects)
        {
            const auto shown = weak.lock();
            if (!shown)
            {
                return;
            }
            std::vector<klplatform::PictureRect> changed;
            changed.reserve(rects.size());
            for (const CRect& rect : rects)
            {
                changed.push_back(
                    {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top});
            }
            shown->Updated(changed);
        });
    return picture;
}

RemoteScreenPicture::RemoteScreenPicture(const std::shared_ptr<CRemoteDesktopPanel>& panel)
    : m_panel(panel)
{
}

bool RemoteScreenPicture::ReadPixels(const Reader& reader) const
{
    const std::shared_ptr<CRemoteDesktopPanel> panel = m_panel.lock();
    if (!panel)
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(panel->GetMutex());
    const CRemoteDesktopPanel::BitmapPtr bitmap = panel->GetBitmap();
    // The decoder's 32-bit form is what a view draws; other depths are not
    // drawn live (the snapshot writes 32-bit bitmaps only as well).
    if (!bitmap || bitmap->GetBitsPerPixel() != 32 || bitmap->GetWidth() == 0)
    {
        return false;
    }
    reader({bitmap->GetData(), static_cast<int>(bitmap->GetWidth()),
            static_cast<int>(bitmap->GetHeight()), static_cast<int>(bitmap->GetStride())});
    return true;
}

}  // namespace klgui
