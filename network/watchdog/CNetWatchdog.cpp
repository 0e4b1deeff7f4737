#include "network/watchdog/CNetWatchdog.h"

#include <cstdlib>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "network/NetworkStartup.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "network/keepalive/channel/IKeepAliveChannelOwner.h"
#include "network/proxy/CProxyConfiguration.h"
#include "settings/network/MasterServer.h"
#include "settings/store/ISettings.h"
#include "transport/sessions/CProcessCommandHandlerPing.h"

namespace klnetwork
{
namespace
{
using klhelper::Log;
using klhelper::LogFormat;

constexpr std::uint16_t kPortTcp = 5938;
constexpr std::uint16_t kPortHttps = 443;
constexpr std::uint16_t kPortHttp = 80;

// "AllowedConnectionProtocols" bits and the "ConnectionProtocol" values a
// successful ping writes.
constexpr int kAllowHttp = 1 | 2;
constexpr int kAllowHttps = 4;
constexpr int kAllowTcp = 8;
constexpr int kProtocolHttp = 1;
constexpr int kProtocolHttps = 4;
constexpr int kProtocolTcp = 8;

const wchar_t* const kAllowedProtocolsKey = L"AllowedConnectionProtocols";
const wchar_t* const kProtocolKey = L"ConnectionProtocol";
const wchar_t* const kNetworkAvailKey = L"NetworkAvail";

const wchar_t* Dis(bool connected)
{
    return connected ? L"" : L"dis";
}

CNetWatchdog::PingFunction TransportPing()
{
    return [](const std::string& host, std::uint16_t port,
              const std::optional<klhelper::ProxyOptions>& proxy, std::uint32_t value,
              bool sendPing, std::function<void(bool)> completion) {
        klasiolib::CProcessCommandHandlerPing::Ping(host, port, proxy, value, sendPing, completion);
    };
}
}  // namespace

CNetWatchdog::CNetWatchdog(Options options) : m_options(std::move(options))
{
    if (!m_options.ping)
    {
        m_options.ping = TransportPing();
    }
    if (!m_options.closeAllSessions)
    {
        m_options.closeAllSessions = [](int reason)
        { GetNetworkSideNeighbours()->CloseAllSessions(reason); };
    }
}

CNetWatchdog::~CNetWatchdog() = default;

bool CNetWatchdog::IsPingSucceeded() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_pingSucceeded;
}

bool CNetWatchdog::IsInternetConnected() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_internetConnected;
}

std::string CNetWatchdog::PingHost() const
{
    klhelper::ISettings& settings = Settings();
    if (settings.GetBool(L"Uses_CustomServer"))
    {
        return klhelper::WStringToUtf8(settings.GetString(L"Gatewayname"));
    }
    // A host of the product's servers: the built-in master host.
    return klhelper::WStringToUtf8(
        klhelper::GetMasterServer(settings, settings.GetClientID(), L"", false));
}

void CNetWatchdog::Ping(std::uint16_t port, const std::optional<klhelper::ProxyOptions>& proxy,
                        std::function<void(bool)> completion)
{
    // The connection itself answers on port 80; the other two are asked.
    m_options.ping(PingHost(), port, proxy, 0, port != kPortHttp, std::move(completion));
}

void CNetWatchdog::RunCheck(CheckCallback callback)
{
    if (CheckOutgoingPort5938(callback) || CheckOutgoingPort80Or443(kPortHttps, callback) ||
        CheckOutgoingPort80Or443(kPortHttp, callback))
    {
        return;
    }
    callback(false, std::nullopt);
}

bool CNetWatchdog::CheckOutgoingPort5938(CheckCallback& callback)
{
    if ((Settings().GetInt(kAllowedProtocolsKey) & kAllowTcp) == 0 ||
        Settings().GetInt(kProtocolKey) > kProtocolTcp)
    {
        return false;
    }
    const std::shared_ptr<CNetWatchdog> self = shared_from_this();
    Ping(kPortTcp, std::nullopt,
         [self, taken = std::move(callback)](bool success) mutable
         { self->HandleTcpPingResult(success, std::move(taken)); });
    callback = nullptr;
    return true;
}

bool CNetWatchdog::CheckOutgoingPort80Or443(std::uint16_t port, CheckCallback& callback)
{
    const int allowed = Settings().GetInt(kAllowedProtocolsKey);
    const int protocol = Settings().GetInt(kProtocolKey);
    const bool open = port == kPortHttp ? (allowed & kAllowHttp) != 0 && protocol <= 2
                                        : (allowed & kAllowHttps) != 0 && protocol <= 4;
    if (!open)
    {
        return false;
    }
    const auto configuration = GetProxyConfiguration();
    if (!configuration)
    {
        Log(L"CNetWatchdog::CheckOutgoingPort80Or443: Kolmarinth is offline",
            klhelper::LogLevelCritical);
        return false;
    }
    const klclientbase::ProxyInfo proxy = configuration->GetProxyInfo();
    if (proxy.type == klclientbase::ProxyTypeInvalid)
    {
        // The list is used up: the next search starts at its first entry.
        configuration->SelectNextProxy();
        Log(LogFormat(L"NetWatchdog: Port %1% proxy search failed! No working setting found.") %
                port,
            klhelper::LogLevelError);
        return false;
    }
    Log(LogFormat(L"NetWatchdog: Start Port %1% Ping now with proxy type=%2%, IP='%3%:%4%', "
                  L"user='%5%'") %
            port % proxy.type % proxy.host % proxy.port % proxy.user.value_or(L""),
        klhelper::LogLevelVerbose);
    const std::shared_ptr<CNetWatchdog> self = shared_from_this();
    Ping(port, proxy.ToProxyOptions(),
         [self, port, proxy, taken = std::move(callback)](bool success) mutable
         { self->HandleHttpPingResult(success, port, proxy, std::move(taken)); });
    callback = nullptr;
    return true;
}

