#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/logging/Logging.h"
#include "core/threads/ProcessWideInstance.h"

namespace klhelper
{
class BCommand;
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
};

// The process-wide widget manager: the widgets that are open, held weakly
// (the panel that shows a widget keeps it).
// Any thread.
class CWidgetManager : public klhelper::ProcessWideInstance<CWidgetManager>
{
public:
    static constexpr int kAudioConferenceWidget = 2;
    static constexpr int kWhiteboardWidget = 128;

    // The four flags a session's widget is created with, in their order.
    using CreationFlags = std::array<bool, 4>;
    // Makes the widget of one type for a session; empty when it cannot.
    using WidgetFactory =
        std::function<std::shared_ptr<IManagedWidget>(std::uint32_t, const CreationFlags&)>;

    // The interface's panel registers how its widgets are made.
    void SetWidgetFactory(int type, WidgetFactory factory)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_factories[type] = std::move(factory);
    }

    // The live widget of a type that belongs to the session; empty if none.
    std::shared_ptr<IManagedWidget> GetWidget(int type, std::uint32_t sessionID)
    {
        for (auto& widget : GetWidgetsOfType(type))
        {
            if (widget->GetWidgetSessionID() == sessionID)
            {
                return std::move(widget);
            }
        }
        return nullptr;
    }

    // Makes and keeps a widget of the type for the session; empty, with a
    // warning, when no panel makes widgets of that type.
    std::shared_ptr<IManagedWidget> CreateClientWidget(int type, std::uint32_t sessionID,
                                                       const CreationFlags& flags)
    {
        WidgetFactory factory;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_factories.find(type);
            if (found != m_factories.end())
            {
                factory = found->second;
            }
        }
        std::shared_ptr<IManagedWidget> widget = factory ? factory(sessionID, flags) : nullptr;
        if (!widget)
        {
            klhelper::Log(klhelper::LogFormat(L"CWidgetManager: no widget of type %1% could be "
                                              L"made for session %2%") %
                              type % sessionID,
                          klhelper::LogLevelWarning);
            return nullptr;
        }
        AddWidget(widget);
        return widget;
    }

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

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<IManagedWidget>> m_widgets;
    std::map<int, WidgetFactory> m_factories;
};

}  // namespace klgui
