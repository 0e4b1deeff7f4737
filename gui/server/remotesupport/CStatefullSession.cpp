#include "gui/server/remotesupport/CStatefullSession.h"

namespace klremotesupport
{

void CStatefullSession::SetState(std::uint32_t state)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state = state;
}

std::uint32_t CStatefullSession::GetState() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state;
}

bool CStatefullSession::UpdatePartnerState(std::uint32_t state)
{
    std::lock_guard<std::mutex> lock(m_partnerMutex);
    if (m_partnerState == state)
        return false;
    m_partnerState = state;
    return true;
}

std::uint32_t CStatefullSession::GetPartnerState() const
{
    std::lock_guard<std::mutex> lock(m_partnerMutex);
    return m_partnerState;
}

void CStatefullSession::SetTeardownSource(std::uint32_t source)
{
    std::lock_guard<std::mutex> lock(m_sourceMutex);
    m_teardownSource = source;
}

std::uint32_t CStatefullSession::GetTeardownSource() const
{
    std::lock_guard<std::mutex> lock(m_sourceMutex);
    return m_teardownSource;
}

}  // namespace klremotesupport
