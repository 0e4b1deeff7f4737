#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace klshared
{

class CConnectParam;
class CServerClientBase;

// The connect parameters of one session manager's sessions, listed weakly
// in the order they were added. Any thread: one mutex guards the list and is
// never held while the login registry is asked.
class ConnectionParamManager
{
public:
    ~ConnectionParamManager();

    // Drops the entries whose object has gone, then appends this one.
    void Add(const std::shared_ptr<CConnectParam>& connectParam);
    // The first listed record of the session ID; failing that, the running
    // login's (unless the login registry shuts down); else empty.
    std::shared_ptr<CConnectParam> Find(std::uint32_t sessionID) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::list<std::weak_ptr<CConnectParam>> m_list;
};

class IFindServerClientBase
{
public:
    virtual ~IFindServerClientBase() = default;
    virtual std::shared_ptr<CServerClientBase> FindServerClientBase(std::uint32_t sessionID) = 0;
    // Every running session the finder knows; none unless it lists them.
    virtual std::vector<std::shared_ptr<CServerClientBase>> ListServerClientBases() { return {}; }
};

class IConnectionParamForSession
{
public:
    virtual ~IConnectionParamForSession() = default;
    virtual std::shared_ptr<CConnectParam> GetConnectParam(std::uint32_t sessionID) = 0;
};

// What both session managers of the interface offer: finding a running
// session object or the connect parameters of a session by session ID, also
// during the login, before the session object exists.
class ISessionManager : public IFindServerClientBase, public IConnectionParamForSession
{
public:
    ISessionManager() : m_connectionParams(std::make_shared<ConnectionParamManager>()) {}

    std::shared_ptr<CConnectParam> GetConnectParam(std::uint32_t sessionID) override
    {
        return m_connectionParams->Find(sessionID);
    }
    virtual void AddSession() = 0;
    virtual std::shared_ptr<CServerClientBase> GetMeetingSession() = 0;

    const std::shared_ptr<ConnectionParamManager>& GetConnectionParamManager() const
    {
        return m_connectionParams;
    }

private:
    const std::shared_ptr<ConnectionParamManager> m_connectionParams;
};

}  // namespace klshared
