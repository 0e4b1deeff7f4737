#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/screen/view/ClientView.h"
#include "gui/client/screen/view/ClientViewTextInput.h"
#include "gui/client/screen/view/ImageBufferProcessor.h"
#include "gui/client/screen/view/MouseEventWrapper.h"

namespace klshared
{
class KeyCommandBridge;
}

namespace klgui
{

class CClient;
class CRemoteDesktop;
class CursorImage;

// The view layer's one entry to the session objects of one tab's remote
// screen: it owns the panel, the image processor and the view; it answers
// the processor's questions about the display bitmap, locks the panel's
// buffer mutex for a drawing pass, forwards the mouse, hands out the
// keyboard, and offers the remote screen's monitors and resolutions to the
// window's controllers and menus.
//
// Threads: the main thread, except the geometry the panel hands the
// processor on the client thread under the buffer mutex, and the
// "selectingSingleWindow" slot, which runs on the thread that changes it
// and posts the view's change to the main thread. TryLock and Unlock pair
// on one thread.
class ClientViewMediator final : public ImageBufferDataProvider,
                                 public std::enable_shared_from_this<ClientViewMediator>
{
public:
    // With its panel, which holds it weakly.
    static std::shared_ptr<ClientViewMediator> Create(const std::weak_ptr<CClient>& client);
    explicit ClientViewMediator(const std::weak_ptr<CClient>& client);
    ~ClientViewMediator() override;
    ClientViewMediator(const ClientViewMediator&) = delete;
    ClientViewMediator& operator=(const ClientViewMediator&) = delete;

    const std::shared_ptr<CRemoteDesktopPanel>& GetRemoteDesktopPanel() const { return m_panel; }
    ImageBufferProcessor& GetImageBufferProcessor() { return m_processor; }
    ClientView& GetClientView() { return m_view; }
    // The view's keys and text input, to the panel's keyboard.
    ClientViewTextInput& GetTextInput() { return m_textInput; }

    // ImageBufferDataProvider, over the display bitmap.
    const std::uint8_t* Buffer() const override;
    klui::ImageSize BufferSize() const override;
    std::uint32_t BytesPerRow() const override;
    std::uint32_t BytesInBufferPerRow() const override;
    std::uint32_t BitsPerPixel() const override;
    bool TryLock() override;
    void Unlock() override;

    // From the panel: the geometry (client thread, buffer mutex held), the
    // rectangles of an update, the cursor and its position (main thread).
    void DisplayFormatChanged(const klhelper::ByteArrayTuple& palette, klui::ImageSize size,
                              std::uint32_t bitsPerPixel);
    void InvalidateRects(const std::vector<CRemoteDesktopPanel::ViewRect>& rects);
    void SetCursor(std::shared_ptr<const CursorImage> cursor, bool changeMouseCursor);
    void SetCursorPosition(double x, double y);
    // Whether the partner's cursor is drawn over the screen.
    bool IsShowRemoteCursor() const;

    // A local mouse event over the view (`frame` the view's frame): turned
    // into the partner's terms and forwarded; a control-click taken as a
    // right click releases the control key and the right button at once.
    void GeneralMouseEvent(const LocalMouseEvent& event, const klui::ImageRect& frame);
    void ForwardMouseEventWrapper(const MouseEventWrapper& wrapper);

    // The window lost key focus while shown.
    void HandleKeyboardResetRequest();
    klshared::KeyCommandBridge* Keyboard() const;
    std::shared_ptr<CRemoteDesktop> RemoteDesktop() const;
    klui::ImageSize BitmapResolution() const;
    // The partner's real screen size (its display parameters' logical
    // size); the zero size without a remote screen.
    klui::ImageSize RemoteOriginalResolution() const;
    // Whether a popover of the window is open (its shortcuts then win).
    bool IsPopoverShown() const { return m_popoverShown; }
    void SetPopoverShown(bool shown) { m_popoverShown = shown; }
    // The scaled view's size changed (truncated to whole pixels).
    void PanelScalingChanged(klui::ImageSize size);
    // The partner's resolutions in its order; empty without a list.
    std::vector<klui::ImageSize> RemoteAvailableResolutions() const;
    // Asks for the first listed resolution of that size; nothing without one.
    void ChangeRemoteScreenResolution(klui::ImageSize size);
    int SelectedMonitor() const;
    bool SetSelectedMonitor(int monitor);
    bool IsSelectingSingleWindow() const { return m_selectingSingleWindow; }

private:
    const std::weak_ptr<CClient> m_client;
    const std::shared_ptr<CRemoteDesktopPanel> m_panel;
    ImageBufferProcessor m_processor;
    ClientView m_view;
    std::unique_lock<std::recursive_mutex> m_lock;
    std::atomic<bool> m_selectingSingleWindow{false};
    std::atomic<bool> m_popoverShown{false};
    ClientViewTextInput m_textInput;
    boost::signals2::scoped_connection m_selectingConnection;
};

}  // namespace klgui
