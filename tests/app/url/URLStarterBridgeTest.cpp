#include "app/url/URLStarterBridge.h"

#include <gtest/gtest.h>
#include <thread>

#include "tests/support/PrivateTemporaryRoot.h"
#include "tests/support/QueueExecutor.h"

namespace
{

using namespace std::chrono_literals;
using Center = klplatform::DistributedNotificationCenter;

class URLStarterBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int error = 0;
        m_folder = Center::DefaultFolder(error);
        m_center = Center::Create(m_folder, m_loop.Executor(), error);
        ASSERT_NE(m_center, nullptr) << error;
    }

    void PostRaw(const std::string& payload)
    {
        int error = 0;
        ASSERT_TRUE(Center::Post(m_folder, URLStarterBridge::kNotificationName, payload, error));
    }

    kltest::PrivateTemporaryRoot m_root;
    kltest::QueueExecutor m_loop;
    std::string m_folder;
    std::shared_ptr<Center> m_center;
};

TEST_F(URLStarterBridgeTest, ASentUrlReachesTheCallbackOnTheLoop)
{
    std::vector<std::string> received;
    const auto bridge = URLStarterBridge::UrlStarterBridgeWithCallback(
        [&](const Url& url) { received.push_back(url.AbsoluteString()); }, m_center);
    ASSERT_TRUE(URLStarterBridge::SendURL(*Url::FromString("kolmarinth://join?id=1%202")));
    EXPECT_TRUE(received.empty()) << "delivered on the loop only";
    ASSERT_TRUE(m_loop.RunNext(5s));
    EXPECT_EQ(received, std::vector<std::string>{"kolmarinth://join?id=1%202"});
}

TEST_F(URLStarterBridgeTest, PayloadsWithoutAUsableUrlAreIgnored)
{
    int calls = 0;
    URLStarterBridge bridge([&](const Url&) { ++calls; }, m_center);
    const std::string payloads[] = {
        "{}",
        R"({"URLStarterBridgeDistributedNotificationURL": ""})",
        R"({"URLStarterBridgeDistributedNotificationURL": 5})",
        R"({"URLStarterBridgeDistributedNotificationURL": "has blank"})",
        R"(["URLStarterBridgeDistributedNotificationURL"])",
        "not json",
        // Nested past the JSON readers' limit: refused as malformed.
        std::string(1100, '['),
        R"({"URLStarterBridgeDistributedNotificationURL": "a:b", "x": )" + std::string(64, '['),
    };
    for (const std::string& payload : payloads)
    {
        PostRaw(payload);
        ASSERT_TRUE(m_loop.RunNext(5s)) << payload;
    }
    EXPECT_EQ(calls, 0);

    // Without a callback a good one is ignored too.
    bridge.SetReceivedURLCallback(nullptr);
    ASSERT_TRUE(URLStarterBridge::SendURL(*Url::FromString("a:b"), m_folder));
    ASSERT_TRUE(m_loop.RunNext(5s));
    EXPECT_EQ(calls, 0);
}

TEST_F(URLStarterBridgeTest, NoCallbackAfterTheBridgeIsGone)
{
    int calls = 0;
    auto bridge = std::make_unique<URLStarterBridge>([&](const Url&) { ++calls; }, m_center);
    ASSERT_TRUE(URLStarterBridge::SendURL(*Url::FromString("a:b"), m_folder));
    for (int i = 0; i < 500 && m_loop.Pending() == 0; ++i)
    {
        std::this_thread::sleep_for(2ms);
    }
    bridge.reset();
    m_loop.RunAll();
    EXPECT_EQ(calls, 0);
}

}  // namespace
