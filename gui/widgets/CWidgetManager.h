#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/threads/ProcessWideInstance.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{
class CServerClientBase;
}

namespace klgui
{

// A widget as the manager knows it: its type (128 whiteboard), the session
// it belongs to, and its command entry.
class IManagedWidget
{
public:
    virtual ~IManagedWidget() = default;
    virtual int GetWidgetType() const = 0;
    virtual std::uint32_t GetWidgetSessionID() const = 0;
    virtual void HandleWidgetCommand(const klhelper::BCommand& command) = 0;
    // The session no longer belongs to the widget.
    virtual void RemoveSession(std::uint32_t /*sessionID*/) {}
    // The widget's view is told a value (-1: refresh).
    virtual void NotifyView(int /*value*/) {}
    // Something about a session changed (its partner information arrived).
    virtual void SessionChanged(std::uint32_t /*sessionID*/) {}
    // Whether the widget serves the session: its own one unless it serves
    // several.
    virtual bool HasKLSessionID(std::uint32_t sessionID) const
    {
        return sessionID == GetWidgetSessionID();
    }
    // The widget serves the session from now on; true when it did not yet.
    // A widget of one session serves no other.
    virtual bool AddKLSessionID(std::uint32_t /*sessionID*/) { return false; }
    // A session newly served by the widget (`context` the caller's, 0 none).
    virtual void SessionAdded(const std::shared_ptr<klshared::CServerClientBase>& /*session*/,
                              int /*context*/)
    {
    }
};

// The process-wide widget manager: the widgets that are open, held weakly.
// Any thread.
class CWidgetManager : public klhelper::ProcessWideInstance<CWidgetManager>
{
public:
    static constexpr int kWhiteboardWidget = 128;
    static constexpr int kSessionListWidget = 256;

    void AddWidget(const std::shared_ptr<IManagedWidget>& widget)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_widgets.push_back(widget);
    }

    // The live widgets of a type, in the order they were added.
    std::vector<std::shared_ptr<IManagedWidget>> GetWidgetsOfType(int type)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_widgets.erase(std::remove_if(m_widgets.begin(), m_widgets.end(),
                                       [](const std::weak_ptr<IManagedWidget>& each)
                                       { return each.expired(); }),
                        m_widgets.end());
        std::vector<std::shared_ptr<IManagedWidget>> found;
        for (const auto& each : m_widgets)
        {
            if (auto widget = each.lock(); widget && widget->GetWidgetType() == type)
            {
                found.push_back(std::move(widget));
            }
        }
        return found;
    }

    // Detaches the session from every widget of every type.
    void RemoveSessionFromWidgets(std::uint32_t sessionID)
    {
        for (const auto& widget : GetAllWidgets())
        {
            widget->RemoveSession(sessionID);
        }
    }
    void NotifyWidgetViewsOfType(int type, int value)
    {
        for (const auto& widget : GetWidgetsOfType(type))
        {
            widget->NotifyView(value);
        }
    }
    // The live widgets that serve the session.
    std::vector<std::shared_ptr<IManagedWidget>> GetWidgetsOfSession(std::uint32_t sessionID)
    {
        std::vector<std::shared_ptr<IManagedWidget>> found;
        for (auto& widget : GetAllWidgets())
        {
            if (widget->HasKLSessionID(sessionID))
            {
                found.push_back(std::move(widget));
            }
        }
        return found;
    }
    void NotifySessionChanged(std::uint32_t sessionID)
    {
        for (const auto& widget : GetAllWidgets())
        {
            widget->SessionChanged(sessionID);
        }
    }

private:
    std::vector<std::shared_ptr<IManagedWidget>> GetAllWidgets()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::shared_ptr<IManagedWidget>> found;
        for (const auto& each : m_widgets)
        {
            if (auto widget = each.lock())
            {
                found.push_back(std::move(widget));
            }
        }
        return found;
    }

    std::mutex m_mutex;
    std::vector<std::weak_ptr<IManagedWidget>> m_widgets;
};

}  // namespace klgui
