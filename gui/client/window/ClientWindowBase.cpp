#include "gui/client/window/ClientWindowBase.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/PngFile.h"
#include "codec/keyboard/KeyCommandBridge.h"
#include "codec/keyboard/Keyboard.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/screen/RemoteScreenPicture.h"
#include "gui/client/screen/view/ClientViewMediator.h"
#include "gui/client/screen/view/MouseEventWrapper.h"
#include "gui/client/window/ClientTabBase.h"
#include "gui/client/window/ClientTabTitleGenerator.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/ModifierKeys.h"
#include "platform/application/windows/WindowInput.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

struct Registry
{
    std::mutex mutex;
    ClientWindowBase::Factory factory;
    // Every window made, in creation order, until it leaves.
    std::vector<std::weak_ptr<ClientWindowBase>> windows;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// A tab of this kind shows a meeting; its window keeps its tab mode.
constexpr int kMeetingTab = 3;

bool ClientTabsSetting()
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->GetBool(klshared::UserSettingsKeys::ClientTabs);
}

class HeadlessClientWindow;

constexpr int kRemoteScreenContent = 1;

std::string TabTitle(const std::weak_ptr<CClient>& controller)
{
    const auto session = controller.lock();
    return klhelper::WStringToUtf8(ClientTabTitleGenerator::GenerateTitle(
        kRemoteScreenContent, session, session ? session->GetConnectParam() : nullptr));
}

// A tab of a headless window: a panel, a link that is always at hand, and a
// window of the headless layer of its own, whose number key events carry.
// That window prints the tab's title, writes the remote screen as a PNG file
// on "snapshot <window> <file>", types text to the partner on "type <window>
// <text>" (as the window's text input would), and closing it closes the tab. Asked to
// close, the tab lets its panel go and tells the session, as a window's tab
// does once it has closed.
class HeadlessClientTab : public ClientTabBase,
                          private ClientTabRemoteDesktopLink,
                          public std::enable_shared_from_this<HeadlessClientTab>
{
public:
    HeadlessClientTab(std::weak_ptr<HeadlessClientWindow> window, std::weak_ptr<CClient> controller)
        : m_window(std::move(window)),
          m_controller(std::move(controller)),
          m_screenWindow(klplatform::HeadlessWindow::Create(TabTitle(m_controller)))
    {
    }

    // Hooks the tab's window up and shows it; once the tab is a shared object.
    void OpenWindow();

    bool IsClosed() const override { return m_closed; }
    void FlushPendingMouseMove(int intervalMilliseconds) override
    {
        if (const auto panel = GetRemoteDesktopPanel())
        {
            panel->SendPendingMouseMove(intervalMilliseconds);
        }
    }
    void Close(int) override;
    void Refresh() override { m_screenWindow->SetTitle(TabTitle(m_controller)); }
    int GetContentMode() const override { return kRemoteScreenContent; }
    bool SetPanelNotice(int, bool) override { return true; }
    std::shared_ptr<CRemoteDesktopPanel> GetRemoteDesktopPanel() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_panel;
    }
    ClientTabRemoteDesktopLink* GetRemoteDesktopLink() override { return this; }
    std::int64_t GetWindowNumber() const override { return m_screenWindow->GetNumber(); }
    void RequestClose(bool) override;

private:
    bool WriteSnapshot(const std::string& path) const;
    bool TypeText(const std::string& text) const;
    bool SendPointer(const klplatform::PointerInput& input) const;
    bool SendKey(const klplatform::KeyInput& input);
    klshared::KeyCommandBridge* KeyBridge() const;

    void TakeTab() override {}
    bool IsActive() const override { return m_active; }
    void Activate() override { m_active = true; }

    const std::weak_ptr<HeadlessClientWindow> m_window;
    const std::weak_ptr<CClient> m_controller;
    const std::shared_ptr<klplatform::HeadlessWindow> m_screenWindow;
    mutable std::mutex m_mutex;
    // The view's mediator owns the panel; both go when the tab closes.
    std::shared_ptr<ClientViewMediator> m_mediator = ClientViewMediator::Create(m_controller);
    std::shared_ptr<CRemoteDesktopPanel> m_panel = m_mediator->GetRemoteDesktopPanel();
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_active{false};
    // The modifier keys as the partner last heard of them (main thread).
    std::uint32_t m_sentModifierFlags = 0;
};

