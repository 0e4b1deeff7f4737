#include "app/events/NotificationCenter.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "core/logging/Logging.h"

namespace klgui
{

struct NotificationCenter::Entry
{
    ObserverId id = 0;
    std::string name;
    Observer observer;
    // Both guarded by the centre's mutex.
    bool removed = false;
    std::vector<std::thread::id> callingThreads;
};

NotificationCenter& NotificationCenter::DefaultCenter()
{
    // Never destroyed: observers remove themselves in destructors of objects
    // that other process-wide instances keep to the end of the process,
    // after this centre's turn among the statics would have come.
    static NotificationCenter* const center = new NotificationCenter;
    return *center;
}

NotificationCenter::ObserverId NotificationCenter::AddObserver(const std::string& name,
                                                               Observer observer)
{
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->observer = std::move(observer);
    std::lock_guard<std::mutex> lock(m_mutex);
    entry->id = ++m_lastId;
    m_observers[name].push_back(entry);
    m_byId.emplace(entry->id, entry);
    return entry->id;
}

void NotificationCenter::RemoveObserver(ObserverId id)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto found = m_byId.find(id);
    if (found == m_byId.end())
    {
        return;
    }
    const std::shared_ptr<Entry> entry = found->second;
    m_byId.erase(found);
    entry->removed = true;
    auto named = m_observers.find(entry->name);
    auto& list = named->second;
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    if (list.empty())
    {
        m_observers.erase(named);
    }

    const std::thread::id self = std::this_thread::get_id();
    m_callEnded.wait(lock,
                     [&entry, self]
                     {
                         return std::all_of(
                             entry->callingThreads.begin(), entry->callingThreads.end(),
                             [self](std::thread::id caller) { return caller == self; });
                     });
}

void NotificationCenter::Post(const std::string& name, const NotificationUserInfo& userInfo)
{
    std::vector<std::shared_ptr<Entry>> observers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_observers.find(name);
        if (found == m_observers.end())
        {
            return;
        }
        observers = found->second;
    }

    const Notification notification{name, userInfo};
    const std::thread::id self = std::this_thread::get_id();
    for (const std::shared_ptr<Entry>& entry : observers)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (entry->removed)
            {
                continue;
            }
            entry->callingThreads.push_back(self);
        }
        try
        {
            entry->observer(notification);
        }
        catch (const std::exception& exception)
        {
            klhelper::LogException(
                klhelper::LogFormat(L"NotificationCenter: observer of %1% failed") % name,
                exception);
        }
        catch (...)
        {
            klhelper::Log(klhelper::LogFormat(L"NotificationCenter: observer of %1% failed") % name,
                          klhelper::LogLevelError);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto& threads = entry->callingThreads;
            threads.erase(std::find(threads.begin(), threads.end(), self));
        }
        m_callEnded.notify_all();
    }
}

}  // namespace klgui
