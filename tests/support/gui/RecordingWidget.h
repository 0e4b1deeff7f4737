#pragma once

// A side-panel widget and its view in one object, of any type, that records
// what it is asked: the widget's hooks, the view calls and its menu
// commands, one line each in order ("Hide(0)", "FlashTitle(5)",
// "OnSessionAdded" …). Its view state (hidden, collapsed, docked) is kept
// here instead of in a view controller, so the manager's and the panels'
// logic runs without windows. RecordingWidgetFactory makes the widget
// manager's factory produce them. BasicRecordingWidget<Seam> records the
// same over a widget seam (IKLWidgetVideo …), whose own operations the test's
// subclass adds.
//
// Threads: any; the record sits under a mutex.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/base/IKLWidgetViewMac.h"
#include "gui/widgets/manager/CWidgetManager.h"

namespace kltest
{

template <class Widget>
class BasicRecordingWidget : public klgui::IKLWidgetViewMac, public Widget
{
public:
    // A recording widget with a view (the object itself) unless `withView`
    // is false.
    BasicRecordingWidget(klgui::WidgetType type, std::weak_ptr<klgui::IControl> control,
                         bool collapsed, bool withView = true)
        : IKLWidgetViewMac(std::move(control), 0, collapsed), m_type(type), m_withView(withView)
    {
    }
    ~BasicRecordingWidget() override
    {
        // As a real widget's view does, the destruction waits for the main
        // thread when asked to.
        if (waitForMainThreadOnDestruction)
        {
            if (const auto mainThread = GetMainThreadCall())
            {
                mainThread->Call([] {});
            }
        }
    }

    // --- The widget.
    klgui::WidgetType GetType() const override { return m_type; }
    void SetView(const std::weak_ptr<klgui::IKLWidgetView>& view) override
    {
        Note("SetView");
        SetViewSelf(view);
    }
    std::shared_ptr<klgui::IKLWidgetView> GetView() const override
    {
        return m_withView ? GetViewSelf().lock() : nullptr;
    }
    void InitWidget() override { Note("InitWidget"); }
    void UnregisterEvents(bool unregister) override
    {
        Note("UnregisterEvents(" + std::to_string(unregister) + ")");
    }
    bool IsSessionBound() const override { return sessionBound; }
    void OnSessionChanged(const std::weak_ptr<klgui::CServerClientBaseGUI>&) override
    {
        Note("OnSessionChanged");
    }
    void SetSessionKind(int kind) override
    {
        Note("SetSessionKind(" + std::to_string(kind) + ")");
        this->StoreSessionKind(kind);
    }
    void OnConnectionClosing(bool closing) override
    {
        Note("OnConnectionClosing(" + std::to_string(closing) + ")");
    }

    // --- The view.
    bool HasViewController() const override { return m_viewMade; }
    bool IsDocked() const override { return docked; }
    bool IsHidden() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_hidden;
    }
    void Hide(bool remember) override
    {
        Note("Hide(" + std::to_string(remember) + ")");
        std::lock_guard<std::mutex> lock(m_mutex);
        if (remember)
        {
            StoreHiddenBeforeHide(m_hidden);
        }
        m_hidden = true;
    }
    void Unhide(bool onlyIfShownBefore) override
    {
        Note("Unhide(" + std::to_string(onlyIfShownBefore) + ")");
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!onlyIfShownBefore || !WasHiddenBeforeHide())
        {
            m_hidden = false;
        }
    }
    // The view controller would report the new state at once.
    void ToggleExpansion() override
    {
        Note("ToggleExpansion");
        StoreCollapsed(!IsCollapsed());
    }
    void Activate() override { Note("Activate"); }
    void SetFocus() override { Note("SetFocus"); }
    void CreateView() override
    {
        Note("CreateView");
        m_viewMade = true;
    }
    void Refresh(int value) override { Note("Refresh(" + std::to_string(value) + ")"); }
    void FlashTitle(int count) override { Note("FlashTitle(" + std::to_string(count) + ")"); }
    void OnExpansionUnchanged(bool collapsed) override
    {
        Note("OnExpansionUnchanged(" + std::to_string(collapsed) + ")");
    }
    void OnExpansionStateChanged() override { Note("OnExpansionStateChanged"); }
    void OnWidgetMenuItem(std::uint32_t identifier) override
    {
        Note("OnWidgetMenuItem(" + std::to_string(identifier) + ")");
    }
    void OnMenuWillShow() override { Note("OnMenuWillShow"); }
    void CreateMediator(bool resizable, bool collapsed) override
    {
        Note("CreateMediator(" + std::to_string(resizable) + "," + std::to_string(collapsed) + ")");
    }

    // The state a test sets before the call it looks at.
    void SetHiddenState(bool hidden)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hidden = hidden;
    }
    void SetCollapsedState(bool collapsed) { StoreCollapsed(collapsed); }

    // The record, and the record since the last Clear.
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }
    int Count(const std::string& call) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), call));
    }

    bool sessionBound = false;
    bool docked = true;
    bool waitForMainThreadOnDestruction = false;

