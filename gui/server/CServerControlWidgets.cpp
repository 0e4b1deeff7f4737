// The widget side of the control panel of incoming sessions: the buttons of
// the widget types the sessions offer and the list of widgets it holds.

#include <algorithm>

#include "gui/server/CServerControl.h"
#include "gui/widgets/CWidgetManager.h"

namespace klgui
{
namespace
{

constexpr int kWidgetTypesOfRecord[] = {
    CWidgetManager::kSessionListWidget, CWidgetManager::kAudioConferenceWidget,
    CWidgetManager::kBackMonitorWidget, CWidgetManager::kChatWidget,
    CWidgetManager::kFileShareWidget,   CWidgetManager::kVideoWidget,
    CWidgetManager::kWhiteboardWidget};

}  // namespace

void CServerControl::SetWidgetState(int widgetType, int state)
{
    std::lock_guard<std::mutex> lock(m_widgetMutex);
    m_widgetStates[widgetType] = state;
}

int CServerControl::GetWidgetState(int widgetType) const
{
    std::lock_guard<std::mutex> lock(m_widgetMutex);
    const auto found = m_widgetStates.find(widgetType);
    return found == m_widgetStates.end() ? 0 : found->second;
}

IControl::WidgetList CServerControl::GetWidgetList() const
{
    std::lock_guard<std::mutex> lock(m_widgetMutex);
    WidgetList widgets;
    for (const auto& each : m_widgets)
    {
        if (auto widget = each.lock())
        {
            widgets.push_back(std::move(widget));
        }
    }
    return widgets;
}

void CServerControl::TakeWidgetList(const WidgetList& widgets)
{
    for (const auto& widget : widgets)
    {
        AddWidget(widget);
    }
}

void CServerControl::AddWidget(const std::shared_ptr<IManagedWidget>& widget)
{
    if (!widget)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_widgetMutex);
    m_widgets.erase(
        std::remove_if(m_widgets.begin(), m_widgets.end(),
                       [](const std::weak_ptr<IManagedWidget>& each) { return each.expired(); }),
        m_widgets.end());
    const bool known = std::any_of(m_widgets.begin(), m_widgets.end(),
                                   [&](const std::weak_ptr<IManagedWidget>& each)
                                   { return each.lock() == widget; });
    if (!known)
    {
        m_widgets.push_back(widget);
    }
}

void CServerControl::ApplyWidgetStates(const SessionWidgetStates& states)
{
    std::lock_guard<std::mutex> lock(m_widgetMutex);
    m_appliedStates = states;
    for (const int type : kWidgetTypesOfRecord)
    {
        const SessionWidgetStates::State* state = states.Find(type);
        if (state && state->CanCreate())
        {
            m_widgetStates[type] = 1;
        }
    }
}

SessionWidgetStates CServerControl::GetAppliedWidgetStates() const
{
    std::lock_guard<std::mutex> lock(m_widgetMutex);
    return m_appliedStates;
}

}  // namespace klgui
