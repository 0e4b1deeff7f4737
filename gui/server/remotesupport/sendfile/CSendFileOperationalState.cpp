// The send-file module's own state: each change answers whether it
// happened.
#include "gui/server/remotesupport/sendfile/CSendFileModule_Base.h"

namespace klremotesupport
{

CSendFileOperationalState::State CSendFileOperationalState::Get() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_state;
}

bool CSendFileOperationalState::TryStartTransfer()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_state == Aborted || m_state == ShutDown)
    {
        return false;
    }
    m_state = TransferInProgress;
    return true;
}

bool CSendFileOperationalState::TryAbort()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_state != TransferInProgress)
    {
        return false;
    }
    m_state = Aborting;
    return true;
}

void CSendFileOperationalState::SetAborted()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_state = Aborted;
}

bool CSendFileOperationalState::TryShutdown()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_state == Aborting || m_state == ShutDown)
    {
        return false;
    }
    m_state = ShutDown;
    return true;
}
}  // namespace klremotesupport
