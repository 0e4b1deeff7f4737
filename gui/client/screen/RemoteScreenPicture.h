#pragma once

#include <memory>

#include "platform/application/windows/WindowPicture.h"

namespace klgui
{

class CRemoteDesktopPanel;

// The partner's screen as a remote-screen window's live picture: the pixels
// of the panel's bitmap (32 bits a pixel, as the decoder paints them), and
// each update of the decoder as an update with its rectangles. Holds the
// panel weakly: once the tab let it go, there is no picture.
//
// Threads: updates come on the main thread, posted by the panel; ReadPixels
// from any thread holds the panel's buffer mutex, so no rectangle is copied
// into the display bitmap while a view reads.
class RemoteScreenPicture final : public klplatform::WindowPicture,
                                  public std::enable_shared_from_this<RemoteScreenPicture>
{
public:
    // A picture over the panel, set as the panel's update handler.
    static std::shared_ptr<RemoteScreenPicture> Create(
        const std::shared_ptr<CRemoteDesktopPanel>& panel);

    explicit RemoteScreenPicture(const std::shared_ptr<CRemoteDesktopPanel>& panel);

    bool ReadPixels(const Reader& reader) const override;

private:
    const std::weak_ptr<CRemoteDesktopPanel> m_panel;
};

}  // namespace klgui
