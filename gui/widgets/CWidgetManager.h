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

// The process-wide widget manager: the widgets that are open, held weakly.
// Any thread.
class CWidgetManager : public klhelper::ProcessWideInstance<CWidgetManager>
{
public:
    static constexpr int kWhiteboardWidget = 128;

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
};

}  // namespace klgui
