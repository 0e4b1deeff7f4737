#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace klgui
{

// What the in-app list download knows of the proxy: whether to pass it
// (cleared when the proxy answered 407) and whether it changed since the
// last download started; both under the holder's lock, which is never held
// while HasProxy or GetProxy run. Any thread.
class CAdProxyHolder
{
public:
    virtual ~CAdProxyHolder() = default;

    virtual bool HasProxy() = 0;
    virtual void GetProxy(std::wstring& host, std::uint16_t& port, std::wstring& user,
                          std::wstring& password) = 0;
    // The handler shuts down.
    virtual void Shutdown() {}

    // Outside code sets these when the proxy configuration changes.
    void SetUseProxy(bool value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        useProxy = value;
    }
    void SetProxyChanged(bool value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        proxyChanged = value;
    }
    bool GetUseProxy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return useProxy;
    }

    std::mutex mutex;  // the two flags
    bool useProxy = false;
    bool proxyChanged = false;
};

}  // namespace klgui
