#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <shared_mutex>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "gui/widgets/base/WidgetTypes.h"

namespace klshared
{
class CParticipantManager;
}

namespace klgui
{

class CServerClientBaseGUI;
class IKLWidgetView;

// The platform-neutral base of every side-panel widget: its type, the side
// it serves and the sessions it is attached to, held weakly (a session that
// ends expires in the list until the manager detaches it), with hooks the
// concrete widgets override. One widget may serve several sessions (an
// incoming-side panel that several partners share); the session IDs of the
// attached sessions are kept once each, so a presenter handover that
// swaps two sessions of one ID keeps the ID.
//
// Threads: any. The session list and the ID set sit under two independent
// reader-writer locks, never held together; the hooks run after the lock is
// released, so an override may call back into the widget.
class IKLWidget
{
public:
    explicit IKLWidget(int sessionKind = kSessionKindUnset);
    virtual ~IKLWidget();
    IKLWidget(const IKLWidget&) = delete;
    IKLWidget& operator=(const IKLWidget&) = delete;

    // Attaches the session (nothing when it expired or is attached already);
    // a live `replaced` session is detached first.
    virtual void AddSession(const std::weak_ptr<CServerClientBaseGUI>& session,
                            const std::weak_ptr<CServerClientBaseGUI>& replaced = {});
    virtual WidgetType GetType() const = 0;
    virtual void SetView(const std::weak_ptr<IKLWidgetView>& view) = 0;
    virtual std::shared_ptr<IKLWidgetView> GetView() const = 0;
    // Called once by the factory after the view is set up.
    virtual void InitWidget() {}
    // Takes the widget off the event hub and releases what its view holds.
    virtual void UnregisterEvents(bool /*unregister*/) {}
    // A widget left out when a session's widgets move into a new session
    // window (the back monitor).
    virtual bool IsExcludedFromRestore() const { return false; }
    // True: the manager reuses a widget of this type only for a session it
    // already holds.
    virtual bool IsSessionBound() const { return false; }
    virtual void OnSessionChanged(const std::weak_ptr<CServerClientBaseGUI>& /*session*/) {}
    virtual void SetSessionKind(int kind) { StoreSessionKind(kind); }
    // The panel that shows the widget closes its connections.
    virtual void OnConnectionClosing(bool /*closing*/) {}
    // Brings a window of the widget's own to the front (the video widget's);
    // nothing for a widget that has none. Main thread.
    virtual void OrderWindowFront() {}

    void SetSelf(const std::weak_ptr<IKLWidget>& self) { m_self = self; }
    const std::weak_ptr<IKLWidget>& GetSelfWeak() const { return m_self; }
    int GetSessionKind() const { return m_sessionKind; }
    // The factory's setter: it does not reach an override of SetSessionKind.
    void StoreSessionKind(int kind) { m_sessionKind = kind; }

    bool IsSessionAttached(const std::weak_ptr<CServerClientBaseGUI>& session) const;
    // Detaches the session; false when it was not attached or expired.
    bool RemoveSession(const std::weak_ptr<CServerClientBaseGUI>& session);
    // The first session while it lives; empty otherwise (also when later
    // ones live).
    std::shared_ptr<CServerClientBaseGUI> GetSession() const;
    std::weak_ptr<CServerClientBaseGUI> GetFirstSessionWeak() const;
    std::vector<std::weak_ptr<CServerClientBaseGUI>> GetSessions() const;
    std::vector<std::shared_ptr<CServerClientBaseGUI>> GetLiveSessions() const;
    bool HasSessions() const;
    // Exactly one entry, live or not.
    bool HasOneSession() const;
    // A live session is a meeting (connection mode 9).
    bool HasMeetingSession() const;

    bool HasKLSessionID(int sessionID) const;
    bool AddKLSessionID(int sessionID);
    bool RemoveKLSessionID(int sessionID);
    std::set<int> GetKLSessionIDs() const;

    // 1 voice is supported, 2 not yet known (a session not yet active), 0
    // not supported.
    int GetAudioSupportState() const;
    std::shared_ptr<klshared::CParticipantManager> GetParticipantManager() const;
    // The invalid identifier without a participant manager.
    klhelper::ParticipantIdentifier GetMyParticipantIdentifier() const;

protected:
    virtual void OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& /*session*/) {}
    virtual void OnSessionRemoved(const std::weak_ptr<CServerClientBaseGUI>& /*session*/) {}

private:
    std::weak_ptr<IKLWidget> m_self;
    int m_sessionKind;
    mutable std::shared_mutex m_sessionsLock;
    std::vector<std::weak_ptr<CServerClientBaseGUI>> m_sessions;
    mutable std::shared_mutex m_idsLock;
    std::set<int> m_sessionIDs;
};

}  // namespace klgui
