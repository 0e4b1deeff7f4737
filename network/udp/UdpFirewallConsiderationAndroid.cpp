#include "network/udp/UdpFirewallConsiderationAndroid.h"

#include <chrono>
#include <cstdint>
#include <fstream>

#include <boost/system/error_code.hpp>

#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "network/NetworkStartup.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/udp/FirewallRouteFiles.h"
#include "settings/store/ISettings.h"
#include "transport/base/TransportTimer.h"

namespace klnetwork
{
namespace
{
constexpr const wchar_t* kMaxPunches = L"UDPMaxPunches";
constexpr const wchar_t* kLoggedIn = L"Is_Logged_In";
constexpr std::chrono::seconds kWatchWindow{60};
constexpr std::uint32_t kLoginLostLimit = 3;

struct GatewayPunchLimit
{
    klhelper::MACaddress::Bytes prefix;
    const wchar_t* name;
    std::uint32_t limit;
};

// Gateways that take a burst of punches for an attack, by maker prefix.
const GatewayPunchLimit kGatewayLimits[] = {
    {{0x00, 0x90, 0x7F, 0, 0, 0}, L"WatchGuard gateway", 4},
    {{0x00, 0x01, 0x21, 0, 0, 0}, L"WatchGuard gateway", 4},
};

std::uint32_t MaxPunches(klhelper::ISettings& settings)
{
    return static_cast<std::uint32_t>(settings.GetInt(kMaxPunches));
}

void SetMaxPunches(klhelper::ISettings& settings, std::uint32_t value)
{
    settings.SetProperty(kMaxPunches, static_cast<int>(value), false, klhelper::ChangedByUser);
}
}  // namespace

void DecreaseMaxPunches(klhelper::ISettings& settings)
{
    std::uint32_t n = MaxPunches(settings);
    if (n > kLoginLostLimit)
    {
        n = kLoginLostLimit;
    }
    klhelper::Log(
        klhelper::LogFormat(L"FirewallConsideration: Decrease max UDP punches to %1%") % n,
        klhelper::LogLevelWarning);
    SetMaxPunches(settings, n);
}

UdpFirewallConsiderationBase::UdpFirewallConsiderationBase() = default;

UdpFirewallConsiderationBase::~UdpFirewallConsiderationBase()
{
    m_loggedInConnection.disconnect();
}

void UdpFirewallConsiderationBase::Consider()
{
    if (m_watching.load())
    {
        return;
    }
    const auto settings = GetSessionEnvironment().settings();
    if (!settings)
    {
        return;
    }
    LimitPunchesForGateway(*settings);
    m_watching.store(true);
    m_loggedInAtStart = settings->GetBool(kLoggedIn);
    const std::weak_ptr<UdpFirewallConsideration> weak = shared_from_this();
    m_loggedInConnection.disconnect();
    m_loggedInConnection = settings->ConnectBoolChanged(
        kLoggedIn,
        [weak](const std::wstring&, bool previous)
        {
            if (const auto self = weak.lock())
            {
                static_cast<UdpFirewallConsiderationBase&>(*self).OnLoggedInChanged(previous);
            }
        });
    if (!m_watchTimer)
    {
        m_strand = std::make_unique<klhelper::IOStrand>();
        m_watchTimer = std::make_unique<klasiolib::TransportTimer>(*m_strand);
    }
    auto self = shared_from_this();
    m_watchTimer->Start(kWatchWindow,
                        [self](const boost::system::error_code& error)
                        {
                            if (!error)
                            {
                                static_cast<UdpFirewallConsiderationBase&>(*self).EndWatch();
                            }
                        });
}

void UdpFirewallConsiderationBase::Release()
{
    if (m_watchTimer)
    {
        m_watchTimer->Cancel();
    }
    EndWatch();
}

void UdpFirewallConsiderationBase::EndWatch()
{
    m_watching.store(false);
    m_loggedInConnection.disconnect();
}

void UdpFirewallConsiderationBase::LimitPunchesForGateway(klhelper::ISettings& settings)
{
    for (const klhelper::MACaddress& mac : GetGatewayMacs(GetDefaultGateways()))
    {
        for (const GatewayPunchLimit& row : kGatewayLimits)
        {
            if (!mac.HasSameVendorPrefix(klhelper::MACaddress(row.prefix)))
            {
                continue;
            }
            if (row.limit < MaxPunches(settings))
            {
                klhelper::Log(klhelper::LogFormat(L"FirewallConsideration: Found %1%, reducing max "
                                                  L"udp punches to %2%") %
                                  row.name % row.limit,
                              klhelper::LogLevelInfo);
                SetMaxPunches(settings, row.limit);
            }
            else
            {
                klhelper::Log(klhelper::LogFormat(L"FirewallConsideration: Found %1%") % row.name,
                              klhelper::LogLevelInfo);
            }
        }
    }
}

void UdpFirewallConsiderationBase::OnLoggedInChanged(bool previous)
{
    const auto settings = GetSessionEnvironment().settings();
    if (!m_watching.load() || !m_loggedInAtStart || !previous || !settings ||
        settings->GetBool(kLoggedIn) || GetNetworkState() == EOnlineState::ShutDown)
    {
        return;
    }
    // Only the first drop of a window counts.
    if (!m_watching.exchange(false))
    {
        return;
    }
    m_loggedInConnection.disconnect();
    DecreaseMaxPunches(*settings);
}

UdpFirewallConsiderationAndroid::UdpFirewallConsiderationAndroid(std::string routeFile,
                                                                 std::string arpFile)
    : m_routeFile(std::move(routeFile)), m_arpFile(std::move(arpFile))
{
}

std::set<std::string> UdpFirewallConsiderationAndroid::GetDefaultGateways()
{
    std::ifstream routes(m_routeFile);
    if (!routes)
    {
        klhelper::Log(L"FirewallConsideration: Unable to open routing information.",
                      klhelper::LogLevelError);
        return {};
    }
    return ReadDefaultGateways(routes);
}

std::vector<klhelper::MACaddress> UdpFirewallConsiderationAndroid::GetGatewayMacs(
    const std::set<std::string>& gateways)
{
    std::ifstream cache(m_arpFile);
    if (!cache)
    {
        klhelper::Log(L"FirewallConsideration: Unable to open cache file.",
                      klhelper::LogLevelError);
        return {};
    }
    return ReadGatewayMacs(cache, gateways);
}

std::shared_ptr<klasiolib::UdpFirewallConsideration> CreateUdpFirewallConsideration()
{
    return std::make_shared<UdpFirewallConsiderationAndroid>();
}

}  // namespace klnetwork
