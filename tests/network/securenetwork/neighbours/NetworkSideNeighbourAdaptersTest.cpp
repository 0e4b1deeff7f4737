// The secure channel's neighbours over the network side's keep-alive client:
// router commands to a machine the router plays and the router's time.
#include "network/securenetwork/neighbours/NetworkSideNeighbourAdapters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/wire/BCommand.h"
#include "network/ipc/terminal/CTerminalServer.h"
#include "network/keepalive/CKeepAliveClientClient.h"
#include "tests/network/keepalive/KeepAliveClientWorld.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/transport/RouterFixture.h"

namespace klnetwork
{
namespace neighbourstest
{

constexpr std::int32_t kOwnID = 5300;
constexpr std::uint32_t kServedID = 14;

// What a router-command handler heard, for the test thread.
struct Heard
{
    std::mutex mutex;
    int calls = 0;
    boost::system::error_code error;
    klhelper::BCommand reply;

    IKeepAliveRouterPath::AckHandler Handler()
    {
        return [this](const boost::system::error_code& e, const klhelper::BCommand& r)
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++calls;
            error = e;
            reply = r;
        };
    }
    int Calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

TEST(NetworkSideNeighbourAdaptersTest, WithoutKeepAliveClientNothingIsSentAndNoTimeIsKnown)
{
    CKeepAliveClientClient::SetInstance(nullptr);
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    Heard heard;
    EXPECT_FALSE(KeepAliveRouterPath().SendRouterCommand(
        kServedID, kOwnID, klhelper::BCommand(13, 15, nullptr), heard.Handler(),
        std::chrono::seconds(12)));
    EXPECT_EQ(heard.Calls(), 0);

    std::optional<boost::posix_time::ptime> time;
    KeepAliveRouterClockSource().GetRouterTime([&](const boost::posix_time::ptime& t)
                                               { time = t; });
    ASSERT_TRUE(time.has_value());
    EXPECT_TRUE(time->is_not_a_date_time());
    EXPECT_TRUE(log.Contains("no keep-alive client"));

    // A terminal server that is gone registers nothing and starts nothing.
    TerminalServerRegistry registry{std::weak_ptr<CTerminalServer>()};
    EXPECT_TRUE(registry.GetRegisteredIDs().empty());
    EXPECT_EQ(registry.StartDesktopInSession(3), -1);
}

TEST(NetworkSideNeighbourAdaptersTest, RouterCommandsReachTheServedMachineAndTheClockTheRouterTime)
{
    kltest::KeepAliveClientWorld world(kOwnID);
    kltest::RouterFixture router(*world.server);
    std::atomic<std::uint32_t> servedSender{0};
    router.ServeMachine(kServedID,
                        [&](const klhelper::BCommand& command,
                            std::uint32_t senderID) -> std::optional<klhelper::BCommand>
                        {
                            servedSender = senderID;
                            if (command.GetCommandType() != 13)
                            {
                                return std::nullopt;
                            }
                            klhelper::BCommand answer(14, 15, nullptr);
                            answer.AddParam(2, std::wstring(command.GetParam(1).Length(), L'x'));
                            return answer;
                        });
    router.SetRouterTimeSource([] { return std::wstring(L"20301231T235958"); });
    world.MakeClient();
    world.master.Answer(world.ServerAnswer());
    CKeepAliveClientClient::SetInstance(world.client);
    world.client->Start();
    ASSERT_TRUE(world.StateIs(klasiolib::KeepAliveSessionOutgoing::StateUp));

    // A command longer than one chunk is reassembled before it is answered,
    // and the answer is the acknowledgement's reply.
    klhelper::BCommand request(13, 15, nullptr);
    const std::vector<std::uint8_t> large(70000, 7);
    request.AddParam(1, large.data(), static_cast<std::uint32_t>(large.size()));
    Heard answered;
    ASSERT_TRUE(KeepAliveRouterPath().SendRouterCommand(
        kServedID, kOwnID, request, answered.Handler(), std::chrono::seconds(12)));
    ASSERT_TRUE(kltest::WaitForTransport([&] { return answered.Calls() == 1; }));
    {
        std::lock_guard<std::mutex> lock(answered.mutex);
        EXPECT_FALSE(answered.error) << answered.error.message();
        EXPECT_EQ(answered.reply.GetCommandType(), 14);
        EXPECT_EQ(answered.reply.GetParamString(2).second.size(), large.size());
    }
    EXPECT_EQ(servedSender.load(), static_cast<std::uint32_t>(kOwnID));

    // What the served machine does not answer is acknowledged, without reply.
    Heard unanswered;
    ASSERT_TRUE(KeepAliveRouterPath().SendRouterCommand(
        kServedID, kOwnID, klhelper::BCommand(15, 15, nullptr), unanswered.Handler(),
        std::chrono::seconds(12)));
    ASSERT_TRUE(kltest::WaitForTransport([&] { return unanswered.Calls() == 1; }));
    {
        std::lock_guard<std::mutex> lock(unanswered.mutex);
        EXPECT_NE(unanswered.reply.GetCommandType(), 14);
    }

    // The clock asks the router once the machine is logged in.
    world.settings->SetProperty(L"Is_Logged_In", true, false, klhelper::ChangedByLogic);
    // A waiter still listed when the world stops the clock is called then,
    // after this test's locals are gone: what it writes lives beside it.
    struct HeardTime
    {
        std::mutex mutex;
        std::optional<boost::posix_time::ptime> time;
    };
    const auto heard = std::make_shared<HeardTime>();
    KeepAliveRouterClockSource().GetRouterTime(
        [heard](const boost::posix_time::ptime& t)
        {
            std::lock_guard<std::mutex> lock(heard->mutex);
            heard->time = t;
        });
    ASSERT_TRUE(kltest::WaitForTransport(
        [&]
        {
            std::lock_guard<std::mutex> lock(heard->mutex);
            return heard->time.has_value();
        }));
    {
        std::lock_guard<std::mutex> lock(heard->mutex);
        EXPECT_EQ(boost::posix_time::to_iso_string(*heard->time).substr(0, 13), "20301231T2359");
    }
    router.ServeMachine(kServedID, nullptr);
    router.SetRouterTimeSource(nullptr);
    CKeepAliveClientClient::SetInstance(nullptr);
}

}  // namespace neighbourstest
}  // namespace klnetwork