protected:
    void OnSessionAdded(const std::weak_ptr<klgui::CServerClientBaseGUI>&) override
    {
        Note("OnSessionAdded");
        if (onSessionAdded)
        {
            onSessionAdded();
        }
    }
    void OnSessionRemoved(const std::weak_ptr<klgui::CServerClientBaseGUI>&) override
    {
        Note("OnSessionRemoved");
    }

public:
    // Runs inside OnSessionAdded (a hook that calls back into the manager).
    std::function<void()> onSessionAdded;

private:
    void Note(std::string call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    const klgui::WidgetType m_type;
    const bool m_withView;
    bool m_viewMade = false;
    mutable std::mutex m_mutex;
    bool m_hidden = false;
    std::vector<std::string> m_calls;
};

class RecordingWidget : public BasicRecordingWidget<klgui::IKLWidget>
{
public:
    using BasicRecordingWidget::BasicRecordingWidget;

    // The widget and its view as the factory hands them out.
    static std::shared_ptr<RecordingWidget> Make(klgui::WidgetType type,
                                                 std::weak_ptr<klgui::IControl> control,
                                                 bool collapsed, bool withView = true)
    {
        auto widget =
            std::make_shared<RecordingWidget>(type, std::move(control), collapsed, withView);
        widget->SetSelf(widget);
        if (withView)
        {
            widget->SetView(widget);
        }
        return widget;
    }
};

// While it lives, the widget manager's factory makes recording widgets (of
// the listed types only, when a list is given; the others have none) and
// this keeps them weakly, in the order made. `configure` runs on each new
// widget before the manager sees it.
class RecordingWidgetFactory
{
public:
    explicit RecordingWidgetFactory(std::set<klgui::WidgetType> types = {})
        : m_types(std::move(types))
    {
        klgui::CWidgetManager::SetWidgetCreatorForTests(
            [this](klgui::WidgetType type, const std::shared_ptr<klgui::IControl>& control,
                   bool collapsed,
                   std::shared_ptr<klgui::IKLWidgetView>& view) -> std::shared_ptr<klgui::IKLWidget>
            {
                if (!m_types.empty() && m_types.count(type) == 0)
                {
                    return nullptr;
                }
                auto widget = std::make_shared<RecordingWidget>(type, control, collapsed, withView);
                if (configure)
                {
                    configure(*widget);
                }
                if (withView)
                {
                    view = widget;
                }
                std::lock_guard<std::mutex> lock(m_mutex);
                m_made.push_back(widget);
                return widget;
            });
    }
    ~RecordingWidgetFactory() { klgui::CWidgetManager::SetWidgetCreatorForTests(nullptr); }
    RecordingWidgetFactory(const RecordingWidgetFactory&) = delete;
    RecordingWidgetFactory& operator=(const RecordingWidgetFactory&) = delete;

    std::size_t MadeCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_made.size();
    }
    // The index-th widget made, while it lives.
    std::shared_ptr<RecordingWidget> Made(std::size_t index) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return index < m_made.size() ? m_made[index].lock() : nullptr;
    }
    std::shared_ptr<RecordingWidget> Last() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_made.empty() ? nullptr : m_made.back().lock();
    }

    bool withView = true;
    std::function<void(RecordingWidget&)> configure;

private:
    const std::set<klgui::WidgetType> m_types;
    mutable std::mutex m_mutex;
    std::vector<std::weak_ptr<RecordingWidget>> m_made;
};

}  // namespace kltest
