/*
 * Holds what connectors share: the owner's event function and the digest pointer, each behind its
 * own mutex. Notify records the calling thread, then runs a copy of the function outside the lock;
 * DetachEventFunction empties the function and waits until no other thread is recorded.
 */
#include "core/io/CProcessConnector.h"

#include <algorithm>

namespace klhelper
{

CProcessConnector::CProcessConnector(EventFunction eventFunction)
    : m_eventFunction(std::move(eventFunction))
{
}

CProcessConnector::~CProcessConnector() = default;

bool CProcessConnector::IsConnectionBrokenError(int /*errorValue*/) const
{
    return false;
}

bool CProcessConnector::CheckConnectionBroken(int errorValue) const
{
    return m_enabled && IsConnectionBrokenError(errorValue);
}

std::shared_ptr<CMD5Hash> CProcessConnector::GetAuthChallenge() const
{
    std::lock_guard<std::mutex> lock(m_digestMutex);
    return m_authDigest;
}

void CProcessConnector::SetAuthChallenge(std::shared_ptr<CMD5Hash> digest)
{
    std::lock_guard<std::mutex> lock(m_digestMutex);
    m_authDigest = std::move(digest);
}

void CProcessConnector::Notify(EventFuncError reason)
{
    EventFunction function;
    const std::thread::id caller = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        if (!m_eventFunction)
        {
            return;
        }
        // The copy keeps the callable alive even if the event function detaches itself while
        // running.
        function = m_eventFunction;
        m_eventCallers.push_back(caller);
    }
    // Marks the call finished also when the event function throws.
    struct CallFinished
    {
        CProcessConnector& connector;
        std::thread::id caller;
        ~CallFinished()
        {
            std::lock_guard<std::mutex> lock(connector.m_eventMutex);
            auto& callers = connector.m_eventCallers;
            // Erases one entry only, as nested calls record the same thread more than once.
            callers.erase(std::find(callers.begin(), callers.end(), caller));
            connector.m_eventCallReturned.notify_all();
        }
    } finished{*this, caller};
    function(m_self, reason);
}

bool CProcessConnector::HasEventFunction() const
{
    std::lock_guard<std::mutex> lock(m_eventMutex);
    return static_cast<bool>(m_eventFunction);
}

CProcessConnector::EventFunction CProcessConnector::DetachEventFunction()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_eventMutex);
    EventFunction function = std::move(m_eventFunction);
    // A moved-from std::function is not guaranteed to be empty, and Notify relies on the empty
    // test.
    m_eventFunction = nullptr;
    // The caller's own entries do not count, or detaching from inside the event function would
    // wait for itself. With callers 7, 7, 9, thread 7 waits only until 9 has left.
    m_eventCallReturned.wait(lock,
                             [this, self]
                             {
                                 return std::all_of(m_eventCallers.begin(), m_eventCallers.end(),
                                                    [self](std::thread::id id)
                                                    { return id == self; });
                             });
    return function;
}

}  // namespace klhelper
