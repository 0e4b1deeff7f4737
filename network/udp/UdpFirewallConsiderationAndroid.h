#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/net/MACaddress.h"
#include "transport/udp/connection/UdpFirewallConsideration.h"

namespace klhelper
{
class IOStrand;
class ISettings;
}  // namespace klhelper

namespace klasiolib
{
class TransportTimer;
}

namespace klnetwork
{

// The firewall consideration of hole-punching connections: each time
// punching starts it lowers the machine setting "UDPMaxPunches" to the
// limit of a known gateway maker (found by the default gateway's hardware
// address), and for 60 seconds it watches the login: losing it then
// (punches may have tripped a firewall) lowers the setting to 3. The lowered
// value is stored, so it holds for every later hole punch.
//
// Threads: Consider on the connection's strand, Release where the
// connection closes; the watch timer completes on a strand of its own and
// the login slot runs on the thread that changes "Is_Logged_In", so
// `watching` is atomic. The timer's handler holds the object.
class UdpFirewallConsiderationBase : public klasiolib::UdpFirewallConsideration
{
public:
    UdpFirewallConsiderationBase();
    ~UdpFirewallConsiderationBase() override;

    // Start: the gateway check, then the watch window (nothing while
    // watching). Stop: ends the watch and allows a later start.
    void Consider() override;
    void Release() override;

    bool IsWatching() const { return m_watching.load(); }

protected:
    virtual std::set<std::string> GetDefaultGateways() = 0;
    virtual std::vector<klhelper::MACaddress> GetGatewayMacs(
        const std::set<std::string>& gateways) = 0;

private:
    void LimitPunchesForGateway(klhelper::ISettings& settings);
    void OnLoggedInChanged(bool previous);
    void EndWatch();

    std::unique_ptr<klhelper::IOStrand> m_strand;
    std::unique_ptr<klasiolib::TransportTimer> m_watchTimer;
    bool m_loggedInAtStart = false;
    std::atomic<bool> m_watching{false};
    boost::signals2::connection m_loggedInConnection;
};

// Reads the gateways from the kernel's route file and their hardware
// addresses from its address cache; where the files are missing, both
// lookups log that and find nothing.
class UdpFirewallConsiderationAndroid : public UdpFirewallConsiderationBase
{
public:
    UdpFirewallConsiderationAndroid(std::string routeFile = "/proc/net/route",
                                    std::string arpFile = "/proc/net/arp");

protected:
    std::set<std::string> GetDefaultGateways() override;
    std::vector<klhelper::MACaddress> GetGatewayMacs(
        const std::set<std::string>& gateways) override;

private:
    const std::string m_routeFile;
    const std::string m_arpFile;
};

std::shared_ptr<klasiolib::UdpFirewallConsideration> CreateUdpFirewallConsideration();

// Lowers "UDPMaxPunches" to at most 3 (written also when unchanged).
void DecreaseMaxPunches(klhelper::ISettings& settings);

}  // namespace klnetwork
