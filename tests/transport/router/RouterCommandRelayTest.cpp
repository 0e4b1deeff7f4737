// Router commands through the keep-alive link and the loopback router: what
// reaches this machine, what it refuses, and how its own waits end.
#include <gtest/gtest.h>

#include "core/errors/RCommandErrorCategory.h"
#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/transport/RouterFixture.h"
#include "tests/transport/KeepAliveTestLink.h"
#include "transport/router/CRouterCommandHandlerRelay.h"
#include "transport/router/CRouterCommandHandlerSend.h"
#include "transport/router/RCmdAckMap.h"

namespace klasiolib
{
namespace routerrelaytest
{
using namespace std::chrono_literals;
using kltest::KeepAliveServerFixture;
using kltest::RouterFixture;
using kltest::WaitForTransport;

constexpr std::uint32_t kOwnID = 234567891;
constexpr std::uint8_t kRouterCommandClass = 7;
constexpr std::uint8_t kPingType = 13;

struct RoutedLink : kltest::KeepAliveTestLink
{
    RoutedLink() : KeepAliveTestLink(kOwnID)
    {
        client->Start();
        EXPECT_TRUE(StateIs(KeepAliveSessionOutgoing::StateUp));
        EXPECT_TRUE(WaitForTransport([&] { return server.HasClient(kOwnID); }));
    }

    std::uint64_t Count(CAsioStatistics::Event event)
    {
        return environment.Statistics().GetTotal(event);
    }

