// How the session's window shows a meeting and its tabs.
#include <mutex>

#include "core/logging/Logging.h"
#include "gui/client/CClient.h"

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

void CClient::SetTabDisplayMode(int mode)
{
    m_tabDisplayMode = mode;
    // The tabs of this interface do not show a display mode yet; say so
    // rather than pretend the window changed.
    klhelper::Log(klhelper::LogFormat(L"CClient::SetTabDisplayMode(%1%): the session's tabs "
                                      L"cannot show a display mode") %
                      mode,
                  klhelper::LogLevelWarning);
}

int CClient::GetTabDisplayMode() const
{
    return m_tabDisplayMode;
}

}  // namespace klgui
