#include "gui/client/screen/view/ClientViewMediator.h"

#include <cmath>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/keyboard/KeyCommandBridge.h"
#include "codec/keyboard/Keyboard.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ObservableValue.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/window/tabs/ClientTabBase.h"
#include "platform/application/windows/input/ModifierKeys.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

std::shared_ptr<ClientViewMediator> ClientViewMediator::Create(const std::weak_ptr<CClient>& client)
{
    auto mediator = std::make_shared<ClientViewMediator>(client);
    mediator->m_panel->SetMediator(mediator);
    const std::weak_ptr<ClientViewMediator> weak = mediator;
    if (const auto session = client.lock())
    {
        mediator->m_selectingConnection = session->selectingSingleWindow().Changed().connect(
            [weak](bool, bool selecting)
            {
                const auto alive = weak.lock();
                if (!alive)
                {
                    return;
                }
                alive->m_selectingSingleWindow = selecting;
                alive->m_panel->PostToMainThread(
                    [weak, selecting]
                    {
                        if (const auto shown = weak.lock())
                        {
                            shown->m_view.SetSelectingSingleWindow(selecting);
                        }
                    });
            });
    }
    return mediator;
}

ClientViewMediator::ClientViewMediator(const std::weak_ptr<CClient>& client)
    : m_client(client),
      m_panel(std::make_shared<CRemoteDesktopPanel>(client)),
      m_processor(*this),
      m_textInput(
          [this]() -> klshared::Keyboard*
          {
              klshared::KeyCommandBridge* bridge = Keyboard();
              return bridge ? &bridge->GetKeyboard() : nullptr;
          },
          [this] { return IsPopoverShown(); })
{
}

ClientViewMediator::~ClientViewMediator()
{
    m_selectingConnection.disconnect();
    if (m_lock.owns_lock())
    {
        m_lock.unlock();
    }
}

const std::uint8_t* ClientViewMediator::Buffer() const
{
    const auto bitmap = m_panel->GetBitmapBuffer();
    return bitmap ? bitmap->GetData() : nullptr;
}

klui::ImageSize ClientViewMediator::BufferSize() const
{
    const auto bitmap = m_panel->GetBitmapBuffer();
    return bitmap ? klui::ImageSize{static_cast<double>(bitmap->GetWidth()),
                                    static_cast<double>(bitmap->GetHeight())}
                  : klui::ImageSize{};
}

std::uint32_t ClientViewMediator::BytesPerRow() const
{
    const auto bitmap = m_panel->GetBitmapBuffer();
    return bitmap ? bitmap->GetStride() : 0;
}

std::uint32_t ClientViewMediator::BytesInBufferPerRow() const
{
    return BitsPerPixel() < 8 ? 2 * BytesPerRow() : BytesPerRow();
}

std::uint32_t ClientViewMediator::BitsPerPixel() const
{
    const auto bitmap = m_panel->GetBitmapBuffer();
    return bitmap ? bitmap->GetBitsPerPixel() : 0;
}

bool ClientViewMediator::TryLock()
{
    // Waits while the client thread copies or swaps the bitmaps.
    m_lock = std::unique_lock<std::recursive_mutex>(m_panel->GetBufferMutex());
    return m_lock.owns_lock();
}

void ClientViewMediator::Unlock()
{
    if (m_lock.owns_lock())
    {
        m_lock.unlock();
    }
}

void ClientViewMediator::DisplayFormatChanged(const klhelper::ByteArrayTuple& palette,
                                              klui::ImageSize size, std::uint32_t bitsPerPixel)
{
    m_processor.SetPaletteData(palette);
    m_processor.SetSize(size);
    m_processor.SetBitsPerPixel(bitsPerPixel);
}

void ClientViewMediator::InvalidateRects(const std::vector<CRemoteDesktopPanel::ViewRect>& rects)
{
    for (const CRemoteDesktopPanel::ViewRect& rect : rects)
    {
        m_view.SetNeedsDisplayInRect(klui::ImageRect{rect.x, rect.y, rect.width, rect.height});
    }
}

void ClientViewMediator::SetCursor(std::shared_ptr<const CursorImage> cursor,
                                   bool changeMouseCursor)
{
    m_view.SetCursor(std::move(cursor), changeMouseCursor);
}

void ClientViewMediator::SetCursorPosition(double x, double y)
{
    const std::weak_ptr<ClientViewMediator> weak = weak_from_this();
    m_panel->PostToMainThread(
        [weak, x, y]
        {
            if (const auto alive = weak.lock())
            {
                alive->m_view.SetServerCursorPosition(x, y, alive->m_processor.GetSize().height);
            }
        });
}

bool ClientViewMediator::IsShowRemoteCursor() const
{
    const auto client = m_client.lock();
    return client && client->IsRemoteCursorShown();
}