    RouterFixture router{server};
};

klhelper::BCommand BigPing()
{
    klhelper::BCommand command(kPingType, kRouterCommandClass, nullptr);
    std::vector<std::uint8_t> padding(70000, 0x5A);
    command.AddParam(9, padding.data(), static_cast<std::int32_t>(padding.size()));
    return command;
}

TEST(RouterCommandRelayTest, ACommandForThisMachineIsProcessedOnceAndAcknowledgedOnce)
{
    RoutedLink link;
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    const std::uint32_t id = link.router.SendFromRemote(kOwnID, BigPing(), true);
    ASSERT_TRUE(WaitForTransport([&] { return link.router.GetControlReceived().size() == 1; }));
    std::this_thread::sleep_for(200ms);
    const auto control = link.router.GetControlReceived();
    ASSERT_EQ(1u, control.size());
    EXPECT_EQ(kRouterControlAck, control[0].type);
    EXPECT_EQ(kOwnID, control[0].senderID);
    EXPECT_EQ(id, control[0].fields.commandID);
    EXPECT_EQ(kOwnID, control[0].fields.targetID);
    EXPECT_EQ(klrcmd::AckResultProcessed, control[0].fields.ackResult);
    EXPECT_EQ(1u, log.CountContaining("RCmdPing(): Received ping from 777100"));
    EXPECT_EQ(1u, link.Count(CAsioStatistics::ProcessRouterCommand));
    EXPECT_EQ(1u, link.Count(CAsioStatistics::SendRCmdAck));

    // Without flag 4: processed, no acknowledgement.
    link.router.SendFromRemote(kOwnID, BigPing(), false);
    EXPECT_TRUE(log.WaitForLine("RCmdPing(): Received ping from 777100"));
    ASSERT_TRUE(
        WaitForTransport([&] { return link.Count(CAsioStatistics::ProcessRouterCommand) == 2; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(1u, link.router.GetControlReceived().size());

    // A command nobody takes here is acknowledged with 6.
    link.router.SendFromRemote(kOwnID, klhelper::BCommand(3, kRouterCommandClass, nullptr), true);
    ASSERT_TRUE(WaitForTransport([&] { return link.router.GetControlReceived().size() == 2; }));
    EXPECT_EQ(klrcmd::AckResultNotHandled, link.router.GetControlReceived()[1].fields.ackResult);
}

TEST(RouterCommandRelayTest, ChunksForOthersAreRefusedAndReservedTargetsGoToTheServer)
{
    RoutedLink link;
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    const klhelper::ByteArrayTuple wire =
        klhelper::BCommand(kPingType, kRouterCommandClass, nullptr).Serialize();
    auto chunks = klhelper::RouterCmd::SplitIntoChunks(wire.Data(), wire.length, 555000,
                                                       RouterFixture::kRemoteClientID, 1,
                                                       std::chrono::seconds(12), nullptr);
    // Without flag 8 nobody is told.
    link.router.SendChunksFromRemote(kOwnID, chunks);
    ASSERT_TRUE(WaitForTransport(
        [&] { return link.Count(CAsioStatistics::RelayRouterCommandFailed) == 1; }));
    klhelper::tRouterCmd header = *klhelper::ReadRouterCmdHeader(chunks.back());
    header.flags |= klhelper::RouterCmdFlagNoRoute;
    klhelper::WriteRouterCmdHeader(header, chunks.back().GetData());
    link.router.SendChunksFromRemote(kOwnID, chunks);
    ASSERT_TRUE(WaitForTransport([&] { return link.router.GetControlReceived().size() == 1; }));
    const auto report = link.router.GetControlReceived()[0];
    EXPECT_EQ(kRouterControlNoRoute, report.type);
    EXPECT_EQ(header.sequence, report.fields.commandID);
    EXPECT_EQ(555000u, report.fields.targetID);
    EXPECT_EQ(2u, link.Count(CAsioStatistics::RelayRouterCommandFailed));
    EXPECT_TRUE(
        log.Contains("HandleRelayRCmdNoRoutesSendNoRoute(): TargetID 555000 not found, "
                     "SenderID: 777100"));

    // A reserved target: back to the keep-alive server, not persistent.
    const std::size_t before = link.server.CountReceived(klhelper::CMD_ROUTERCMD);
    auto reserved = klhelper::RouterCmd::SplitIntoChunks(wire.Data(), wire.length, 9,
                                                         RouterFixture::kRemoteClientID, 1,
                                                         std::chrono::seconds(12), nullptr);
    link.router.SendChunksFromRemote(kOwnID, reserved);
    EXPECT_TRUE(WaitForTransport(
        [&] { return link.server.CountReceived(klhelper::CMD_ROUTERCMD) == before + 1; }));
    EXPECT_EQ(3u, link.Count(CAsioStatistics::RelayRouterCommand));
}

TEST(RouterCommandRelayTest, ChunksOnASessionThatIsNoOutgoingKeepAliveAreDropped)
{
    // Sessions get their relay from the factory installed when they are made.
    kltest::ClientNetworkFixture network(nullptr);
    kltest::SwitchingPair withRelays;
    kltest::LogFileCapture log(klhelper::LogLevelError);
    withRelays.serverSession->AddFeatureFlags(kFeatureRouterCommands);
    const klhelper::ByteArrayTuple wire =
        klhelper::BCommand(kPingType, kRouterCommandClass, nullptr).Serialize();
    for (int i = 0; i < 10; ++i)
    {
        withRelays.clientSession->SendCmds(
            klhelper::RouterCmd::SplitIntoChunks(wire.Data(), wire.length, 0, 5, 1,
                                                 std::chrono::seconds(1), nullptr),
            nullptr, nullptr, CarrierType_Router);
    }
    ASSERT_TRUE(WaitForTransport(
        [&]
        {
            return withRelays.environment.Statistics().GetTotal(
                       CAsioStatistics::ReceivedCmdByOfflineClient) == 10;
        }));
    // Ten in a row hold one tenth, whatever came before in this process.
    EXPECT_TRUE(log.WaitForLine("ReceivedRouterCmd(): Received Cmd from Offline-Client 5"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(1u, log.CountContaining("ReceivedRouterCmd(): Received Cmd from Offline-Client 5"));
    EXPECT_EQ(0u,
              withRelays.environment.Statistics().GetTotal(CAsioStatistics::ProcessRouterCommand));
}

TEST(RouterCommandRelayTest, WaitsForAcknowledgementsEndOnceWithTheirOutcome)
{
    struct Case
    {
        const char* name;
        std::uint32_t target;
        RouterFixture::RemoteAnswer answer;
        bool advance;
        bool cancel;
        klrcmd::ErrorCode code;
    };
    const Case cases[] = {
        {"acknowledged with a reply", RouterFixture::kRemoteClientID,
         RouterFixture::RemoteAnswer::AckWithReply, false, false, klrcmd::Success},
        {"nobody took it", RouterFixture::kRemoteClientID, RouterFixture::RemoteAnswer::NotHandled,
         false, false, klrcmd::CommandNotHandled},
        {"no route", 555001, RouterFixture::RemoteAnswer::Silent, false, false, klrcmd::NoRoute},
        {"silence", RouterFixture::kRemoteClientID, RouterFixture::RemoteAnswer::Silent, true,
         false, klrcmd::Timeout},
        {"an acknowledgement of another sender", RouterFixture::kRemoteClientID,
         RouterFixture::RemoteAnswer::FromOtherSender, true, false, klrcmd::Timeout},
        {"shutdown", RouterFixture::kRemoteClientID, RouterFixture::RemoteAnswer::Silent, false,
         true, klrcmd::Cancel}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RoutedLink link;
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        klhelper::BCommand reply(44, 3, nullptr);
        reply.AddParamUInt(2, 4242);
        link.router.SetRemoteAnswer(c.answer, reply);
        std::mutex mutex;
        std::vector<std::pair<boost::system::error_code, std::uint32_t>> outcomes;
        ASSERT_TRUE(SendRouterCommand(
            c.target, klhelper::BCommand(1, kRouterCommandClass, nullptr),
            [&](const boost::system::error_code& error, const klhelper::BCommand& answer)
            {
                std::lock_guard<std::mutex> lock(mutex);
                outcomes.emplace_back(error, answer.GetParamUInt(2).second);
            },
            12s));
        const auto count = [&]
        {
            std::lock_guard<std::mutex> lock(mutex);
            return outcomes.size();
        };
        if (c.target == RouterFixture::kRemoteClientID)
        {
            ASSERT_TRUE(WaitForTransport([&] { return link.router.GetCompleted().size() == 1; }));
        }
        if (c.advance)
        {
            std::this_thread::sleep_for(200ms);
            kltest::AdvanceTransportClock(11s);
            EXPECT_EQ(0u, count());
            kltest::AdvanceTransportClock(1100ms);
        }
        if (c.cancel)
        {
            std::this_thread::sleep_for(200ms);
            klhelper::RCmdAckMap::CancelAll();
        }
        ASSERT_TRUE(WaitForTransport([&] { return count() == 1; }));
        std::this_thread::sleep_for(100ms);
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(1u, outcomes.size());
        EXPECT_EQ(klrcmd::make_error_code(c.code), outcomes[0].first);
        EXPECT_EQ(c.code == klrcmd::Success ? 4242u : 0u, outcomes[0].second);
        if (c.answer == RouterFixture::RemoteAnswer::FromOtherSender)
        {
            EXPECT_TRUE(log.Contains("came from 777101, ignored"));
        }
    }
}

}  // namespace routerrelaytest
}  // namespace klasiolib