void CNetWatchdog::HandleTcpPingResult(bool success, CheckCallback callback)
{
    if (success)
    {
        Settings().SetProperty(kProtocolKey, kProtocolTcp, false, klhelper::ChangedByLogic);
    }
    HandleResult(kPortTcp, success, false, std::move(callback), std::nullopt);
}

void CNetWatchdog::HandleHttpPingResult(bool success, std::uint16_t port,
                                        const klclientbase::ProxyInfo& proxy,
                                        CheckCallback callback)
{
    bool retry = false;
    const auto configuration = GetProxyConfiguration();
    if (!configuration)
    {
        Log(L"CNetWatchdog::HandleHttpPingResult: Kolmarinth is offline",
            klhelper::LogLevelCritical);
    }
    else if (success)
    {
        Log(LogFormat(L"NetWatchdog: Port %1% proxy connection type=%2%, ip='%3%:%4%', "
                      L"user='%5%' succeeded") %
                port % proxy.type % proxy.host % proxy.port % proxy.user.value_or(L""),
            klhelper::LogLevelInfo);
        configuration->UpdateWorkingProxy(proxy);
        Settings().SetProperty(kProtocolKey, port == kPortHttp ? kProtocolHttp : kProtocolHttps,
                               false, klhelper::ChangedByLogic);
        retry = true;
    }
    else
    {
        const int type = Settings().GetInt(L"Proxy_Type");
        // A proxy that the user forced is never left for another.
        if (!Settings().GetBool(L"ForceManualProxy") ||
            (type != klclientbase::ProxyTypeDirect && type != klclientbase::ProxyTypeManual))
        {
            configuration->SelectNextProxy();
            retry = true;
        }
    }
    HandleResult(port, success, retry, std::move(callback), proxy.ToProxyOptions());
}

bool CNetWatchdog::TryNextWay(std::uint16_t port, bool retry, CheckCallback& callback)
{
    switch (port)
    {
        case kPortTcp:
            return CheckOutgoingPort80Or443(kPortHttps, callback) ||
                   CheckOutgoingPort80Or443(kPortHttp, callback);
        case kPortHttps:
            return (retry && CheckOutgoingPort80Or443(kPortHttps, callback)) ||
                   CheckOutgoingPort80Or443(kPortHttp, callback);
        default:
            return retry && CheckOutgoingPort80Or443(kPortHttp, callback);
    }
}

void CNetWatchdog::HandleResult(std::uint16_t port, bool success, bool retry,
                                CheckCallback callback,
                                const std::optional<klhelper::ProxyOptions>& proxy)
{
    if (port != kPortTcp && port != kPortHttps && port != kPortHttp)
    {
        // Only this class picks the ports: another one is a programming error.
        Log(LogFormat(L"CNetWatchdog::HandleResult: unexpected port %1%, terminating program") %
                port,
            klhelper::LogLevelCritical);
        std::abort();
    }
    if (success)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_pingSucceeded)
        {
            Log(LogFormat(L"NetWatchdog: Ping successful! Port: %1%") % port,
                klhelper::LogLevelInfo);
            SetInternetState(true);
            m_pingSucceeded = true;
        }
    }
    else
    {
        if (TryNextWay(port, retry, callback))
        {
            return;
        }
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_pingSucceeded)
        {
            Log(L"NetWatchdog: Ping failed first time!", klhelper::LogLevelInfo);
            SetInternetState(false);
            m_pingSucceeded = false;
        }
    }
    OnResultHandled();
    callback(IsPingSucceeded(), proxy);
}

void CNetWatchdog::SetLanState(bool connected)
{
    if (Settings().GetBool(kNetworkAvailKey) == connected)
    {
        return;
    }
    Settings().SetProperty(kNetworkAvailKey, connected, false, klhelper::ChangedByLogic);
    Log(LogFormat(L"NetWatchdog: LAN is now %1%connected") % Dis(connected),
        klhelper::LogLevelInfo);
}

void CNetWatchdog::SetInternetState(bool connected)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_internetConnected == connected)
    {
        return;
    }
    m_internetConnected = connected;
    Log(LogFormat(L"NetWatchdog: Internet is now %1%connected") % Dis(connected),
        klhelper::LogLevelInfo);
}

bool CNetWatchdog::IsOffline()
{
    return !Settings().GetBool(kNetworkAvailKey) && !IsInternetConnected();
}

void CNetWatchdog::GoOffline(bool standby)
{
    Log(L"NetWatchdog: Completely disconnected. Going offline.", klhelper::LogLevelInfo);
    if (standby)
    {
        m_options.closeAllSessions(kCloseReasonStandby);
    }
    if (const auto owner = GetKeepAliveChannelOwner())
    {
        owner->StopKeepAliveSession();
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!standby)
    {
        SetInternetState(false);
        SetLanState(false);
    }
    m_pingSucceeded = false;
}

void CNetWatchdog::OnStandby(bool wokeUp)
{
    Log(LogFormat(L"NetWatchdog: OnStandby %1%") % (wokeUp ? L"woke up" : L"going to sleep"),
        klhelper::LogLevelInfo);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!wokeUp)
    {
        GoOffline(true);
        return;
    }
    if (const auto owner = GetKeepAliveChannelOwner())
    {
        owner->StartKeepAliveSession();
    }
}

}  // namespace klnetwork
