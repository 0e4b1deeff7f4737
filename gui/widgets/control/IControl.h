#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gui/widgets/control/CloseDialogInfo.h"
#include "session/IEventHandler.h"

namespace klshared
{
class IMessageBox;
}

namespace klgui
{

class CServerClientBaseGUI;
class IManagedWidget;
class IKLWidgetView;

// One item of a panel's control menu.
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

// The floating control panel of sessions: its widget views, the button kind
// of each widget type, and the close action that decides whether the user is
// asked, whether the session is left or ended for everybody, and closes the
// panel window afterwards.
//
// Threads: the close action, the confirmation's answer and the leave-or-end
// answer run on the main thread. The widget views and the pending
// confirmation each sit under a mutex of their own, so SetWidgetState,
// AddWidgetView and DropPendingMessageBox may come from any thread. The
// close action may end the sessions, but never destroys the panel (callers
// hold it through a shared pointer); answers hold the panel weakly.
class IControl : public klshared::IEventHandler, public std::enable_shared_from_this<IControl>
{
public:
    // The choices of the close action.
    static constexpr int kChoiceNothing = 0;
    static constexpr int kChoiceLeave = 1;
    static constexpr int kChoiceEndForEverybody = 2;
    // The buttons of the close confirmation, counted from 0.
    static constexpr int kAnswerClose = 0;
    static constexpr int kAnswerCancel = 1;
    static constexpr int kAnswerClosePanelOnly = 2;

    IControl();
    ~IControl() override;

    // The panels have no hub events of their own.
    void HandleEvent(klshared::eEventType, std::shared_ptr<klshared::CEventProperties>) override {}

    // --- The window (see the platform panel).
    virtual void Show() = 0;
    virtual void Close() = 0;
    virtual void Destroy() = 0;
    virtual void Refresh() = 0;
    virtual bool IsVisible() const = 0;
    virtual bool IsHidden() const = 0;
    virtual bool IsMinimized() const = 0;
    virtual bool HasController() const = 0;
    virtual void CreateView(const std::string& name) = 0;

    // --- Widget views of the widget framework (being built: the panel
    // helpers replace these defaults).
    // Reorders the panel's views in this order (the rest after them).
    virtual void SortWidgets(const std::vector<std::shared_ptr<IKLWidgetView>>& /*order*/) {}
    // Called by a widget view's destructor: drops the views that are gone.
    virtual void RemoveExpiredWidgetViews() {}
    virtual bool IsShown() const { return IsVisible(); }
    // Lists the view (at the front or the back; once) / takes it out, and
    // whether a listed view is of the widget type.
    virtual void AddWidgetView(const std::weak_ptr<IKLWidgetView>& /*view*/, bool /*atFront*/) {}
    virtual void RemoveWidgetView(const std::weak_ptr<IKLWidgetView>& /*view*/) {}
    virtual bool HasWidgetOfType(int /*widgetType*/) const { return false; }

    // --- What the panel serves.
    virtual std::vector<std::shared_ptr<IManagedWidget>> GetWidgets(int widgetType) const = 0;
    virtual void SetConnectionMode(std::uint32_t mode) = 0;
    virtual std::shared_ptr<CServerClientBaseGUI> GetSession() const = 0;
    virtual std::wstring GetName() const = 0;
    virtual bool HasSession(std::uint32_t sessionID) const = 0;
    virtual void OnInstanceRequested() = 0;
    // Ends (true: for everybody) or leaves the panel's sessions.
    virtual void CloseSessions(bool endForEverybody) = 0;
    virtual std::vector<ControlMenuItem> GetMenuItems() const = 0;

    // --- Buttons.
    // The ordered kinds of a panel's button bar: 1 video, 2 audio
    // conference, 3 chat, 4 file share, 5 whiteboard.
    static std::set<int> GetAllButtonTypes();
    // The button kind of a widget type; 0 for a type without a button.
    int GetButtonKind(int widgetType) const;
    // A session offers (state's low byte not 0) or withdraws a widget: the
    // panel's button of that widget type changes; other types change nothing.
    void SetWidgetState(int widgetType, std::uint32_t state);

    // --- Widget views shown in the panel (held weakly).
    void AddWidgetView(const std::shared_ptr<IManagedWidget>& widget);
    // The live views, in the order they came (a session that changes
    // direction hands them to the other side's panel).
    std::vector<std::shared_ptr<IManagedWidget>> GetWidgetViews() const;
    // Takes over views handed from another panel; a view held already is
    // kept once.
    void AdoptWidgetViews(const std::vector<std::shared_ptr<IManagedWidget>>& views);

    // --- Closing.
    // The close action of the panel (its close button, the session list, a
    // closing meeting tab).
    void CloseAllConnections();
    // Carries out a choice: 0 nothing, 1 leave, 2 end for everybody.
    void CloseConnection(int choice);
    // The confirmation, or the answer remembered with don't-show-again.
    void ShowCloseConfirmation(const CloseDialogInfo& info,
                               const std::shared_ptr<CServerClientBaseGUI>& session);
    // The confirmation's answer: the pressed button counted from 0.
    void OnCloseConfirmationResult(int answer, const CloseDialogInfo& info,
                                   const std::shared_ptr<CServerClientBaseGUI>& session);
    // Decides without asking, or lets the session ask its leave-or-end
    // question; the answer closes through the session's own panel.
    void AskCollaborationChoice(const CloseDialogInfo& info,
                                const std::shared_ptr<CServerClientBaseGUI>& session);
    // Forgets the pending confirmation (its session is closing).
    void DropPendingMessageBox();
    std::shared_ptr<klshared::IMessageBox> GetPendingConfirmation() const;

protected:
    // The platform panel shows the button of `kind` when `state` is not 0.
    virtual void SetButtonState(int kind, std::uint8_t state) = 0;

private:
    mutable std::mutex m_widgetViewMutex;
    std::vector<std::weak_ptr<IManagedWidget>> m_widgetViews;
    const std::map<int, int> m_buttonKinds;
    mutable std::mutex m_confirmationMutex;
    std::shared_ptr<klshared::IMessageBox> m_pendingConfirmation;
};

}  // namespace klgui
