#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "gui/server/SessionWidgetStates.h"
#include "gui/widgets/control/CControlMac.h"
#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klgui
{

class CMarker;

// The one control panel of all incoming sessions: made on first need (also
// when several threads ask at once) and kept until the process ends. It
// shows the incoming sessions with their widgets, ends them all from its
// close action, refreshes its header on the service's control command 8 and
// keeps one pointer marker per partner participant.
//
// Threads: any thread. The instance sits under a mutex of the class; the
// marker map under a mutex of its own that is never held while the main
// thread makes a marker. Link commands arrive on the link's thread.
class CServerControl : public klinterprocessbase::IpcCommandHandlerBase, public CControlMac
{
public:
    static constexpr int kControlCommandClass = 1;
    static constexpr std::uint8_t kRefreshHeaderType = 8;

    ~CServerControl() override;

    // The process-wide panel; empty until GetOrCreateInstance ran.
    static std::shared_ptr<CServerControl> GetInstance();
    // The panel, made, registered for its link command and given its view
    // on first use.
    static std::shared_ptr<CServerControl> GetOrCreateInstance();
    // Replaces the process-wide panel (the shutdown and tests drop it).
    static void SetInstance(std::shared_ptr<CServerControl> control);

    // The translated "IDS_SERVER_CONTROL_NAME".
    std::wstring GetName() const override;
    // The first incoming session, or empty.
    std::shared_ptr<CServerClientBaseGUI> GetSession() const override;
    bool HasSession(std::uint32_t sessionID) const override;
    // Ends every incoming session; the flag is the end reason.
    void CloseSessions(bool endForEverybody) override;
    // The widget of the type that serves the first incoming session, made
    // through the widget manager (reused by every incoming session) when
    // there is none; empty without a session.
    std::shared_ptr<IKLWidget> GetOrCreateWidget(int widgetType, bool atFront, bool activate,
                                                 bool show) override;
    void SetConnectionMode(std::uint32_t /*mode*/) override {}
    void OnInstanceRequested() override {}

    bool IsShown() const override { return IsVisible(); }
    // The last incoming session went (reason 0): the panel's window goes.
    void NoSession(int reason);

    // A session's whole widget-state record (CServerControlWidgets.cpp):
    // the button of every type that can be made is set.
    using IControl::ApplyWidgetStates;
    void ApplyWidgetStates(const SessionWidgetStates& states);
    SessionWidgetStates GetAppliedWidgetStates() const;

    // Every marker, in participant order.
    std::vector<std::shared_ptr<CMarker>> GetMarkers() const;
    // The participant's marker, made on the main thread when missing (the
    // caller waits); empty when none could be made.
    std::shared_ptr<CMarker> GetOrCreateMarker(const klhelper::ParticipantIdentifier& participant);

protected:
    CServerControl();

private:
    std::shared_ptr<CMarker> FindMarker(const klhelper::ParticipantIdentifier& participant) const;

    mutable std::mutex m_markerMutex;
    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<CMarker>> m_markers;
    mutable std::mutex m_statesMutex;
    SessionWidgetStates m_appliedStates;
};

}  // namespace klgui
