#pragma once

#include <memory>
#include <mutex>

namespace klhelper
{

// A process-wide object's place: readers get a counted copy, so an object
// taken out stays alive until its last holder lets go; the object replaced by
// Set is released after the lock, so its destructor may use the slot. Any
// thread.
template <typename T>
class SharedSlot
{
public:
    std::shared_ptr<T> Get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_object;
    }
    void Set(std::shared_ptr<T> object)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_object.swap(object);
        }
        // `object` now holds the previous object and releases it here.
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<T> m_object;
};

}  // namespace klhelper
