// The network watchdog: the port check with its proxy search against a
// scripted ping, the LAN, Internet and standby states, the watchdog thread
// with the power notifications, and the default route of a private network
// namespace taken away and given back.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/variant/get.hpp>

#include "core/text/TextConversion.h"
#include "network/keepalive/channel/IKeepAliveChannelOwner.h"
#include "network/proxy/CProxyConfiguration.h"
#include "network/watchdog/CNetwatchDogLinux.h"
#include "platform/machine/PowerEvents.h"
#include "settings/classes/MachineSettings.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/NetworkNamespace.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"

namespace klnetwork
{
namespace watchdogtest
{
using Strings = std::vector<std::wstring>;

// Answers each ping at once from a table of "port host" → outcome (absent:
// failure) and records the pings in order.
struct ScriptedPing
{
    std::mutex mutex;
    std::map<std::string, bool> outcomes;
    std::vector<std::string> pings;

    CNetWatchdog::PingFunction Function()
    {
        return [this](const std::string&, std::uint16_t port,
                      const std::optional<klhelper::ProxyOptions>& proxy, std::uint32_t value,
                      bool sendPing, std::function<void(bool)> completion)
        {
            EXPECT_EQ(0u, value);
            EXPECT_EQ(port != 80, sendPing);
            const std::string key =
                std::to_string(port) + " " +
                (proxy ? klhelper::WStringToUtf8(proxy->host) : std::string("-"));
            bool outcome = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                pings.push_back(key);
                const auto found = outcomes.find(key);
                outcome = found != outcomes.end() && found->second;
            }
            completion(outcome);
        };
    }
};

class RecordingOwner : public IKeepAliveChannelOwner
{
public:
    void WaitAndReconnect(std::uint32_t, bool) override {}
    void StartKeepAliveSession() override { ++starts; }
    void StopKeepAliveSession() override { ++stops; }
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
};

struct WatchdogWorld
{
    WatchdogWorld()
    {
        SetKeepAliveChannelOwner(owner);
        Set(L"AllowedConnectionProtocols", 15);
        Set(L"ConnectionProtocol", 2);
        Set(L"Proxy_Type", 0);
    }
    ~WatchdogWorld()
    {
        watchdog.reset();
        SetProxyConfiguration(nullptr);
        SetKeepAliveChannelOwner(nullptr);
    }

    void Set(const wchar_t* key, const klhelper::PropertyValue& value)
    {
        settings->SetProperty(key, value, true, klhelper::ChangedByLogic);
    }

    std::shared_ptr<CNetwatchDogLinux> Make()
    {
        CProxyConfiguration::Options proxyOptions;
        proxyOptions.machine = settings;
        proxyOptions.client = settings;
        SetProxyConfiguration(std::make_shared<CProxyConfiguration>(std::move(proxyOptions)));
        CNetWatchdog::Options options;
        options.settings = settings;
        options.ping = ping.Function();
        options.closeAllSessions = [this](int reason) { closed.push_back(reason); };
        watchdog = std::make_shared<CNetwatchDogLinux>(std::move(options));
        return watchdog;
    }

    struct Outcome
    {
        int calls = 0;
        bool success = false;
        std::optional<klhelper::ProxyOptions> proxy;
    };
    Outcome Check()
    {
        Outcome outcome;
        watchdog->CheckConnection(
            [&outcome](bool success, const std::optional<klhelper::ProxyOptions>& proxy)
            {
                ++outcome.calls;
                outcome.success = success;
                outcome.proxy = proxy;
            });
        return outcome;
    }

