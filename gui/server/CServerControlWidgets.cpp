// The widget-state records of the sessions that the control panel of
// incoming sessions shows.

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

void CServerControl::ApplyWidgetStates(const SessionWidgetStates& states)
{
    {
        std::lock_guard<std::mutex> lock(m_statesMutex);
        m_appliedStates = states;
    }
    for (const int type : kWidgetTypesOfRecord)
    {
        const SessionWidgetStates::State* state = states.Find(type);
        if (state && state->CanCreate())
        {
            SetWidgetState(type, 1);
        }
    }
}

SessionWidgetStates CServerControl::GetAppliedWidgetStates() const
{
    std::lock_guard<std::mutex> lock(m_statesMutex);
    return m_appliedStates;
}

}  // namespace klgui
