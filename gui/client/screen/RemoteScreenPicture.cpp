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
    const std::weak_ptr<CRemoteDesktopPanel> weakPanel = panel;
    panel->SetUpdateHandler(
        [weak, weakPanel](const std::vector<CRemoteDesktopPanel::ViewRect>& rects)
        {
            const auto shown = weak.lock();
            const auto alive = weakPanel.lock();
            const auto bitmap = alive ? alive->GetBitmapBuffer() : nullptr;
            if (!shown || !bitmap)
            {
                return;
            }
            // The picture counts from the top left.
            const auto height = static_cast<float>(bitmap->GetHeight());
            std::vector<klplatform::PictureRect> changed;
            changed.reserve(rects.size());
            for (const CRemoteDesktopPanel::ViewRect& rect : rects)
            {
                changed.push_back({static_cast<int>(rect.x),
                                   static_cast<int>(height - rect.y - rect.height),
                                   static_cast<int>(rect.width), static_cast<int>(rect.height)});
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
    std::lock_guard<std::recursive_mutex> lock(panel->GetBufferMutex());
    const CRemoteDesktopPanel::BitmapPtr bitmap = panel->GetBitmapBuffer();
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
