// How the session's window shows a meeting.
#include <mutex>

#include "gui/client/controller/CClient.h"

namespace klgui
{

void CClient::SetMeetingViewState(int state)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_meetingViewState = state;
}

int CClient::GetMeetingViewState() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_meetingViewState;
}

}  // namespace klgui
