#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <boost/signals2.hpp>

#include "app/dispatch/CBCommandCallback.h"
#include "core/net/ProxyOptions.h"
#include "network/proxy/ProxyInfo.h"

namespace klclientbase
{

// Two proxies differ in type, in remembering the credentials or in host,
// port, user name or password.
bool ProxyDiffers(const ProxyInfo& left, const ProxyInfo& right);

// A client's handle on the process's working-proxy listener: it asks for a
// fresh answer, hears every change while it lives and reads the proxy as
// connection options. Always made with make_shared.
class WorkingProxy : public std::enable_shared_from_this<WorkingProxy>
{
public:
    // The interface's copy of the proxy that works, as the network side last
    // answered it, and a signal fired after each change (on the thread that
    // delivered the answer, outside the lock). How the question travels is
    // the subclass's business.
    class Listener : public std::enable_shared_from_this<Listener>
    {
    public:
        using ResponseFunction = CBCommandCallback::ResponseFunction;
        using ECallbackResult = CBCommandCallback::ECallbackResult;

        Listener();
        virtual ~Listener();
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;

        virtual void SendWorkingProxyRequest(ResponseFunction response) = 0;

        // Asks again; the answer only updates the copy.
        void RequestUpdate();
        // A response function that runs WorkingProxyResultHandler while
        // `object` lives (else it drops the answer) and then `callback`
        // when the handler changed nothing or `alwaysCall` is set.
        ResponseFunction WorkingProxyResultCallback(std::function<void()> callback, bool alwaysCall,
                                                    std::weak_ptr<const void> object);
        // Reads an answer (type 2, "host:port" 3, user 4, password 5, flag
        // 6); a failure or an answer without a type gives the direct
        // connection (type 0). True when the copy changed. The copy starts
        // as "not yet known" (type -1).
        bool WorkingProxyResultHandler(const klhelper::BCommand& answer, ECallbackResult result);
        bool SetWorkingProxy(const ProxyInfo& proxy, bool flag);

        ProxyInfo GetProxy() const;
        bool GetFlag() const;

        boost::signals2::signal<void()> changed;

    private:
        mutable std::mutex m_mutex;
        ProxyInfo m_proxy;
        bool m_flag = false;
    };

    explicit WorkingProxy(std::shared_ptr<Listener> listener);

    // Subscribes `callback` to the listener's changes (replacing an earlier
    // subscription) and asks; the callback runs once with the answer, and
    // again at each later change while the handle lives.
    void RequestWorkingProxy(std::function<void()> callback);
    std::optional<klhelper::ProxyOptions> GetProxyOptions() const;
    const std::shared_ptr<Listener>& GetListener() const { return m_listener; }

private:
    std::shared_ptr<Listener> m_listener;
    boost::signals2::scoped_connection m_subscription;
};

}  // namespace klclientbase
