#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "gui/widgets/base/WidgetTypes.h"

// The guards of a widget type's creation in CWidgetManager: one request of a
// type at a time, and no thread waiting for the type it is making itself.
namespace klgui
{

// Marks a type pending for one CreateClientWidget; the call that marked it
// removes the mark when it ends, whatever the outcome.
class PendingMark
{
public:
    PendingMark(std::mutex& lock, std::vector<WidgetType>& pending, WidgetType type)
        : m_lock(lock), m_pending(pending), m_type(type)
    {
    }
    ~PendingMark()
    {
        if (!m_marked)
        {
            return;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), m_type), m_pending.end());
    }
    PendingMark(const PendingMark&) = delete;
    PendingMark& operator=(const PendingMark&) = delete;

    // False when the type is pending and the caller skips pending types.
    bool Enter(bool skipIfPending)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const bool pending =
            std::find(m_pending.begin(), m_pending.end(), m_type) != m_pending.end();
        if (pending)
        {
            return !skipIfPending;
        }
        m_pending.push_back(m_type);
        m_marked = true;
        return true;
    }

private:
    std::mutex& m_lock;
    std::vector<WidgetType>& m_pending;
    const WidgetType m_type;
    bool m_marked = false;
};

// Holds a type's creation mutex and notes the holding thread.
class TypeCreation
{
public:
    TypeCreation(std::shared_ptr<std::mutex> typeLock, std::mutex& threadsLock,
                 std::map<WidgetType, std::thread::id>& threads, WidgetType type)
        : m_typeLock(std::move(typeLock)),
          m_threadsLock(threadsLock),
          m_threads(threads),
          m_type(type)
    {
    }
    ~TypeCreation() { Release(); }
    TypeCreation(const TypeCreation&) = delete;
    TypeCreation& operator=(const TypeCreation&) = delete;

    // False, without waiting, when this thread holds the type already.
    bool Acquire()
    {
        {
            std::lock_guard<std::mutex> guard(m_threadsLock);
            const auto found = m_threads.find(m_type);
            if (found != m_threads.end() && found->second == std::this_thread::get_id())
            {
                return false;
            }
        }
        m_typeLock->lock();
        std::lock_guard<std::mutex> guard(m_threadsLock);
        m_threads[m_type] = std::this_thread::get_id();
        m_held = true;
        return true;
    }

    void Release()
    {
        if (!m_held)
        {
            return;
        }
        {
            std::lock_guard<std::mutex> guard(m_threadsLock);
            m_threads.erase(m_type);
        }
        m_held = false;
        m_typeLock->unlock();
    }

private:
    const std::shared_ptr<std::mutex> m_typeLock;
    std::mutex& m_threadsLock;
    std::map<WidgetType, std::thread::id>& m_threads;
    const WidgetType m_type;
    bool m_held = false;
};

}  // namespace klgui
