/*
 * Downloads a list over an optional proxy in three steps: read the flags under the lock, download
 * without it, then switch the proxy off under the lock if it answered 407.
 */
#include "gui/preferences/LoadAdListFromURL.h"

#include <mutex>
#include <optional>

#include "core/files/LoadFileFromURL.h"
#include "gui/mainwindow/ads/CAdProxyHolder.h"

namespace klgui
{
namespace
{

constexpr int kRequestTimeoutSeconds = 30;
constexpr int kProxyAuthenticationRequired = 407;

}  // namespace

int LoadAdListFromURL(CAdProxyHolder& holder, const std::wstring& url, std::string& answer)
{
    bool useProxy = false;
    {
        std::lock_guard<std::mutex> lock(holder.mutex);
        useProxy = holder.useProxy;
        // Cleared before the proxy data is read, so a true value after the download marks a change
        // made since this point.
        holder.proxyChanged = false;
    }
    std::optional<klhelper::ProxyOptions> proxy;
    if (useProxy && holder.HasProxy())
    {
        std::wstring host;
        std::uint16_t port = 0;
        std::wstring user;
        std::wstring password;
        holder.GetProxy(host, port, user, password);
        // Both credentials count as given, also when empty.
        proxy.emplace(host, port, user, password);
    }
    int status = 0;
    const int result =
        klhelper::LoadFileFromURL(url, answer, kRequestTimeoutSeconds, proxy, &status);
    if (proxy && status == kProxyAuthenticationRequired)
    {
        std::lock_guard<std::mutex> lock(holder.mutex);
        // A changed proxy keeps its flag, because the 407 may have come from the earlier one.
        if (holder.useProxy && !holder.proxyChanged)
        {
            holder.useProxy = false;
        }
    }
    return result;
}

}  // namespace klgui
