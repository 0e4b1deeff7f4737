#include "session/connect/CConnectParam.h"
#include "session/connect/ISessionManager.h"
#include "session/login/CLogin.h"
#include "session/login/LoginManager.h"

namespace klshared
{

ConnectionParamManager::~ConnectionParamManager()
{
    Clear();
}

void ConnectionParamManager::Add(const std::shared_ptr<CConnectParam>& connectParam)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_list.remove_if([](const std::weak_ptr<CConnectParam>& entry) { return entry.expired(); });
    m_list.push_back(connectParam);
}

std::shared_ptr<CConnectParam> ConnectionParamManager::Find(std::uint32_t sessionID) const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::weak_ptr<CConnectParam>& entry : m_list)
        {
            const std::shared_ptr<CConnectParam> connectParam = entry.lock();
            if (connectParam && connectParam->sessionID == sessionID)
            {
                return connectParam;
            }
        }
    }
    // Outside the list's mutex: the login registry takes its own.
    const std::shared_ptr<LoginManager> logins = LoginManager::GetInstance();
    if (logins->IsShuttingDown())
    {
        return nullptr;
    }
    const std::shared_ptr<CLogin> login = logins->FindLogin(sessionID);
    return login ? login->GetConnectParam() : nullptr;
}

void ConnectionParamManager::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_list.clear();
}

}  // namespace klshared