class HeadlessClientWindow : public ClientWindowBase,
                             public std::enable_shared_from_this<HeadlessClientWindow>
{
public:
    // The window lives while it is registered, even when nothing else holds
    // it; once it is a shared object.
    void KeepAlive()
    {
        std::lock_guard<std::mutex> lock(m_selfMutex);
        m_self = shared_from_this();
    }

    std::shared_ptr<ClientTabBase> CreateTab(const std::weak_ptr<CClient>& controller,
                                             std::uint32_t) override
    {
        auto tab = std::make_shared<HeadlessClientTab>(weak_from_this(), controller);
        tab->OpenWindow();
        AddTabToList(tab);
        return tab;
    }

    // The tab has closed; the window closes with its last tab.
    void Forget(const ClientTabBase* tab)
    {
        if (!RemoveTabFromList(tab))
        {
            return;
        }
        Unregister(this);
        std::shared_ptr<HeadlessClientWindow> self;
        {
            std::lock_guard<std::mutex> lock(m_selfMutex);
            self = std::move(m_self);
        }
    }

private:
    std::mutex m_selfMutex;
    std::shared_ptr<HeadlessClientWindow> m_self;
};

void HeadlessClientTab::OpenWindow()
{
    const std::weak_ptr<HeadlessClientTab> weak = weak_from_this();
    m_screenWindow->SetPicture(RemoteScreenPicture::Create(GetRemoteDesktopPanel()));
    m_screenWindow->SetSnapshotHandler(
        [weak](const std::string& path)
        {
            const auto tab = weak.lock();
            return tab && tab->WriteSnapshot(path);
        });
    m_screenWindow->SetTextInputHandler(
        [weak](const std::string& text)
        {
            const auto tab = weak.lock();
            return tab && tab->TypeText(text);
        });
    m_screenWindow->SetPointerInputHandler(
        [weak](const klplatform::PointerInput& input)
        {
            const auto tab = weak.lock();
            return tab && tab->SendPointer(input);
        });
    m_screenWindow->SetKeyInputHandler(
        [weak](const klplatform::KeyInput& input)
        {
            const auto tab = weak.lock();
            return tab && tab->SendKey(input);
        });
    m_screenWindow->SetCloseHandler(
        [weak]
        {
            if (const auto tab = weak.lock())
            {
                tab->RequestClose(true);
            }
        });
    m_screenWindow->Show();
}

bool HeadlessClientTab::WriteSnapshot(const std::string& path) const
{
    const std::shared_ptr<CRemoteDesktopPanel> panel = GetRemoteDesktopPanel();
    if (!panel)
    {
        klhelper::Log(L"HeadlessClientTab: no snapshot, the remote screen has closed",
                      klhelper::LogLevelWarning);
        return false;
    }
    // Under the panel's mutex the decoder does not paint into the bitmap.
    std::lock_guard<std::recursive_mutex> lock(panel->GetBufferMutex());
    const CRemoteDesktopPanel::BitmapPtr bitmap = panel->GetBitmapBuffer();
    if (!bitmap)
    {
        klhelper::Log(L"HeadlessClientTab: no snapshot, the partner's screen has not arrived yet",
                      klhelper::LogLevelWarning);
        return false;
    }
    return klshared::WriteBitmapAsPng(*bitmap, path);
}

klshared::KeyCommandBridge* HeadlessClientTab::KeyBridge() const
{
    const std::shared_ptr<CRemoteDesktopPanel> panel = GetRemoteDesktopPanel();
    const std::shared_ptr<CRemoteDesktop> remoteDesktop =
        panel ? panel->GetRemoteDesktop() : nullptr;
    return remoteDesktop ? remoteDesktop->GetKeyCommandBridge() : nullptr;
}

