#include "session/endpoint/SessionKeepAwake.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/application/desktop/DisplayWake.h"

namespace klgui
{
namespace
{

constexpr std::chrono::seconds kKeepAwakeInterval{30};

class KeepAwakeThread
{
public:
    void Acquire()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        klplatform::ReportUserActivity();
        if (m_holders++ == 0)
        {
            m_stop = false;
            m_thread = std::thread([this] { Run(); });
        }
    }

    void Release()
    {
        std::thread ending;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_holders != 0)
            {
                return;
            }
            m_stop = true;
            ending = std::move(m_thread);
        }
        m_wake.notify_all();
        if (ending.joinable())
        {
            ending.join();
        }
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, kKeepAwakeInterval, [this] { return m_stop; }))
        {
            klplatform::ReportUserActivity();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_holders = 0;
    bool m_stop = false;
    std::thread m_thread;
};

KeepAwakeThread& Keeper()
{
    // Never destroyed: a session that outlives the statics still releases.
    static auto* keeper = new KeepAwakeThread;
    return *keeper;
}

}  // namespace

std::shared_ptr<void> HoldSessionKeepAwake()
{
    Keeper().Acquire();
    return std::shared_ptr<void>(nullptr, [](void*) { Keeper().Release(); });
}

}  // namespace klgui
