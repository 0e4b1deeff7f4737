#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gui/widgets/control/SCollabConfig.h"
#include "session/IEventHandler.h"

namespace klshared
{
class IMessageBox;
}

namespace klgui
{

class CServerClientBaseGUI;
class IKLWidget;
class IKLWidgetView;

// One entry of a panel's functions menu: 1 and 2 top level, 3 the parent of
// a submenu that holds 4 to 6, 7 a separator. The title is a string id,
// translated when the menu is built.
struct ControlMenuItem
{
    int kind = 0;
    std::wstring titleId;
    bool checked = false;

    bool operator==(const ControlMenuItem& other) const
    {
        return kind == other.kind && titleId == other.titleId && checked == other.checked;
    }
};

// The control panel beside a session: the ordered widget views it stacks
// (top to bottom), the panel button of each widget type (video 1, audio
// conference 2, chat 3, file share 4, whiteboard 5; the functions menu is
// 6), the widgets its buttons show, and the close action that decides
// whether the user is asked, whether the session is left or ended for
// everybody, and closes the panel window afterwards.
//
// Threads: the close action, the confirmation's answer and the buttons run
// on the main thread. The view list sits under a recursive lock (operations
// that hold it call others that take it again) and is also touched from
// whichever thread destroys a widget view (RemoveExpiredWidgetViews); scans
// that call widgets work on a copy (GetWidgetViews), only CloseConnection's
// notice runs under the lock. The button map never changes after
// construction and is read without a lock. Answers hold the panel weakly.
class IControl : public klshared::IEventHandler, public std::enable_shared_from_this<IControl>
{
public:
    // The close modes.
    static constexpr int kChoiceNothing = 0;
    static constexpr int kChoiceLeave = 1;
    static constexpr int kChoiceEndForEverybody = 2;
    // The buttons of the close confirmation, counted from 0.
    static constexpr int kAnswerClose = 0;
    static constexpr int kAnswerCancel = 1;
    static constexpr int kAnswerClosePanelOnly = 2;
    // Panel button types.
    static constexpr int kButtonCloseAll = 0;
    static constexpr int kButtonMenu = 6;
    // How ShowWidget shows: expand, flash if just expanded, flash if it was
    // hidden.
    static constexpr int kShowWidgetFlags = 25;

    IControl();
    ~IControl() override;

    // The panels have no hub events of their own.
    void HandleEvent(klshared::eEventType, std::shared_ptr<klshared::CEventProperties>) override {}

    // --- The window (see the platform panel).
    // Hands the list order to the window and refreshes the buttons.
    virtual void ApplyWidgetOrder() = 0;
    virtual void Show() = 0;
    virtual void Close() = 0;
    // Closes the window and drops it.
    virtual void Destroy() = 0;
    // Closes the window for good and lets go of the panel's own reference.
    virtual void Shutdown() = 0;
    virtual void UpdateHeader() = 0;
    virtual void UpdateButtons() = 0;
    // The session changed: the header again (a derived panel does more).
    virtual void Refresh() { UpdateHeader(); }
    virtual bool IsVisible() const = 0;
    virtual bool IsShown() const { return IsVisible(); }
    virtual bool IsHidden() const = 0;
    virtual bool IsMinimized() const = 0;
    virtual bool HasController() const = 0;
    virtual void CreateView(const std::string& name) = 0;

    // --- What the panel serves.
    // The widget of the type attached to the panel's session, made through
    // the widget manager when missing (the three flags are the manager's);
    // empty without a session.
    virtual std::shared_ptr<IKLWidget> GetOrCreateWidget(int widgetType, bool atFront,
                                                         bool activate, bool show) = 0;
    virtual void SetConnectionMode(std::uint32_t mode) = 0;
    virtual std::shared_ptr<CServerClientBaseGUI> GetSession() const = 0;
    // The panel's localised name.
    virtual std::wstring GetName() const = 0;
    virtual bool HasSession(std::uint32_t sessionID) const = 0;
    virtual void OnInstanceRequested() = 0;
    // Ends (true: for everybody) or leaves the panel's sessions.
    virtual void CloseSessions(bool endForEverybody) = 0;
    virtual std::vector<ControlMenuItem> GetMenuItems() const = 0;

