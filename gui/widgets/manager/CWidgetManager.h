#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gui/widgets/base/WidgetTypes.h"

namespace klgui
{

class CServerClientBaseGUI;
class IControl;
class IKLWidget;
class IKLWidgetView;

// The one owner of all side-panel widgets. Sessions of both directions ask
// it to create, find, show, move and drop their widgets: the outgoing side
// through CreateClientWidget, GetWidget and OpenWidget, the incoming side
// and meetings through CreateWidget, RestoreServerWidget and
// RemoveSessionFromWidgets. It decides per type whether a widget is reused,
// builds new ones with their view (the factory, CreateWidgetByType), places
// their views in the session's control panel and shows, expands and
// flashes them.
//
// Threads: any. Creation runs on the main thread, the caller waiting
// (MainThreadCall::Call). The manager's locks come before a widget's own;
// widgets dropped by RemoveSessionFromWidgets are released after the lock,
// since destroying a widget view waits for the main thread.
class CWidgetManager
{
public:
    // Show flags: 1 and 2 expand a collapsed view, 4 flashes, 8 flashes when
    // it was just expanded, 16 when it was hidden.
    static constexpr int kShowExpand = 1;
    static constexpr int kShowExpandToo = 2;
    static constexpr int kShowFlash = 4;
    static constexpr int kShowFlashIfExpanded = 8;
    static constexpr int kShowFlashIfHidden = 16;

    // What the manager needs of the layers above it (the outgoing side's
    // panel, the incoming-session manager, the incoming side's panel and
    // widget states). The program installs them once at start-up; an empty
    // entry answers empty (logged where the manager needed it).
    struct Services
    {
        // The client window's control panel of an outgoing session.
        std::function<std::shared_ptr<IControl>(const std::shared_ptr<CServerClientBaseGUI>&)>
            makeClientPanel;
        // Attaches the widget to every incoming session whose connection-mode
        // bit is in the mask (1 meeting, 2 remote control, 4 file transfer,
        // 8 VPN; -1 all), `replaced` handed to AddSession.
        std::function<void(const std::shared_ptr<IKLWidget>&, int mask,
                           const std::weak_ptr<CServerClientBaseGUI>& replaced)>
            attachIncomingSessions;
        // The four state bytes of the type from the session's connect
        // parameters (byte 2: start collapsed, byte 3: keep hidden).
        std::function<std::uint32_t(const CServerClientBaseGUI&, WidgetType)> widgetState;
        std::function<std::shared_ptr<CServerClientBaseGUI>()> firstIncomingSession;
        // The incoming side's control panel, empty while there is none.
        std::function<std::shared_ptr<IControl>()> incomingPanel;
    };
    static void SetServices(Services services);

    // Makes the widget of a type with its view (`view` out; empty for a
    // widget without one).
    using WidgetCreator = std::function<std::shared_ptr<IKLWidget>(
        WidgetType type, const std::shared_ptr<IControl>& control, bool collapsed,
        std::shared_ptr<IKLWidgetView>& view)>;
    // Tests only: while set, the factory makes every widget through this
    // instead of the widgets of the program (an empty result counts as a
    // type without a widget). Reset it with an empty function.
    static void SetWidgetCreatorForTests(WidgetCreator creator);

    // The process-wide manager, made on first use.
    static std::shared_ptr<CWidgetManager> GetInstance();
    // At shutdown: the manager and every widget still listed go.
    static void ReleaseInstance();

    CWidgetManager();
    virtual ~CWidgetManager();
    CWidgetManager(const CWidgetManager&) = delete;
    CWidgetManager& operator=(const CWidgetManager&) = delete;

    void ShowWidget(const std::shared_ptr<IKLWidget>& widget, int flags);
    void HideWidget(const std::shared_ptr<IKLWidget>& widget);
    // The first widget of the type that holds the session; with an empty
    // session the first of the type.
    std::shared_ptr<IKLWidget> GetWidget(WidgetType type,
                                         const std::shared_ptr<CServerClientBaseGUI>& session);
    // The widget of an outgoing session (empty without a session, or with
    // `skipIfPending` while one of the type is being made).
    std::shared_ptr<IKLWidget> CreateClientWidget(
        WidgetType type, const std::shared_ptr<CServerClientBaseGUI>& session, bool atFront,
        bool activate, bool show, bool skipIfPending);
    // The widget of an incoming session or a meeting. `sessionMask`: the
    // connection-mode bits of the incoming sessions a reused widget is
    // attached to (1 meeting, 2 remote control, 4 file transfer, 8 VPN; -1
    // all).
    std::shared_ptr<IKLWidget> CreateWidget(WidgetType type,
                                            const std::shared_ptr<IControl>& control,
                                            const std::shared_ptr<CServerClientBaseGUI>& session,
                                            bool flash, bool collapsed, bool reuse, bool atFront,
                                            int sessionMask, bool hide);
    // The factory: the widget of the type with its view; empty (logged)
    // when the partner does not support it or the type is unknown.
    std::shared_ptr<IKLWidget> CreateWidgetByType(
        WidgetType type, const std::shared_ptr<IControl>& control,
        const std::shared_ptr<CServerClientBaseGUI>& session, bool collapsed);
    // Detaches the session from the widgets of the type (kAllWidgetTypes:
    // all) and drops those left without a session.
    void RemoveSessionFromWidgets(WidgetType type,
                                  const std::weak_ptr<CServerClientBaseGUI>& session);
    std::vector<std::shared_ptr<IKLWidget>> GetWidgetsOfSession(
        const std::weak_ptr<CServerClientBaseGUI>& session, WidgetType type);
    std::vector<std::shared_ptr<IKLWidget>> GetWidgetsOfType(WidgetType type);
    void NotifySessionChanged(const std::weak_ptr<CServerClientBaseGUI>& session);
    void NotifyWidgetViewsOfType(WidgetType type, int value);
    void NotifyWidgetViewsOfSession(WidgetType type,
                                    const std::weak_ptr<CServerClientBaseGUI>& session);
    // A session's widget moves into a new session window (a direction
    // change): into the incoming side's panel, or into `session`'s panel.
    void RestoreServerWidget(bool flash, const std::shared_ptr<IKLWidget>& widget, bool attachAll,
                             const std::weak_ptr<CServerClientBaseGUI>& session,
                             const std::weak_ptr<CServerClientBaseGUI>& replaced);
    void RestoreClientWidget(const std::shared_ptr<IKLWidget>& widget,
                             const std::weak_ptr<CServerClientBaseGUI>& session,
                             const std::weak_ptr<CServerClientBaseGUI>& replaced);
    // Shows (and on the outgoing side makes, with `createIfMissing`) the
    // session's widget of the type.
    void OpenWidget(const std::shared_ptr<CServerClientBaseGUI>& session, WidgetType type,
                    bool createIfMissing, bool atFront);

private:
    struct Impl;

    // The widget of the type that CreateClientWidget shows again rather than
    // making one: the session's video or audio conference widget.
    std::shared_ptr<IKLWidget> ReusableClientWidget(
        WidgetType type, const std::shared_ptr<CServerClientBaseGUI>& session);
    // Shows the widget, or hides it where the type's state keeps it hidden.
    void ShowAsAsked(const std::shared_ptr<IKLWidget>& widget, std::uint32_t state, bool activate);

    std::unique_ptr<Impl> m_impl;
};

}  // namespace klgui
