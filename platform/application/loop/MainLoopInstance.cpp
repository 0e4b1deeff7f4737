#include <atomic>
#include <mutex>

#include "platform/application/loop/MainLoop.h"

namespace klplatform
{
namespace
{

std::mutex& InstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Made on the first install or use, so that it goes before what was made
// ahead of it (the desktop view's application object outlives its loop).
std::unique_ptr<MainLoop>& InstanceSlot()
{
    static std::unique_ptr<MainLoop> instance;
    return instance;
}

// Read without the lock once set: it is never replaced.
std::atomic<MainLoop*> g_instance{nullptr};

}  // namespace

MainLoop& MainLoop::Instance()
{
    if (MainLoop* const instance = g_instance.load(std::memory_order_acquire))
    {
        return *instance;
    }
    std::lock_guard<std::mutex> lock(InstanceMutex());
    if (!InstanceSlot())
    {
        InstanceSlot() = Create();
        g_instance.store(InstanceSlot().get(), std::memory_order_release);
    }
    return *InstanceSlot();
}

bool MainLoop::InstallInstance(std::unique_ptr<MainLoop> loop)
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    if (InstanceSlot() || !loop)
    {
        return false;
    }
    InstanceSlot() = std::move(loop);
    g_instance.store(InstanceSlot().get(), std::memory_order_release);
    return true;
}

}  // namespace klplatform