namespace
{
std::u16string Utf16Of(const std::string& text)
{
    const std::wstring wide = klhelper::Utf8ToWString(text);
    std::u16string units;
    for (const wchar_t character : wide)
    {
        const auto code = static_cast<std::uint32_t>(character);
        if (code > 0xFFFF)
        {
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        }
        else
        {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return units;
}
}  // namespace

bool HeadlessClientTab::TypeText(const std::string& text) const
{
    klshared::KeyCommandBridge* bridge = KeyBridge();
    if (!bridge)
    {
        klhelper::Log(L"HeadlessClientTab: no key strokes, the remote screen has no keyboard",
                      klhelper::LogLevelWarning);
        return false;
    }
    klshared::LocalKeyEvent event;
    event.windowNumber = m_screenWindow->GetNumber();
    bridge->GetKeyboard().ProcessString(Utf16Of(text), event);
    return true;
}

// The model counts points from the bottom left of the content, which shows
// the bitmap at one to one: the view's coordinates, its frame the bitmap.
bool HeadlessClientTab::SendPointer(const klplatform::PointerInput& input) const
{
    std::shared_ptr<ClientViewMediator> mediator;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        mediator = m_mediator;
    }
    if (!mediator || !mediator->RemoteDesktop())
    {
        klhelper::Log(L"HeadlessClientTab: no mouse input, the remote screen has closed",
                      klhelper::LogLevelWarning);
        return false;
    }
    using Kind = klplatform::PointerInput::Kind;
    LocalMouseEvent event;
    event.x = input.x;
    event.y = input.y;
    event.modifierFlags = klplatform::HeldModifierFlags();
    const bool down = input.kind == Kind::Down;
    switch (input.kind)
    {
        case Kind::Move:
            event.type = LocalMouseEvent::Moved;
            break;
        case Kind::Down:
        case Kind::Up:
            if (input.button == klplatform::PointerInput::kLeftButton)
            {
                event.type = down ? LocalMouseEvent::LeftDown : LocalMouseEvent::LeftUp;
            }
            else if (input.button == klplatform::PointerInput::kRightButton)
            {
                event.type = down ? LocalMouseEvent::RightDown : LocalMouseEvent::RightUp;
            }
            else
            {
                event.type = down ? LocalMouseEvent::OtherDown : LocalMouseEvent::OtherUp;
                event.buttonNumber =
                    input.button == klplatform::PointerInput::kMiddleButton ? 2 : 3;
            }
            break;
        case Kind::Wheel:
            event.type = LocalMouseEvent::ScrollWheel;
            (input.horizontal ? event.scrollingDeltaX : event.scrollingDeltaY) = input.wheelDelta;
            break;
    }
    const klui::ImageSize size = mediator->BitmapResolution();
    mediator->GeneralMouseEvent(event, klui::ImageRect{0, 0, size.width, size.height});
    return true;
}

// A change of the modifier keys goes to the keyboard as the change of each
// key; a key going down types its characters, as typed text does (the
// keyboard sends other presses and releases as text only).
bool HeadlessClientTab::SendKey(const klplatform::KeyInput& input)
{
    klshared::KeyCommandBridge* bridge = KeyBridge();
    if (!bridge)
    {
        klhelper::Log(L"HeadlessClientTab: no key input, the remote screen has no keyboard",
                      klhelper::LogLevelWarning);
        return false;
    }
    klshared::Keyboard& keyboard = bridge->GetKeyboard();
    klshared::LocalKeyEvent event;
    event.windowNumber = m_screenWindow->GetNumber();
    struct ModifierKey
    {
        std::uint32_t flag;
        std::uint16_t keyCode;
    };
    static constexpr ModifierKey kModifierKeys[] = {{klplatform::kShiftKeyFlag, 56},
                                                    {klplatform::kControlKeyFlag, 59},
                                                    {klplatform::kOptionKeyFlag, 58},
                                                    {klplatform::kCommandKeyFlag, 55}};
    for (const ModifierKey& modifier : kModifierKeys)
    {
        if (((m_sentModifierFlags ^ input.modifierFlags) & modifier.flag) == 0)
        {
            continue;
        }
        m_sentModifierFlags ^= modifier.flag;
        event.type = klshared::LocalKeyEvent::FlagsChanged;
        event.keyCode = modifier.keyCode;
        event.modifierFlags = m_sentModifierFlags;
        keyboard.ProcessKeyEvent(event);
    }
    event.type = input.down ? klshared::LocalKeyEvent::KeyDown : klshared::LocalKeyEvent::KeyUp;
    event.keyCode = input.keyCode;
    event.modifierFlags = input.modifierFlags;
    event.charactersIgnoringModifiers = Utf16Of(input.characters);
    if (input.down && !input.characters.empty())
    {
        keyboard.ProcessString(event.charactersIgnoringModifiers, event);
    }
    else
    {
        keyboard.ProcessKeyEvent(event);
    }
    return true;
}

void HeadlessClientTab::Close(int)
{
    if (m_closed.exchange(true))
    {
        return;
    }
    m_screenWindow->Hide();
    if (const auto window = m_window.lock())
    {
        window->Forget(this);
    }
}

void HeadlessClientTab::RequestClose(bool)
{
    std::shared_ptr<CRemoteDesktopPanel> panel;
    std::shared_ptr<ClientViewMediator> mediator;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        panel = std::move(m_panel);
        mediator = std::move(m_mediator);
    }
    const std::shared_ptr<CRemoteDesktop> remoteDesktop =
        panel ? panel->GetRemoteDesktop() : nullptr;
    panel.reset();
    mediator.reset();
    // Kept alive until the session has heard of it: the window drops it.
    const auto self = shared_from_this();
    Close(0);
    if (const auto controller = m_controller.lock())
    {
        controller->RemoveTab(self);
        if (remoteDesktop)
        {
            controller->CloseRemoteDesktop(remoteDesktop, false);
        }
    }
}

}  // namespace

