#include "gui/server/remotesupport/RSPendingRequests.h"

#include <algorithm>

namespace klremotesupport
{

void RSPendingRequests::Add(std::uint8_t requestType)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.push_back(requestType);
}

bool RSPendingRequests::RemoveAnsweredBy(std::uint8_t receivedType)
{
    const klhelper::RSCmdType answered =
        m_responses.FindRequest(static_cast<klhelper::RSCmdType>(receivedType));
    if (answered == klhelper::RSCmdEmpty)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::find(m_pending.begin(), m_pending.end(), answered);
    if (it != m_pending.end())
        m_pending.erase(it);
    return true;
}

bool RSPendingRequests::Empty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.empty();
}

}  // namespace klremotesupport
