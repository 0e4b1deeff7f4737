#include "platform/application/loop/LoopPieces.h"

#include <exception>
#include <utility>
#include <vector>

#include "platform/machine/SystemLog.h"

namespace klplatform
{

void ReportLoopError(const MainLoop::ErrorHook& hook, const std::string& message)
{
    try
    {
        if (hook)
        {
            hook(message);
            return;
        }
    }
    catch (...)
    {
        // Falls back to the system log below.
    }
    WriteSystemLog(message);
}

void InvokeLoopWork(const MainLoop::Work& work, const MainLoop::ErrorHook& report)
{
    try
    {
        if (work)
        {
            work();
        }
    }
    catch (const std::exception& exception)
    {
        report(std::string("MainLoop: a unit of work threw: ") + exception.what());
    }
    catch (...)
    {
        report("MainLoop: a unit of work threw an unknown exception");
    }
}

MainLoop::ObserverId BeforeWaitObservers::Add(MainLoop::Work observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const MainLoop::ObserverId id = ++m_lastId;
    m_observers.emplace(id, std::make_shared<MainLoop::Work>(std::move(observer)));
    return id;
}

void BeforeWaitObservers::Remove(MainLoop::ObserverId id)
{
    std::shared_ptr<MainLoop::Work> removed;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_observers.find(id);
    if (found != m_observers.end())
    {
        // Destroyed after the lock (declared before it).
        removed = std::move(found->second);
        m_observers.erase(found);
    }
}

bool BeforeWaitObservers::TakePassRequest(bool due)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_observers.empty() || !due || m_passPending)
    {
        return false;
    }
    m_passPending = true;
    return true;
}

void BeforeWaitObservers::RunPass(const std::function<void(const MainLoop::Work&)>& invoke)
{
    std::vector<MainLoop::ObserverId> ids;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_passPending = false;
        for (const auto& entry : m_observers)
        {
            ids.push_back(entry.first);
        }
    }
    for (const MainLoop::ObserverId id : ids)
    {
        std::shared_ptr<MainLoop::Work> observer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_observers.find(id);
            if (found == m_observers.end())
            {
                continue;
            }
            observer = found->second;
        }
        invoke(*observer);
    }
}

}  // namespace klplatform