void ClientViewMediator::GeneralMouseEvent(const LocalMouseEvent& event,
                                           const klui::ImageRect& frame)
{
    const auto settings = klshared::GetUserSettings();
    const bool controlClickIsRightClick =
        settings && settings->GetBool(UserSettingsGUIKeys::CtrlLeftMouseMeansRightMouse);
    const MouseEventWrapper wrapper(event, frame, controlClickIsRightClick);
    if (!wrapper.ShouldFire())
    {
        return;
    }
    ForwardMouseEventWrapper(wrapper);
    if (!wrapper.SimulatesRightClick())
    {
        return;
    }
    // The keyboard hears the control key go up before the right button
    // does, so that the partner sees a plain right click.
    if (klshared::KeyCommandBridge* const bridge = Keyboard())
    {
        klshared::LocalKeyEvent release;
        release.type = klshared::LocalKeyEvent::FlagsChanged;
        release.keyCode = 0;
        release.modifierFlags = event.modifierFlags ^ klplatform::kControlKeyFlag;
        const auto remoteDesktop = RemoteDesktop();
        const auto tab = remoteDesktop ? remoteDesktop->GetClientTab() : nullptr;
        release.windowNumber = tab ? tab->GetWindowNumber() : 0;
        bridge->GetKeyboard().ProcessKeyEvent(release);
    }
    MouseEventWrapper up = wrapper;
    up.SetPressed(false);
    ForwardMouseEventWrapper(up);
}

void ClientViewMediator::ForwardMouseEventWrapper(const MouseEventWrapper& wrapper)
{
    const auto client = m_client.lock();
    // Partners below this code run Windows.
    constexpr std::int32_t kFirstNonWindowsPartner = 4096;
    const bool enhance = client && client->GetPartnerOS() < kFirstNonWindowsPartner;
    m_panel->ForwardMouseEvent(
        wrapper.FormattedX(), wrapper.FormattedY(), wrapper.FormattedButton(), wrapper.IsPressed(),
        wrapper.FormattedWheelDeltaByEnhancingWheel(enhance), wrapper.IsHorizontalWheel());
}

void ClientViewMediator::HandleKeyboardResetRequest()
{
    m_panel->SendKeyboardReset();
}

klshared::KeyCommandBridge* ClientViewMediator::Keyboard() const
{
    return m_panel->GetKeyboard();
}

std::shared_ptr<CRemoteDesktop> ClientViewMediator::RemoteDesktop() const
{
    return m_panel->GetRemoteDesktop();
}

klui::ImageSize ClientViewMediator::BitmapResolution() const
{
    const auto remoteDesktop = RemoteDesktop();
    if (!remoteDesktop)
    {
        return klui::ImageSize{};
    }
    const klshared::Dimensions size = remoteDesktop->GetRemoteScreenSize();
    return klui::ImageSize{static_cast<double>(size.width), static_cast<double>(size.height)};
}

klui::ImageSize ClientViewMediator::RemoteOriginalResolution() const
{
    const auto remoteDesktop = RemoteDesktop();
    if (!remoteDesktop)
    {
        return klui::ImageSize{};
    }
    const klshared::Dimensions size = remoteDesktop->GetLogicalSize();
    return klui::ImageSize{static_cast<double>(size.width), static_cast<double>(size.height)};
}

void ClientViewMediator::PanelScalingChanged(klui::ImageSize size)
{
    if (const auto remoteDesktop = RemoteDesktop())
    {
        remoteDesktop->PanelScalingChanged(static_cast<std::int32_t>(size.width),
                                           static_cast<std::int32_t>(size.height));
    }
}

std::vector<klui::ImageSize> ClientViewMediator::RemoteAvailableResolutions() const
{
    std::vector<klui::ImageSize> sizes;
    if (const auto remoteDesktop = RemoteDesktop())
    {
        for (const klshared::_devicemode& mode : remoteDesktop->GetAvailableResolutions())
        {
            sizes.push_back(
                klui::ImageSize{static_cast<double>(mode.width), static_cast<double>(mode.height)});
        }
    }
    return sizes;
}

void ClientViewMediator::ChangeRemoteScreenResolution(klui::ImageSize size)
{
    const auto remoteDesktop = RemoteDesktop();
    if (!remoteDesktop)
    {
        return;
    }
    const auto width = static_cast<std::int64_t>(size.width);
    const auto height = static_cast<std::int64_t>(size.height);
    for (const klshared::_devicemode& mode : remoteDesktop->GetAvailableResolutions())
    {
        if (mode.width == width && mode.height == height)
        {
            remoteDesktop->ChangeRemoteScreenResolution(mode);
            return;
        }
    }
}

int ClientViewMediator::SelectedMonitor() const
{
    const auto remoteDesktop = RemoteDesktop();
    return remoteDesktop ? remoteDesktop->GetRemoteDesktopId() : 0;
}

bool ClientViewMediator::SetSelectedMonitor(int monitor)
{
    const auto remoteDesktop = RemoteDesktop();
    return remoteDesktop && remoteDesktop->SetSelectedMonitor(monitor);
}

}  // namespace klgui