    // --- Buttons.
    // The button types of widgets, in bar order.
    static std::set<int> GetAllButtonTypes();
    // The button type of a widget type; 0 for a type without a button.
    int GetButtonKind(int widgetType) const;
    // Records a button's enabled flag (the platform panel redraws the bar).
    virtual void SetButtonEnabled(int buttonType, bool enabled) = 0;
    // The button of the widget type; a type without a button changes
    // nothing.
    virtual void SetWidgetButtonEnabled(int widgetType, bool enabled);
    // Each widget type's button from the first of the four state bytes of
    // its session record (SessionWidgetStates of the incoming side, which
    // hands them over by type); a type missing from the map counts as 0.
    virtual void ApplyWidgetStates(const std::map<int, std::uint8_t>& firstStateBytes);
    // A session offers (state's low byte not 0) or withdraws a widget.
    void SetWidgetState(int widgetType, std::uint32_t state);
    // Enables the button of every type that has a view in the panel that
    // is not hidden; never disables one.
    void EnableButtonsOfShownWidgets();
    // A panel button or menu entry: the widget of the type, made when
    // missing, expanded and flashed in the panel; the panel shows, and a
    // video widget's own window comes to the front.
    void ShowWidget(int widgetType);

    // --- Widget views shown in the panel (held weakly).
    // The live views in panel order.
    virtual std::vector<std::shared_ptr<IKLWidgetView>> GetWidgetViews() const;
    // Reorders the panel: the given views first (the rest after them).
    virtual void SortWidgets(const std::vector<std::shared_ptr<IKLWidgetView>>& order) = 0;
    // At the top or at the bottom; a view held already stays where it is.
    virtual void AddWidgetView(const std::weak_ptr<IKLWidgetView>& view, bool inFront);
    virtual void RemoveWidgetView(const std::weak_ptr<IKLWidgetView>& view);
    // The user dropped a view at another place: the window's order holds.
    virtual void WidgetDropped(const std::shared_ptr<IKLWidgetView>& view, int position) = 0;
    // Called by a widget view's destructor: drops the views that are gone,
    // then hands the order to the window.
    virtual void RemoveExpiredWidgetViews();
    // A view in the panel belongs to a widget of the type.
    virtual bool HasWidgetOfType(int widgetType) const;

    // --- Closing.
    // The close action of the panel (its close button, the session list, a
    // closing meeting tab).
    void CloseAllConnections();
    // Carries out a close mode: 0 nothing, 1 leave, 2 end for everybody.
    void CloseConnection(int mode);
    // Closes without the confirmation: at once with two ends, else through
    // the session's collaboration dialog, whose answer closes through the
    // session's own panel.
    void ContinueCloseConnection(const SCollabConfig& config,
                                 const std::shared_ptr<CServerClientBaseGUI>& session);
    // The confirmation, or the answer remembered with don't-show-again.
    void ShowCloseConfirmation(const SCollabConfig& config,
                               const std::shared_ptr<CServerClientBaseGUI>& session);
    // The confirmation's answer: the pressed button counted from 0.
    void OnCloseConfirmationResult(int answer, const SCollabConfig& config,
                                   const std::shared_ptr<CServerClientBaseGUI>& session);
    // Forgets the pending confirmation without an answer (its session is
    // closing).
    void DismissCloseConfirmation();
    std::shared_ptr<klshared::IMessageBox> GetPendingConfirmation() const;

protected:
    // Adds under the lock; true when the list changed.
    bool InsertWidgetView(const std::weak_ptr<IKLWidgetView>& view, bool inFront);
    // Removes under the lock; true when the list changed.
    bool EraseWidgetView(const std::weak_ptr<IKLWidgetView>& view);
    // The platform panel replaces or reads the list under the view lock.
    std::recursive_mutex& GetViewLock() const { return m_viewMutex; }
    std::vector<std::weak_ptr<IKLWidgetView>>& GetViewList() { return m_widgetViews; }
    const std::vector<std::weak_ptr<IKLWidgetView>>& GetViewList() const { return m_widgetViews; }

private:
    mutable std::recursive_mutex m_viewMutex;
    std::vector<std::weak_ptr<IKLWidgetView>> m_widgetViews;
    const std::map<int, int> m_buttonKinds;
    mutable std::mutex m_confirmationMutex;
    std::shared_ptr<klshared::IMessageBox> m_pendingConfirmation;
};

// The widget a panel's view stands for (every widget view of the panel is
// also its widget); empty for a view that is no widget.
std::shared_ptr<IKLWidget> WidgetOfView(const std::shared_ptr<IKLWidgetView>& view);

}  // namespace klgui
