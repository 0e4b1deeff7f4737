// The watchdog's real check (the transport's ping) through tinyproxy, open
// or with BasicAuth, in a private network namespace where nothing listens on
// port 5938 and a loopback master answers pings on port 443.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "network/proxy/CProxyConfiguration.h"
#include "network/watchdog/CNetwatchDogLinux.h"
#include "settings/classes/MachineSettings.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/NetworkNamespace.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/http/ProxyServers.h"
#include "tests/support/transport/MasterServerFixture.h"
#include "tests/support/transport/ProxyDialogDouble.h"
#include "tests/transport/TransportTestEnvironment.h"

namespace klnetwork
{
namespace watchdogproxytest
{

constexpr const char* kInNamespaceVariable = "KL_WATCHDOG_PROXY_IN_NAMESPACE";

TEST(CNetWatchdogProxyTest, WithPort5938ClosedTheCheckPassesOn443ThroughTinyproxyAndItsDialog)
{
    // tinyproxy started by root changes to an unprivileged user, which a
    // user namespace cannot map: only root gets a plain network namespace.
    if (::geteuid() != 0)
    {
        GTEST_SKIP() << "a network namespace for tinyproxy needs root";
    }
    switch (kltest::RunInPrivateNetworkNamespace(kInNamespaceVariable, {"-n"},
                                                 "CNetWatchdogProxyTest.*"))
    {
        case kltest::NamespaceStep::Unavailable:
            GTEST_SKIP() << "private network namespaces (unshare -n) are not permitted here";
        case kltest::NamespaceStep::ChildRan:
            return;
        case kltest::NamespaceStep::RunHere:
            break;
    }
    ASSERT_TRUE(kltest::RunIp({"link", "set", "lo", "up"}));
    ASSERT_TRUE(kltest::RunIp({"route", "add", "default", "dev", "lo"}));
    // Name resolution hands out IPv4 addresses only while some interface has
    // one that is not loopback: a documentation address on the namespace's
    // own loopback device (nothing is ever sent to it).
    ASSERT_TRUE(kltest::RunIp({"addr", "add", "192.0.2.1/32", "dev", "lo"}));
    // The proxy's 407 goes to the proxy dialog (the interface's, in the
    // product), whose answer carries the credentials for the next attempt.
    struct Case
    {
        const char* name;
        bool authenticating;
        std::optional<klhelper::ProxyOptions> dialogAnswer;
        bool success;
        std::size_t challenges;
        int protocolAfter;
    };
    const Case cases[] = {
        {"an open proxy", false, std::nullopt, true, 0, 4},
        {"BasicAuth, the dialog gives the credentials", true,
         klhelper::ProxyOptions(L"127.0.0.1", 0, L"kl-user", L"Kl-Pa55"), true, 1, 4},
        {"BasicAuth, the dialog refuses", true, std::nullopt, false, 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::TransportEnvironment environment;
        kltest::LogFileCapture log{70};
        kltest::ProxyRules rules;
        if (c.authenticating)
        {
            rules.user = "kl-user";
            rules.password = "Kl-Pa55";
        }
        kltest::TinyProxy proxy;
        std::string failure;
        ASSERT_TRUE(proxy.Start(rules, failure)) << failure;
        auto answer = c.dialogAnswer;
        if (answer)
        {
            answer->port = proxy.Port();
        }
        kltest::ProxyDialogDouble dialog(answer);
        kltest::MasterServerFixture master(443);
        // Any answer but 0 passes a ping that expects none in particular.
        master.SetPingAnswer(std::vector<std::uint8_t>{5, 0, 0, 0});

        kltest::SettingsTestHome home;
        const auto settings = std::make_shared<MachineSettings>();
        auto set = [&](const wchar_t* key, const klhelper::PropertyValue& value)
        { settings->SetProperty(key, value, true, klhelper::ChangedByLogic); };
        set(L"AllowedConnectionProtocols", 15);
        set(L"ConnectionProtocol", 2);
        set(L"Gatewayname", std::wstring(L"127.0.0.1"));
        set(L"Uses_CustomServer", true);
        // Only the proxy: a direct attempt on 443 would reach the loopback
        // master as well.
        set(L"Proxy_Type", 2);
        set(L"Proxy_IP", L"127.0.0.1:" + std::to_wstring(proxy.Port()));
        set(L"ForceManualProxy", true);
        CProxyConfiguration::Options proxyOptions;
        proxyOptions.machine = settings;
        proxyOptions.client = settings;
        SetProxyConfiguration(std::make_shared<CProxyConfiguration>(std::move(proxyOptions)));
        CNetWatchdog::Options options;
        options.settings = settings;
        options.closeAllSessions = [](int) {};
        const auto watchdog = std::make_shared<CNetwatchDogLinux>(std::move(options));

        std::promise<std::pair<bool, std::optional<klhelper::ProxyOptions>>> result;
        watchdog->CheckConnection(
            [&result](bool success, const std::optional<klhelper::ProxyOptions>& way) {
                result.set_value({success, way});
            });
        auto outcome = result.get_future();
        ASSERT_EQ(std::future_status::ready, outcome.wait_for(std::chrono::seconds(60)));
        const auto [success, way] = outcome.get();
        EXPECT_EQ(c.success, success) << log.Text();
        if (c.success)
        {
            ASSERT_TRUE(way);
            EXPECT_EQ(way->port, proxy.Port());
            EXPECT_GE(master.CountPings(), 1u);
        }
        EXPECT_EQ(c.protocolAfter, settings->GetInt(L"ConnectionProtocol"));
        // Port 443 asks once; with the refusal port 80 asks again.
        EXPECT_EQ(c.challenges, std::min<std::size_t>(dialog.Challenges().size(), 1));
        SetProxyConfiguration(nullptr);
    }
}

}  // namespace watchdogproxytest
}  // namespace klnetwork
