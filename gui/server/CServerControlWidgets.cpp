// The widget-state records of the sessions that the control panel of
// incoming sessions shows.

#include "gui/server/CServerControl.h"
#include "gui/widgets/base/WidgetTypes.h"

namespace klgui
{
namespace
{

constexpr int kWidgetTypesOfRecord[] = {
    kWidgetTypeSessionList, kWidgetTypeAudioConference, kWidgetTypeBackMonitor, kWidgetTypeChat,
    kWidgetTypeFileShare,   kWidgetTypeVideo,           kWidgetTypeWhiteboard};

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
