#include "gui/mainwindow/dialogs/proxy/WorkingProxy.h"

#include "core/logging/Logging.h"
#include "core/wire/ipc/IpcControlCommands.h"

namespace klclientbase
{
namespace
{
namespace proxyinformation = klhelper::ipccontrol::proxyinformation;
}  // namespace

bool ProxyDiffers(const ProxyInfo& left, const ProxyInfo& right)
{
    return left.type != right.type || left.rememberCredentials != right.rememberCredentials ||
           left.host != right.host || left.port != right.port || left.user != right.user ||
           left.password != right.password;
}

WorkingProxy::Listener::Listener() : m_proxy(ProxyInfo::None()) {}

WorkingProxy::Listener::~Listener() = default;

void WorkingProxy::Listener::RequestUpdate()
{
    SendWorkingProxyRequest(WorkingProxyResultCallback(nullptr, false, weak_from_this()));
}

WorkingProxy::Listener::ResponseFunction WorkingProxy::Listener::WorkingProxyResultCallback(
    std::function<void()> callback, bool alwaysCall, std::weak_ptr<const void> object)
{
    return [weakListener = weak_from_this(), callback = std::move(callback), alwaysCall,
            object = std::move(object)](const klhelper::BCommand& answer, ECallbackResult result)
    {
        const auto alive = object.lock();
        const auto listener = weakListener.lock();
        if (!alive || !listener)
        {
            return;
        }
        const bool changedCopy = listener->WorkingProxyResultHandler(answer, result);
        if (callback && (!changedCopy || alwaysCall))
        {
            callback();
        }
    };
}

bool WorkingProxy::Listener::WorkingProxyResultHandler(const klhelper::BCommand& answer,
                                                       ECallbackResult result)
{
    ProxyInfo proxy = ProxyInfo::None();
    bool flag = false;
    if (result != CBCommandCallback::CallbackAnswered)
    {
        klhelper::Log(
            klhelper::LogFormat(L"WorkingProxy::Listener::WorkingProxyResultHandler failed: %1%") %
                static_cast<int>(result),
            klhelper::LogLevelError);
    }
    else
    {
        const auto type = answer.GetParamUInt(proxyinformation::kType);
        if (type.first != 0)
        {
            proxy.type = static_cast<std::int32_t>(type.second);
        }
        const auto address = answer.GetParamString(proxyinformation::kAddress);
        if (address.first != 0 && !address.second.empty())
        {
            const ProxyAddress split = SplitProxyAddress(address.second);
            if (split.port)
            {
                proxy.host = split.host;
                proxy.port = *split.port;
            }
        }
        proxy.user = answer.GetParamString(proxyinformation::kUser).second;
        proxy.password = answer.GetParamString(proxyinformation::kPassword).second;
        flag = answer.GetParamBool(proxyinformation::kProxyUsable).second;
    }
    if (proxy.type == -1)
    {
        klhelper::Log(
            L"WorkingProxy::Listener::WorkingProxyResultHandler: setting default value "
            L"ProxyType::Undefined",
            klhelper::LogLevelWarning);
        proxy = ProxyInfo::Direct();
    }
    return SetWorkingProxy(proxy, flag);
}

bool WorkingProxy::Listener::SetWorkingProxy(const ProxyInfo& proxy, bool flag)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (flag == m_flag && !ProxyDiffers(proxy, m_proxy))
        {
            return false;
        }
        m_flag = flag;
        m_proxy = proxy;
    }
    changed();
    return true;
}

ProxyInfo WorkingProxy::Listener::GetProxy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_proxy;
}

bool WorkingProxy::Listener::GetFlag() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flag;
}

WorkingProxy::WorkingProxy(std::shared_ptr<Listener> listener) : m_listener(std::move(listener)) {}

void WorkingProxy::RequestWorkingProxy(std::function<void()> callback)
{
    m_subscription = m_listener->changed.connect(callback);
    const std::shared_ptr<WorkingProxy> self = shared_from_this();
    m_listener->SendWorkingProxyRequest(m_listener->WorkingProxyResultCallback(
        std::move(callback), false, std::weak_ptr<const void>(self)));
}

std::optional<klhelper::ProxyOptions> WorkingProxy::GetProxyOptions() const
{
    return m_listener->GetProxy().ToProxyOptions();
}

}  // namespace klclientbase