    kltest::SettingsTestHome home;
    std::shared_ptr<MachineSettings> settings = std::make_shared<MachineSettings>();
    ScriptedPing ping;
    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
    std::vector<int> closed;
    std::shared_ptr<CNetwatchDogLinux> watchdog;
};

TEST(CNetWatchdogTest, TheCheckTriesTheWaysOutInOrderAndRemembersTheOneThatWorked)
{
    struct Case
    {
        const char* name;
        int allowed;
        int protocol;
        int proxyType;
        std::wstring manualProxy;
        bool forceManual;
        Strings remembered;
        std::map<std::string, bool> open;
        std::vector<std::string> pings;
        bool success;
        std::string proxyHost;  // empty: no proxy
        int protocolAfter;
        Strings rememberedAfter;
    };
    const Case cases[] = {
        {"5938 blocked, 443 open, no proxy",
         15,
         2,
         0,
         L"",
         false,
         {},
         {{"443 -", true}},
         {"5938 -", "443 -"},
         true,
         "",
         4,
         {}},
        {"5938 open", 15, 2, 0, L"", false, {}, {{"5938 -", true}}, {"5938 -"}, true, "", 8, {}},
        {"protocol 8: no way after 5938",
         15,
         8,
         0,
         L"",
         false,
         {},
         {{"443 -", true}},
         {"5938 -"},
         false,
         "",
         8,
         {}},
        {"two remembered proxies: 443 through each, then 80 through each",
         15,
         2,
         1,
         L"",
         false,
         {L"a:1;;", L"b:2;;"},
         {{"80 b", true}},
         {"5938 -", "443 -", "443 a", "443 b", "80 -", "80 a", "80 b"},
         true,
         "b",
         1,
         {L"b:2;;", L"a:1;;"}},
        {"a forced manual proxy: 443 then 80 through it, nothing else",
         15,
         2,
         2,
         L"man:81",
         true,
         {L"a:1;;"},
         {},
         {"5938 -", "443 man", "80 man"},
         false,
         "man",
         2,
         {L"a:1;;"}},
        {"no allowed way: no ping", 0, 2, 0, L"", false, {}, {}, {}, false, "", 2, {}},
        {"only HTTP allowed", 3, 2, 0, L"", false, {}, {{"80 -", true}}, {"80 -"}, true, "", 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WatchdogWorld world;
        world.Set(L"AllowedConnectionProtocols", c.allowed);
        world.Set(L"ConnectionProtocol", c.protocol);
        world.Set(L"Proxy_Type", c.proxyType);
        world.Set(L"Proxy_IP", c.manualProxy);
        world.Set(L"ForceManualProxy", c.forceManual);
        world.Set(L"ProxyAutoList", c.remembered);
        world.ping.outcomes = c.open;
        world.Make();
        const auto outcome = world.Check();
        EXPECT_EQ(1, outcome.calls);
        EXPECT_EQ(c.pings, world.ping.pings);
        EXPECT_EQ(c.success, outcome.success);
        EXPECT_EQ(c.proxyHost, outcome.proxy ? klhelper::WStringToUtf8(outcome.proxy->host) : "");
        EXPECT_EQ(c.protocolAfter, world.settings->GetInt(L"ConnectionProtocol"));
        EXPECT_EQ(c.rememberedAfter,
                  boost::get<Strings>(world.settings->GetPropertyValue(L"ProxyAutoList")));
        EXPECT_EQ(c.success, world.watchdog->IsPingSucceeded());
        EXPECT_EQ(c.success, world.watchdog->IsInternetConnected());
    }
}

TEST(CNetWatchdogTest, TheFirstFailureAfterASuccessIsLoggedOnce)
{
    WatchdogWorld world;
    world.Make();
    world.ping.outcomes = {{"5938 -", true}};
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    EXPECT_TRUE(world.Check().success);
    EXPECT_TRUE(world.Check().success);
    world.ping.outcomes.clear();
    EXPECT_FALSE(world.Check().success);
    EXPECT_FALSE(world.Check().success);
    EXPECT_EQ(1u, log.CountContaining("NetWatchdog: Ping successful! Port: 5938"));
    EXPECT_EQ(1u, log.CountContaining("NetWatchdog: Ping failed first time!"));
    EXPECT_EQ(1u, log.CountContaining("NetWatchdog: Internet is now connected"));
    EXPECT_EQ(1u, log.CountContaining("NetWatchdog: Internet is now disconnected"));
    EXPECT_FALSE(world.watchdog->IsInternetConnected());
}

TEST(CNetWatchdogTest, WhileOfflineThePortCheckReportsFailure)
{
    WatchdogWorld world;
    world.Make();
    SetProxyConfiguration(nullptr);
    world.Set(L"AllowedConnectionProtocols", 4 | 3);
    kltest::LogFileCapture log(klhelper::LogLevelCritical);
    const auto outcome = world.Check();
    EXPECT_EQ(1, outcome.calls);
    EXPECT_FALSE(outcome.success);
    EXPECT_TRUE(world.ping.pings.empty());
    EXPECT_EQ(2u, log.CountContaining("CNetWatchdog::CheckOutgoingPort80Or443: Kolmarinth is "
                                      "offline"));
}

TEST(CNetWatchdogTest, LosingTheNetworkStopsTheKeepAliveAndSleepClosesTheSessions)
{
    WatchdogWorld world;
    world.Make();
    world.ping.outcomes = {{"5938 -", true}};
    world.Check();
    kltest::LogFileCapture log(klhelper::LogLevelInfo);

    // Going to sleep: sessions closed with reason 10, keep-alive stopped,
    // the LAN state kept.
    world.watchdog->OnStandby(false);
    EXPECT_EQ(std::vector<int>{10}, world.closed);
    EXPECT_EQ(1, world.owner->stops);
    EXPECT_TRUE(world.settings->GetBool(L"NetworkAvail"));
    EXPECT_FALSE(world.watchdog->IsPingSucceeded());
    EXPECT_TRUE(world.watchdog->IsInternetConnected());
    world.watchdog->OnStandby(true);
    EXPECT_EQ(1, world.owner->starts);
    EXPECT_TRUE(log.Contains("NetWatchdog: OnStandby going to sleep"));
    EXPECT_TRUE(log.Contains("NetWatchdog: OnStandby woke up"));

    // The network gone: no session is closed, both states go.
    world.watchdog->GoOffline(false);
    EXPECT_EQ(std::vector<int>{10}, world.closed);
    EXPECT_EQ(2, world.owner->stops);
    EXPECT_FALSE(world.settings->GetBool(L"NetworkAvail"));
    EXPECT_FALSE(world.watchdog->IsInternetConnected());
    EXPECT_TRUE(world.watchdog->IsOffline());
    EXPECT_TRUE(log.Contains("NetWatchdog: LAN is now disconnected"));
    world.watchdog->SetLanState(true);
    world.watchdog->SetLanState(true);
    EXPECT_EQ(1u, log.CountContaining("NetWatchdog: LAN is now connected"));
    EXPECT_FALSE(world.watchdog->IsOffline());
}

TEST(CNetWatchdogTest, PowerNotificationsReachTheWatchdogOnItsThread)
{
    WatchdogWorld world;
    world.Make()->StartThread();
    ASSERT_TRUE(kltest::WaitUntil([&] { return world.watchdog->IsWatchingPower(); }));
    auto& power = klplatform::PowerEventSource::Instance();
    const int allowedBefore = power.GetAllowedPowerChanges();
    const int activityBefore = power.GetUserActivityReports();
    power.Post(klplatform::PowerEvent::CanSystemSleep);
    power.Post(klplatform::PowerEvent::SystemWillSleep);
    ASSERT_TRUE(kltest::WaitUntil([&] { return world.owner->stops == 1; }));
    power.Post(klplatform::PowerEvent::SystemPoweredOn);
    ASSERT_TRUE(kltest::WaitUntil([&] { return world.owner->starts == 1; }));
    EXPECT_EQ(allowedBefore + 2, power.GetAllowedPowerChanges());
    EXPECT_TRUE(
        kltest::WaitUntil([&] { return power.GetUserActivityReports() == activityBefore + 1; }));
    world.watchdog->Stop();
    EXPECT_FALSE(world.watchdog->IsWatchingPower());
    EXPECT_EQ(std::vector<int>{10}, world.closed);

    // A thread that starts after the stop attaches nothing.
    WatchdogWorld late;
    late.Make()->Stop();
    late.watchdog->StartThread();
    late.watchdog->Stop();
    power.Post(klplatform::PowerEvent::SystemWillSleep);
    EXPECT_FALSE(late.watchdog->IsWatchingRoute());
    EXPECT_TRUE(late.closed.empty());
}

// Runs in a private network namespace (a child of this test binary under
// `unshare -rn`): the loopback route as the default one, removed and put
// back with ip(8).
constexpr const char* kInNamespaceVariable = "KL_WATCHDOG_IN_NAMESPACE";

TEST(CNetWatchdogNamespaceTest, RemovingAndRestoringTheDefaultRouteSwitchesTheNetworkOffAndOn)
{
    switch (kltest::RunInPrivateNetworkNamespace(kInNamespaceVariable, {"-rn"},
                                                 "CNetWatchdogNamespaceTest.*"))
    {
        case kltest::NamespaceStep::Unavailable:
            GTEST_SKIP() << "private network namespaces (unshare -rn) are not permitted here";
        case kltest::NamespaceStep::ChildRan:
            return;
        case kltest::NamespaceStep::RunHere:
            break;
    }
    ASSERT_TRUE(kltest::RunIp({"link", "set", "lo", "up"}));
    ASSERT_TRUE(kltest::RunIp({"route", "add", "default", "dev", "lo"}));
    WatchdogWorld world;
    world.Set(L"NetworkAvail", true);
    world.Make()->StartThread();
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return world.watchdog->IsWatchingRoute() && world.watchdog->IsWatchingPower(); }));

    ASSERT_TRUE(kltest::RunIp({"route", "del", "default"}));
    ASSERT_TRUE(kltest::WaitUntil([&] { return !world.settings->GetBool(L"NetworkAvail"); }));
    EXPECT_TRUE(kltest::WaitUntil([&] { return world.owner->stops == 1; }));
    EXPECT_EQ(0, world.owner->starts);

    ASSERT_TRUE(kltest::RunIp({"route", "add", "default", "dev", "lo"}));
    ASSERT_TRUE(kltest::WaitUntil([&] { return world.settings->GetBool(L"NetworkAvail"); }));
    EXPECT_TRUE(kltest::WaitUntil([&] { return world.owner->starts == 1; }));
    // Another route changes nothing about the way out.
    const int handled = world.watchdog->GetHandledRouteChanges();
    ASSERT_TRUE(kltest::RunIp({"route", "add", "10.9.9.0/24", "dev", "lo"}));
    ASSERT_TRUE(
        kltest::WaitUntil([&] { return world.watchdog->GetHandledRouteChanges() > handled; }));
    EXPECT_EQ(1, world.owner->starts);
    EXPECT_EQ(1, world.owner->stops);
    EXPECT_TRUE(world.closed.empty());
}

}  // namespace watchdogtest
}  // namespace klnetwork
