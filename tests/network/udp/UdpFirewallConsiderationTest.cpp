// The firewall consideration of hole punching over route and address-cache
// files of a test folder: a known gateway maker lowers the punches, a login
// lost within the watch window lowers them to 3, and the file readers skip
// what they cannot read.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "network/udp/FirewallRouteFiles.h"
#include "network/udp/UdpFirewallConsiderationAndroid.h"
#include "settings/store/Settings.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"
#include "tests/support/network/SessionEnvironmentDouble.h"
#include "transport/base/TransportClock.h"

namespace
{

const char kRouteHeader[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
const char kArpHeader[] =
    "IP address       HW type     Flags       HW address            Mask     Device\n";

TEST(FirewallRouteFilesTest, OnlyDefaultRoutesGiveGatewaysAndMalformedLinesAreSkipped)
{
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    std::istringstream routes(std::string(kRouteHeader) +
                              "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                              "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                              "eth1  00000000   FE01000A  0003\n"
                              "eth2\tXY\t0101A8C0\n"
                              "eth3\t00000000\t1FFFFFFFFF\n"
                              "short\t00000000\n");
    EXPECT_EQ((std::set<std::string>{"10.0.1.254", "192.168.1.1"}),
              klnetwork::ReadDefaultGateways(routes));
    EXPECT_TRUE(log.Contains("FirewallConsideration: Added default gateway 192.168.1.1"));
    EXPECT_TRUE(
        log.Contains("FirewallConsideration: Invalid input for gw. exception: Invalid "
                     "input for conversion."));
    EXPECT_TRUE(
        log.Contains("FirewallConsideration: Invalid input for gw. exception: Input out of range"));

    std::istringstream cache(std::string(kArpHeader) +
                             "192.168.1.1      0x1  0x2  00:90:7f:12:34:56  *  eth0\n"
                             "192.168.1.9      0x1  0x2  00:90:7f:aa:bb:cc  *  eth0\n"
                             "10.0.1.254       0x1  0x2  not-a-mac          *  eth1\n"
                             "10.0.1.254       0x1\n");
    const auto macs = klnetwork::ReadGatewayMacs(cache, {"10.0.1.254", "192.168.1.1"});
    ASSERT_EQ(1u, macs.size());
    EXPECT_EQ(L"00:90:7F:12:34:56", macs[0].ToString(klhelper::MACaddress::SeparatorColon, true));
    EXPECT_TRUE(log.Contains("FirewallConsideration: Added gateway mac 00:90:7F:12:34:56"));
    EXPECT_TRUE(log.Contains("FirewallConsideration: Failed to read address."));
}

TEST(FirewallRouteFilesTest, HexadecimalFieldsReadAsTheKernelWritesThem)
{
    EXPECT_EQ(0x0101A8C0u, klnetwork::ParseHexUInt32("0101A8C0"));
    EXPECT_EQ(0xABu, klnetwork::ParseHexUInt32("  abZZ"));
    EXPECT_EQ(0xFFFFFFFFu, klnetwork::ParseHexUInt32("00000000FFFFFFFF"));
    EXPECT_THROW(klnetwork::ParseHexUInt32("zz"), std::invalid_argument);
    EXPECT_THROW(klnetwork::ParseHexUInt32(""), std::invalid_argument);
    EXPECT_THROW(klnetwork::ParseHexUInt32("100000000"), std::out_of_range);
    EXPECT_EQ("192.168.1.1", klnetwork::FormatIPv4(0x0101A8C0));
}

class PunchSettings : public klhelper::Settings
{
public:
    PunchSettings() : Settings(klhelper::kUserSettingsKind, {})
    {
        RegisterProperty(L"UDPMaxPunches", 20, 0x20000012, klhelper::ValueTypeInt);
        RegisterProperty(L"Is_Logged_In", false, 0x20000012, klhelper::ValueTypeBool);
    }
};

class UdpFirewallConsiderationTest : public ::testing::Test
{
protected:
    UdpFirewallConsiderationTest()
    {
        environment.settings = settings;
        klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(0));
    }

    void WriteFiles(const std::string& gatewayMac)
    {
        std::ofstream(Route()) << kRouteHeader
                               << "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
        std::ofstream(Arp()) << kArpHeader << "192.168.1.1  0x1  0x2  " << gatewayMac
                             << "  *  eth0\n"
                             << "192.168.1.7  0x1  0x2  00:90:7f:00:00:01  *  eth0\n";
    }
    std::string Route() const { return folder.Path() + "/route"; }
    std::string Arp() const { return folder.Path() + "/arp"; }
    std::shared_ptr<klnetwork::UdpFirewallConsiderationAndroid> Make() const
    {
        return std::make_shared<klnetwork::UdpFirewallConsiderationAndroid>(Route(), Arp());
    }
    void SetPunches(int value)
    {
        settings->SetProperty(L"UDPMaxPunches", value, true, klhelper::ChangedByUser);
    }
    void SetLoggedIn(bool value)
    {
        settings->SetProperty(L"Is_Logged_In", value, true, klhelper::ChangedByUser);
    }

    kltest::LogFileCapture log{klhelper::LogLevelInfo};
    kltest::TempDir folder;
    kltest::SessionEnvironmentDouble environment;
    std::shared_ptr<PunchSettings> settings = std::make_shared<PunchSettings>();
};

TEST_F(UdpFirewallConsiderationTest, AKnownGatewayMakerLowersThePunches)
{
    struct Case
    {
        const char* mac;
        int before;
        int after;
        const char* line;
    };
    const Case cases[] = {
        {"00:90:7f:12:34:56", 20, 4, "Found WatchGuard gateway, reducing max udp punches to 4"},
        {"00:01:21:12:34:56", 20, 4, "Found WatchGuard gateway, reducing max udp punches to 4"},
        {"00:90:7f:12:34:56", 4, 4, "FirewallConsideration: Found WatchGuard gateway ("},
        {"00:90:7f:12:34:56", 2, 2, "FirewallConsideration: Found WatchGuard gateway ("},
        {"00:11:22:33:44:55", 20, 20, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mac + std::string(" from ") + std::to_string(c.before));
        kltest::LogFileCapture lines(klhelper::LogLevelInfo);
        WriteFiles(c.mac);
        SetPunches(c.before);
        const auto consideration = Make();
        consideration->Consider();
        EXPECT_EQ(c.after, settings->GetInt(L"UDPMaxPunches"));
        EXPECT_EQ(c.line == nullptr ? 0u : 1u, lines.CountContaining("Found WatchGuard"));
        if (c.line != nullptr && std::string(c.line).back() != '(')
        {
            EXPECT_TRUE(lines.Contains(c.line));
        }
        consideration->Release();
    }
}

TEST_F(UdpFirewallConsiderationTest, WithoutTheFilesOnlyTheLoginWatchRemains)
{
    const auto consideration = Make();
    consideration->Consider();
    EXPECT_TRUE(log.Contains("FirewallConsideration: Unable to open routing information."));
    EXPECT_TRUE(log.Contains("FirewallConsideration: Unable to open cache file."));
    EXPECT_EQ(20, settings->GetInt(L"UDPMaxPunches"));
    EXPECT_TRUE(consideration->IsWatching());
    consideration->Release();
    EXPECT_FALSE(consideration->IsWatching());
}

TEST_F(UdpFirewallConsiderationTest, ALoginLostWithinTheWindowLowersThePunchesToThreeOnce)
{
    SetLoggedIn(true);
    const auto consideration = Make();
    consideration->Consider();
    klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(30));
    SetLoggedIn(false);
    EXPECT_EQ(3, settings->GetInt(L"UDPMaxPunches"));
    EXPECT_TRUE(log.Contains("FirewallConsideration: Decrease max UDP punches to 3"));
    EXPECT_FALSE(consideration->IsWatching());
    SetPunches(20);
    SetLoggedIn(true);
    SetLoggedIn(false);
    EXPECT_EQ(20, settings->GetInt(L"UDPMaxPunches")) << "once per window";

    // A new window after the stop; an already low value is written again.
    consideration->Release();
    SetPunches(2);
    SetLoggedIn(true);
    consideration->Consider();
    SetLoggedIn(false);
    EXPECT_EQ(2, settings->GetInt(L"UDPMaxPunches"));
    EXPECT_TRUE(log.Contains("FirewallConsideration: Decrease max UDP punches to 2"));
    consideration->Release();
}

TEST_F(UdpFirewallConsiderationTest, TheWatchEndsAfterSixtySecondsOrWithoutALoginAtTheStart)
{
    SetLoggedIn(true);
    const auto consideration = Make();
    consideration->Consider();
    klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(61));
    ASSERT_TRUE(kltest::WaitUntil([&] { return !consideration->IsWatching(); }));
    SetLoggedIn(false);
    EXPECT_EQ(20, settings->GetInt(L"UDPMaxPunches"));

    consideration->Consider();
    SetLoggedIn(true);
    SetLoggedIn(false);
    EXPECT_EQ(20, settings->GetInt(L"UDPMaxPunches")) << "not logged in when the window opened";
    consideration->Release();
}

}  // namespace
