#pragma once

#include <any>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace klgui
{

// The information a notification carries: typed values by key. The values
// are std::any; posters document the types they store (the event bridge
// stores bool, std::int32_t, std::int64_t, float, std::uint32_t, std::wstring
// and klhelper::ByteArrayTuple).
using NotificationUserInfo = std::map<std::string, std::any>;

struct Notification
{
    std::string name;
    NotificationUserInfo userInfo;
};

// An in-process notification centre: observers are added under a
// notification name, and a posted notification is delivered synchronously,
// on the posting thread, to every observer of its name, in the order in
// which they were added. Observers that touch the interface move their work
// to the main thread themselves.
//
// Any thread may add, remove and post. No lock is held while an observer
// runs, so an observer may post, add or remove (itself too) from inside a
// delivery. Once RemoveObserver has returned, the observer is not called
// again: a removal waits for calls of the observer that are running on other
// threads (but not for one on the removing thread). So never remove an
// observer while holding a lock that the observer itself takes.
class NotificationCenter
{
public:
    using Observer = std::function<void(const Notification&)>;
    // Identifies one added observer; 0 is never handed out.
    using ObserverId = std::uint64_t;

    // The process-wide centre.
    static NotificationCenter& DefaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    ObserverId AddObserver(const std::string& name, Observer observer);
    // Unknown or already removed identifiers are ignored.
    void RemoveObserver(ObserverId id);

    // An observer that throws is logged and the delivery goes on.
    void Post(const std::string& name, const NotificationUserInfo& userInfo = {});

private:
    struct Entry;

    std::mutex m_mutex;
    std::condition_variable m_callEnded;
    ObserverId m_lastId = 0;
    // By name, in the order added.
    std::map<std::string, std::vector<std::shared_ptr<Entry>>> m_observers;
    std::map<ObserverId, std::shared_ptr<Entry>> m_byId;
};

}  // namespace klgui
