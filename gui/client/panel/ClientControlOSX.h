#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "gui/widgets/base/WidgetTypes.h"

#include "gui/widgets/control/CControlMac.h"

namespace klgui
{

class CClient;
class ClientTabBase;

// The control panel of one outgoing session: the session it belongs to
// (weakly), the tabs that show the session's remote screens (the latest
// first), and the attachment of the session's widgets. Any thread; the tab
// list sits under a mutex of its own.
class CClientControl : public CControlMac
{
public:
    explicit CClientControl(std::weak_ptr<CClient> session);
    ~CClientControl() override;

    // The translated "IDS_CLIENT_CONTROL_NAME".
    std::wstring GetName() const override;
    std::shared_ptr<CServerClientBaseGUI> GetSession() const override;
    bool HasSession(std::uint32_t sessionID) const override;
    void CloseSessions(bool endForEverybody) override;
    // The session's widget of the type, else the one the widget manager
    // makes for it with the three flags; empty when the session is gone.
    std::shared_ptr<IKLWidget> GetOrCreateWidget(int widgetType, bool atFront, bool activate,
                                                 bool show) override;
    void SetConnectionMode(std::uint32_t mode) override { StoreConnectionMode(mode); }
    void OnInstanceRequested() override {}

    std::shared_ptr<CClient> GetClient() const { return m_session.lock(); }
    std::shared_ptr<CClient> LockSession() const { return m_session.lock(); }

    // --- The session's tabs, newest first; a tab adds itself when its
    // window opens and removes itself when it closes. Entries of tabs that
    // died stay until removed and are skipped where used.
    void AddClientTab(const std::weak_ptr<ClientTabBase>& tab);
    // Erases the entry of the given live tab, the later ones moving up;
    // nothing for an expired pointer or a tab not listed.
    void RemoveClientTab(const std::weak_ptr<ClientTabBase>& tab);
    std::vector<std::weak_ptr<ClientTabBase>> GetClientTabs() const;
    // The index of the given live tab's entry; -1 when the pointer expired
    // or the tab is not listed.
    int FindClientTab(const std::weak_ptr<ClientTabBase>& tab) const;
    // The first (newest) entry; empty when the list is empty or that tab
    // died.
    std::shared_ptr<ClientTabBase> GetFirstClientTab() const;

    // --- The session's widgets.
    // The four state bytes of each widget type of the session (byte 0
    // available, 1 made at the start, 2 collapsed, 3 hidden; byte 0
    // lowest), as the incoming side builds them from the connect
    // parameters; false, and nothing filled, while they cannot be built
    // (with `onlyWhenSynchronised`, before the participants are).
    using WidgetStates = std::map<WidgetType, std::uint32_t>;
    using WidgetStateSource = std::function<bool(const CServerClientBaseGUI& session,
                                                 bool onlyWhenSynchronised, WidgetStates& states)>;
    // The program installs it once at start; none: no states (logged).
    static void SetWidgetStateSource(WidgetStateSource source);
    static bool BuildWidgetStates(const CServerClientBaseGUI& session, bool onlyWhenSynchronised,
                                  WidgetStates& states);
    // The widgets a meeting starts with, in the order participant list,
    // file share, video, audio conference, whiteboard, chat; in
    // all-capabilities mode without video and whiteboard. Each only when
    // its state offers it and wants it at the start; one hidden at the
    // start is made and hidden at once. The session controller calls it
    // once, when the meeting's participants are synchronised.
    void CreateInitialWidgets();
    void CreateInitialWidget(WidgetType type, std::uint32_t states);
    // The session's widgets come into this panel, once: shown again (unless
    // the user hid them in a session that changed direction), each type's
    // first view at the end. Tried again at the next header update while
    // the session has no widgets yet, or is remote control that did not
    // come from a change of direction.
    void AttachSessionWidgets();
    bool AreWidgetsAttached() const { return m_widgetsAttached; }

    virtual void Enable() = 0;
    virtual void Disable() = 0;
    // Disables the panel of every outgoing session.
    static void DisableAllPanels();

protected:
    bool IsPanelEnabled() const { return m_enabled; }
    void SetPanelEnabled(bool enabled) { m_enabled = enabled; }

private:
    const std::weak_ptr<CClient> m_session;
    mutable std::mutex m_tabMutex;
    std::vector<std::weak_ptr<ClientTabBase>> m_tabs;
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_widgetsAttached{false};
};

// The outgoing session's panel as this platform makes it: one panel is
// enabled at a time (the one of the tab activated last), its refresh runs on
// the main thread, and its control menu ("Menu Control > Functions") holds
// the session list and the remote-control window's scaling.
//
// Threads: Enable and Disable on the caller's thread; Refresh moves itself
// to the main thread; the menu on the main thread.
class ClientControlOSX : public CClientControl
{
public:
    static constexpr int kMenuSessionList = 1;
    static constexpr int kMenuHeading = 3;
    static constexpr int kMenuScaleOriginal = 4;
    static constexpr int kMenuScaleScaled = 5;
    static constexpr int kMenuSeparator = 7;
    static constexpr int kScalingScaled = 1;
    static constexpr int kScalingOriginal = 2;

    // Made with its view "ClientControl"; hidden until a tab shows it.
    static std::shared_ptr<ClientControlOSX> Create(const std::shared_ptr<CClient>& session);

    explicit ClientControlOSX(std::weak_ptr<CClient> session);
    ~ClientControlOSX() override;

    void Enable() override;
    void Disable() override;
    bool IsEnabled() const { return IsPanelEnabled(); }
    // The button kinds the partner allows (command 51): 1 video, 2 audio
    // conference, 3 chat.
    std::set<int> GetEnabledButtonTypes() const;

    void Refresh() override;
    std::vector<ControlMenuItem> GetMenuItems() const override;
    // Kind 5 scales the latest tab, kind 4 shows it at its original size.
    void OnMenuItem(int kind);
    // The panel window's functions menu: the scaling entries, else the
    // panel's own.
    void OnControlMenuSelected(int item) override;
};

}  // namespace klgui
