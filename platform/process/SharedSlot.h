#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace klplatform
{

// The program's one holder of a process-wide object: readers get a counted
// copy, so an object taken out stays alive until its last holder lets go;
// an object replaced or taken out is released after the lock, so its
// destructor may use the slot. Any thread.
//
// Usually a function-local static or a file-local global:
//   klplatform::SharedSlot<IMainWindow> g_mainWindow;
template <typename T>
class SharedSlot
{
public:
    std::shared_ptr<T> Get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_object;
    }

    // The object, made first by `create` (a callable giving a shared
    // pointer) when the slot is empty. `create` runs under the lock, so
    // concurrent first callers wait for the one object; one that throws
    // leaves the slot empty. It must not use this slot.
    template <typename Create>
    std::shared_ptr<T> GetOrCreate(Create&& create)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_object)
        {
            m_object = create();
        }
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

    // Empties the slot and hands its object to the caller.
    std::shared_ptr<T> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_object, nullptr);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<T> m_object;
};

}  // namespace klplatform
