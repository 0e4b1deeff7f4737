#include "gui/mainwindow/ads/WorkingProxyAdHolder.h"

#include <utility>

#include "gui/mainwindow/dialogs/proxy/WorkingProxy.h"

namespace klgui
{

WorkingProxyAdHolder::WorkingProxyAdHolder(std::shared_ptr<klclientbase::WorkingProxy> workingProxy)
    : m_workingProxy(std::move(workingProxy))
{
}

void WorkingProxyAdHolder::Start()
{
    std::shared_ptr<klclientbase::WorkingProxy> workingProxy;
    {
        std::lock_guard<std::mutex> lock(m_proxyMutex);
        workingProxy = m_workingProxy;
    }
    if (!workingProxy)
    {
        return;
    }
    const std::weak_ptr<WorkingProxyAdHolder> weak = shared_from_this();
    workingProxy->RequestWorkingProxy(
        [weak]
        {
            const auto self = weak.lock();
            if (!self)
            {
                return;
            }
            const bool hasProxy = self->HasProxy();
            std::lock_guard<std::mutex> lock(self->mutex);
            self->useProxy = hasProxy;
            self->proxyChanged = true;
        });
}

bool WorkingProxyAdHolder::HasProxy()
{
    std::lock_guard<std::mutex> lock(m_proxyMutex);
    return m_workingProxy && m_workingProxy->GetProxyOptions().has_value();
}

void WorkingProxyAdHolder::GetProxy(std::wstring& host, std::uint16_t& port, std::wstring& user,
                                    std::wstring& password)
{
    std::lock_guard<std::mutex> lock(m_proxyMutex);
    const auto options = m_workingProxy ? m_workingProxy->GetProxyOptions() : std::nullopt;
    if (!options)
    {
        return;
    }
    host = options->host;
    port = static_cast<std::uint16_t>(options->port);
    user = options->user.value_or(std::wstring());
    password = options->password.value_or(std::wstring());
}

void WorkingProxyAdHolder::Shutdown()
{
    std::shared_ptr<klclientbase::WorkingProxy> released;
    std::lock_guard<std::mutex> lock(m_proxyMutex);
    released = std::move(m_workingProxy);
}

}  // namespace klgui
