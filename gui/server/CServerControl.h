#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "gui/server/SessionWidgetStates.h"
#include "gui/widgets/IControl.h"

namespace klplatform
{
class HeadlessWindow;
}

namespace klgui
{

// The one control panel of all incoming sessions. Until the panel's own
// widgets exist it is a headless window that shows the kind of session it
// serves (the window layer prints it when shown); it is made once, on first
// need, also when several threads ask at the same time.
//
// Threads: any thread; the window has its own lock and the connection mode
// is atomic. Nothing here calls back into the sessions.
class CServerControl : public IControl
{
public:
    static constexpr const char* kWindowTitle = "Session control";

    explicit CServerControl(std::uint32_t connectionMode);
    ~CServerControl() override;

    static std::shared_ptr<CServerControl> GetInstance();
    // The panel, made with connection mode 0 when there is none.
    static std::shared_ptr<CServerControl> GetOrCreateInstance();
    static void SetInstance(std::shared_ptr<CServerControl> control);

    std::uint32_t GetConnectionMode() const { return m_connectionMode; }
    // The kind of session the panel serves (1 remote control, 9 meeting, ...).
    void SetConnectionMode(std::uint32_t connectionMode);
    // Shows the panel (again): the window layer prints it.
    void Show();
    bool IsShown() const;
    int GetShowCount() const { return m_shows; }
    // The last incoming session went (0): the panel hides.
    void NoSession(int reason);

    // --- Widgets (CServerControlWidgets.cpp); the widget mutex guards them.
    void SetWidgetState(int widgetType, int state) override;
    int GetWidgetState(int widgetType) const;
    WidgetList GetWidgetList() const override;
    void TakeWidgetList(const WidgetList& widgets) override;
    // A session's whole widget-state record: the button of every type that
    // can be made is set.
    void ApplyWidgetStates(const SessionWidgetStates& states);
    SessionWidgetStates GetAppliedWidgetStates() const;
    // A widget made in the panel joins its list (once).
    void AddWidget(const std::shared_ptr<IManagedWidget>& widget);

private:
    std::shared_ptr<klplatform::HeadlessWindow> Window();

    std::atomic<std::uint32_t> m_connectionMode;
    std::atomic<int> m_shows{0};
    mutable std::mutex m_windowMutex;
    std::shared_ptr<klplatform::HeadlessWindow> m_window;
    mutable std::mutex m_widgetMutex;
    std::map<int, int> m_widgetStates;
    SessionWidgetStates m_appliedStates;
    // Held weakly: a widget the user closed leaves the panel.
    std::vector<std::weak_ptr<IManagedWidget>> m_widgets;
};

}  // namespace klgui
