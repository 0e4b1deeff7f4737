#pragma once

#include <memory>

namespace klshared
{

class CConnectParam;

// The participant list of one session. So far only the link back to the
// session's connect parameters, which own the manager; the reference is
// weak so that the two do not keep each other alive. Any thread.
class CParticipantManager
{
public:
    void SetConnectParam(const std::weak_ptr<CConnectParam>& connectParam)
    {
        m_connectParam = connectParam;
    }
    std::shared_ptr<CConnectParam> GetConnectParam() const { return m_connectParam.lock(); }

private:
    std::weak_ptr<CConnectParam> m_connectParam;
};

}  // namespace klshared