void ClientWindowBase::ToggleTabsEnabled()
{
    m_tabsEnabled = !m_tabsEnabled;
}

bool ClientWindowBase::AreTabsEnabled() const
{
    return m_tabsEnabled;
}

std::size_t ClientWindowBase::GetTabCount() const
{
    std::lock_guard<std::mutex> lock(m_tabMutex);
    return m_tabs.size();
}

std::vector<std::shared_ptr<ClientTabBase>> ClientWindowBase::GetTabs() const
{
    std::lock_guard<std::mutex> lock(m_tabMutex);
    return m_tabs;
}

void ClientWindowBase::AddTabToList(std::shared_ptr<ClientTabBase> tab)
{
    std::lock_guard<std::mutex> lock(m_tabMutex);
    m_tabs.push_back(std::move(tab));
}

bool ClientWindowBase::RemoveTabFromList(const ClientTabBase* tab)
{
    std::shared_ptr<ClientTabBase> leaving;
    std::lock_guard<std::mutex> lock(m_tabMutex);
    const auto found = std::find_if(m_tabs.begin(), m_tabs.end(),
                                    [tab](const auto& each) { return each.get() == tab; });
    if (found == m_tabs.end())
    {
        return false;
    }
    // Declared before the lock, so released after it.
    leaving = std::move(*found);
    m_tabs.erase(found);
    return m_tabs.empty();
}

std::shared_ptr<ClientWindowBase> ClientWindowBase::CreateWindow(bool ownMode)
{
    Registry& registry = TheRegistry();
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        factory = registry.factory;
    }
    std::shared_ptr<ClientWindowBase> window;
    if (factory)
    {
        window = factory(ownMode);
    }
    else
    {
        auto headless = std::make_shared<HeadlessClientWindow>();
        headless->KeepAlive();
        window = std::move(headless);
    }
    if (window)
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.windows.push_back(window);
    }
    return window;
}

std::vector<std::shared_ptr<ClientWindowBase>> ClientWindowBase::GetAllWindows()
{
    Registry& registry = TheRegistry();
    std::vector<std::shared_ptr<ClientWindowBase>> live;
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const auto& each : registry.windows)
    {
        if (auto window = each.lock())
        {
            live.push_back(std::move(window));
        }
    }
    return live;
}

std::shared_ptr<ClientWindowBase> ClientWindowBase::FindWindowForNewSession()
{
    if (!ClientTabsSetting())
    {
        return nullptr;
    }
    const auto windows = GetAllWindows();
    if (!windows.empty() && windows.back()->AreTabsEnabled())
    {
        return windows.back();
    }
    return nullptr;
}

void ClientWindowBase::ApplyTabSetting()
{
    const bool tabs = ClientTabsSetting();
    for (const auto& window : GetAllWindows())
    {
        if (window->AreTabsEnabled() == tabs)
        {
            continue;
        }
        const auto windowTabs = window->GetTabs();
        if (!windowTabs.empty() && windowTabs.front()->GetContentMode() != kMeetingTab)
        {
            window->ToggleTabsEnabled();
        }
    }
}

void ClientWindowBase::Unregister(const ClientWindowBase* window)
{
    Registry& registry = TheRegistry();
    std::vector<std::weak_ptr<ClientWindowBase>> leaving;
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto& windows = registry.windows;
    const auto kept = std::stable_partition(windows.begin(), windows.end(),
                                            [window](const auto& each)
                                            {
                                                const auto live = each.lock();
                                                return live && live.get() != window;
                                            });
    // The entries leave after the lock: the last reference to a window may
    // go with them.
    leaving.assign(std::make_move_iterator(kept), std::make_move_iterator(windows.end()));
    windows.erase(kept, windows.end());
}

void ClientWindowBase::SetFactory(Factory factory)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.factory = std::move(factory);
}

}  // namespace klgui
