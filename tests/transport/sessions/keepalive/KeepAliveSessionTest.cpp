// The keep-alive link against the loopback keep-alive server: its states, the
// initialisation time-out, the router ping, reconnects and its queue.
#include <gtest/gtest.h>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/LogFileCapture.h"
#include "tests/transport/KeepAliveTestLink.h"
#include "transport/sessions/RemoteSessionManager.h"
#include "transport/sessions/keepalive/KeepAliveRecords.h"

namespace klasiolib
{
namespace keepalivetest
{
using namespace std::chrono_literals;
using kltest::KeepAliveServerFixture;
using kltest::WaitForTransport;

constexpr std::uint32_t kOwnID = 123456789;
constexpr std::uint16_t kMarkType = 120;

struct KeepAliveLink : kltest::KeepAliveTestLink
{
    KeepAliveLink() : KeepAliveTestLink(kOwnID) {}

    // The marked commands (type 120) the server got, by the index in their
    // first four bytes, from the `from`-th received command on.
    std::vector<std::uint32_t> MarksReceived(std::size_t from = 0) const
    {
        std::vector<std::uint32_t> marks;
        const auto received = server.GetReceived();
        for (std::size_t i = from; i < received.size(); ++i)
        {
            if (received[i].command.GetCommandType() == kMarkType)
            {
                marks.push_back(kltest::IndexOf(received[i].command));
            }
        }
        return marks;
    }
};

klhelper::CCommand Mark(std::uint32_t index)
{
    return kltest::NumberedPayloadCommand(kMarkType, index, 12);
}

TEST(KeepAliveSessionTest, TheLinkGoesUpAndTheQueueFlows)
{
    KeepAliveLink link;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    // Queued before the link exists: it goes out once the link is up.
    link.client->SendCmd(Mark(0), true);
    link.client->SendCmd(Mark(1), false);
    link.client->Start();
    ASSERT_TRUE(link.StateIs(KeepAliveSessionOutgoing::StateUp));
    EXPECT_TRUE(
        log.Contains("KeepAliveSessionOutgoing::ConnectSuccessHandler(): KeepAliveConnect "
                     "to 127.0.0.1 successful"));
    // The state is up just before the subclass hears it.
    ASSERT_TRUE(WaitForTransport([&] { return link.client->GetNotifications().size() >= 2; }));
    const auto notes = link.client->GetNotifications();
    ASSERT_EQ(2u, notes.size());
    EXPECT_EQ("initialized", notes[0].name);
    EXPECT_EQ(KeepAliveSessionOutgoing::StateInitialized, notes[0].state);
    EXPECT_EQ("up", notes[1].name);
    EXPECT_EQ(KeepAliveSessionOutgoing::StateUp, notes[1].state);
    EXPECT_EQ(KeepAliveServerFixture::kServerClientID, link.client->GetServerClientID());

    // What the server got first: the identify record and the keep-alive
    // request; non-persistent commands queued before the channel went up
    // were dropped with it.
    ASSERT_TRUE(WaitForTransport([&] { return link.MarksReceived().size() == 1; }));
    const auto received = link.server.GetReceived();
    ASSERT_GE(received.size(), 2u);
    const klhelper::CCommand& identify = received[0].command;
    ASSERT_EQ(klhelper::CMD_IDENTIFY, identify.GetCommandType());
    ASSERT_EQ(32u, identify.GetLength());
    const std::uint8_t* words = identify.GetData();
    EXPECT_EQ(kOwnID, klhelper::ReadLE32(words));
    EXPECT_EQ(0u, klhelper::ReadLE32(words + 4));
    EXPECT_EQ(0u, klhelper::ReadLE32(words + 8));
    EXPECT_EQ(2u, klhelper::ReadLE32(words + 12));
    EXPECT_EQ(41u, klhelper::ReadLE32(words + 16));
    EXPECT_EQ(0x000161D7u, klhelper::ReadLE32(words + 20));
    const klhelper::CCommand& request = received[1].command;
    ASSERT_EQ(klhelper::CMD_REQUESTKEEPALIVE2, request.GetCommandType());
    ASSERT_EQ(24u, request.GetLength());
    EXPECT_EQ(1u, klhelper::ReadLE32(request.GetData()));
    EXPECT_EQ(0xFFFFFFFFu, klhelper::ReadLE32(request.GetData() + 4));
    EXPECT_EQ(std::vector<std::uint32_t>{0}, link.MarksReceived());

    // Queued while up: sent at once, persistent or not.
    link.client->SendCmds({Mark(2), Mark(3)}, false);
    EXPECT_TRUE(WaitForTransport(
        [&] {
            return link.MarksReceived() == std::vector<std::uint32_t>{0, 2, 3};
        }));
    EXPECT_EQ(1u, link.server.CountPings());
    EXPECT_EQ(1u, log.CountContaining("KeepAlive-Connection initialized with ID 777001"));
}

TEST(KeepAliveSessionTest, WithoutTheServersIdentifyTheCarriersEndAfter15Seconds)
{
    KeepAliveLink link;
    kltest::LogFileCapture log(klhelper::LogLevelError);
    link.server.SetAnswerIdentify(false);
    link.client->Start();
    ASSERT_TRUE(link.StateIs(KeepAliveSessionOutgoing::StateConnected));
    kltest::AdvanceTransportClock(14s);
    EXPECT_EQ(KeepAliveSessionOutgoing::StateConnected, link.client->GetState());
    kltest::AdvanceTransportClock(1100ms);
    ASSERT_TRUE(link.StateIs(KeepAliveSessionOutgoing::StateWaitingToReconnect));
    EXPECT_TRUE(log.Contains("HandleInitializeTimer(): Initialize took more than 15 seconds"));
    // 3 s later it tries again. The transport clock runs on in real time
    // beside the steps, so the "not yet" check keeps a second's margin: with
    // 200 ms a loaded machine crossed the deadline before the check.
    kltest::AdvanceTransportClock(2000ms);
    EXPECT_EQ(0u, link.client->CountNotifications("reconnect"));
    kltest::AdvanceTransportClock(1100ms);
    EXPECT_TRUE(
        WaitForTransport([&] { return link.client->CountNotifications("reconnect") == 1; }));
    EXPECT_TRUE(link.StateIs(KeepAliveSessionOutgoing::StateConnected));
}

TEST(KeepAliveSessionTest, TheRouterPingWaitsSixSecondsAndRepeatsEveryThirtyMinutes)
{
    for (const auto form :
         {KeepAliveServerFixture::PongForm::Buddy, KeepAliveServerFixture::PongForm::RouterCommand})
    {
        SCOPED_TRACE(static_cast<int>(form));
        KeepAliveLink link;
        kltest::LogFileCapture log(klhelper::LogLevelVerbose);
        link.server.SetPongForm(form);
        link.client->Start();
        ASSERT_TRUE(link.StateIs(KeepAliveSessionOutgoing::StateUp));
        const char* pong = form == KeepAliveServerFixture::PongForm::Buddy
                               ? "Router Pong Received with following Hops: 123456789 777001"
                               : "Router Pong received from 777001";
        ASSERT_TRUE(log.WaitForLine(pong));
        // The answered ping does not time out.
        kltest::AdvanceTransportClock(7s);
        EXPECT_EQ(KeepAliveSessionOutgoing::StateUp, link.client->GetState());
        EXPECT_EQ(1u, link.server.CountPings());
        kltest::AdvanceInSteps(29min);
        EXPECT_EQ(1u, link.server.CountPings());
        kltest::AdvanceInSteps(60s);
        EXPECT_TRUE(WaitForTransport([&] { return link.server.CountPings() == 2; }));
        EXPECT_EQ(KeepAliveSessionOutgoing::StateUp, link.client->GetState());
    }
}

TEST(KeepAliveSessionTest, AnUnansweredRouterPingEndsTheLinkWhichReconnects)
{
    KeepAliveLink link;
    kltest::LogFileCapture log(klhelper::LogLevelCritical);
    link.server.SetPongForm(KeepAliveServerFixture::PongForm::None);
    link.client->Start();
    ASSERT_TRUE(link.StateIs(KeepAliveSessionOutgoing::StateUp));
    kltest::AdvanceTransportClock(5s);
    EXPECT_EQ(KeepAliveSessionOutgoing::StateUp, link.client->GetState());
    kltest::AdvanceTransportClock(1100ms);
    ASSERT_TRUE(link.StateIs(KeepAliveSessionOutgoing::StateWaitingToReconnect));
    EXPECT_TRUE(
        log.Contains("HandleRouterPingTimedOut(): Router ping timed out. ClientID 777001. "
                     "Ending session!"));
    EXPECT_EQ(1u, link.client->CountNotifications("ping timed out"));
    kltest::AdvanceTransportClock(3100ms);
    EXPECT_TRUE(link.StateIs(KeepAliveSessionOutgoing::StateUp));
}

TEST(KeepAliveSessionTest, ADroppedServerIsReconnectedAndGetsOnlyThePersistentCommandsAgain)
{
    KeepAliveLink link;
    link.client->Start();
    ASSERT_TRUE(link.StateIs(KeepAliveSessionOutgoing::StateUp));
    // Written but not yet acknowledged (acknowledgements wait 5 s).
    link.client->SendCmd(Mark(10), true);
    link.client->SendCmd(Mark(11), false);
    ASSERT_TRUE(WaitForTransport(
        [&] {
            return link.MarksReceived() == std::vector<std::uint32_t>{10, 11};
        }));
    const std::size_t before = link.server.GetReceived().size();
    link.server.DropConnections();
    ASSERT_TRUE(link.StateIs(KeepAliveSessionOutgoing::StateWaitingToReconnect));
    link.client->SendCmd(Mark(12), true);
    link.client->SendCmd(Mark(13), false);
    link.client->SendCmds({Mark(14), Mark(15)}, true);
    // The transport clock also runs in real time: a second of margin before
    // the 3-s wait ends keeps a loaded machine from reaching it early.
    kltest::AdvanceTransportClock(2000ms);
    EXPECT_EQ(KeepAliveSessionOutgoing::StateWaitingToReconnect, link.client->GetState());
    kltest::AdvanceTransportClock(1100ms);
    ASSERT_TRUE(link.StateIs(KeepAliveSessionOutgoing::StateUp));
    ASSERT_TRUE(WaitForTransport([&] { return link.MarksReceived(before).size() >= 4; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ((std::vector<std::uint32_t>{10, 12, 14, 15}), link.MarksReceived(before));
    EXPECT_EQ(1u, link.client->CountNotifications("ended"));
    EXPECT_EQ(2u, link.client->CountNotifications("up"));
}

// A client whose keep-alive session cannot be made.
class WithoutSession : public kltest::LoopbackKeepAliveClient
{
public:
    using LoopbackKeepAliveClient::LoopbackKeepAliveClient;

protected:
    std::shared_ptr<RemoteSession> CreateKeepAliveRemoteSession(const std::string&, std::uint16_t,
                                                                Handlers) override
    {
        return nullptr;
    }
};

TEST(KeepAliveSessionTest, NoSessionCountsAsAFailedConnect)
{
    kltest::TransportEnvironment environment;
    auto client = std::make_shared<WithoutSession>(1);
    client->Start();
    ASSERT_TRUE(WaitForTransport(
        [&] { return client->GetState() == KeepAliveSessionOutgoing::StateWaitingToReconnect; }));
    EXPECT_EQ(1u, client->CountNotifications("connect failed"));
    kltest::AdvanceTransportClock(3100ms);
    EXPECT_TRUE(
        WaitForTransport([&] { return client->CountNotifications("connect failed") == 2; }));
    client->Stop();
    EXPECT_TRUE(WaitForTransport(
        [&] { return client->GetState() == KeepAliveSessionOutgoing::StateStopped; }));
}

TEST(KeepAliveSessionTest, CmdTimeoutEndsTheLink)
{
    KeepAliveLink link;
    link.client->Start();
    ASSERT_TRUE(link.StateIs(KeepAliveSessionOutgoing::StateUp));
    link.server.SendTimeout(kOwnID);
    EXPECT_TRUE(link.StateIs(KeepAliveSessionOutgoing::StateWaitingToReconnect));
}

TEST(KeepAliveSessionTest, CommandsRoutedToAClientGoToItsSessionOrAreReportedUnreachable)
{
    KeepAliveLink link;
    kltest::LogFileCapture log(klhelper::LogLevelError);
    link.client->Start();
    ASSERT_TRUE(link.StateIs(KeepAliveSessionOutgoing::StateUp));

    // Malformed ones are dropped with their texts.
    link.server.SendToClient(kOwnID, {klhelper::CCommand(klhelper::CMD_ROUTE_CMD_TO_CLIENT,
                                                         std::vector<std::uint8_t>(7).data(), 7)});
    std::vector<std::uint8_t> mismatch(10);
    klhelper::WriteLE16(mismatch.data() + 6, 3);
    link.server.SendToClient(
        kOwnID, {klhelper::CCommand(klhelper::CMD_ROUTE_CMD_TO_CLIENT, mismatch.data(), 10)});
    EXPECT_TRUE(log.WaitForLine("command is too short for struct"));
    EXPECT_TRUE(log.WaitForLine("command is too short for length"));

    // For a client without a keep-alive session here: a persistent no-route
    // report to the server.
    const klhelper::CCommand wrapped = Mark(77);
    link.server.SendRouteCmdToClient(kOwnID, 424242, wrapped);
    ASSERT_TRUE(
        WaitForTransport([&] { return link.server.CountReceived(klhelper::CMD_BUDDY) >= 2; }));
    const auto received = link.server.GetReceived();
    bool found = false;
    for (const auto& entry : received)
    {
        if (entry.command.GetCommandType() != klhelper::CMD_BUDDY)
        {
            continue;
        }
        const std::uint8_t* block = entry.command.GetData();
        const klhelper::BCommand report = ReadBuddyPacket(entry.command);
        if (report.GetCommandType() != kNoRouteCommandType)
        {
            continue;
        }
        found = true;
        EXPECT_EQ(1u, klhelper::ReadLE32(block));
        EXPECT_EQ(KeepAliveServerFixture::kServerClientID, klhelper::ReadLE32(block + 4));
        EXPECT_EQ(kOwnID, klhelper::ReadLE32(block + 8));
        EXPECT_EQ(kOwnID, report.GetParamUInt(1).second);
        EXPECT_EQ(424242u, report.GetParamUInt(2).second);
        EXPECT_EQ(kMarkType, report.GetParamUChar(3).second);
        EXPECT_TRUE(report.GetParam(4).ContentEquals(
            klhelper::ByteArrayTuple::Copy(wrapped.GetData(), wrapped.GetLength())));
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(1u,
              link.environment.Statistics().GetTotal(CAsioStatistics::RelayRouteCmdToClientFailed));

    // For a client whose keep-alive session is the server's own in this
    // process: handed to that session, which sends it back here.
    link.server.SendRouteCmdToClient(kOwnID, kOwnID, klhelper::CCommand(kMarkType));
    EXPECT_TRUE(log.WaitForLine("IProcessCommandHandler::ProcessRoutedData() not implemented"));
    EXPECT_EQ(2u,
              link.environment.Statistics().GetTotal(CAsioStatistics::ReceivedRouteCmdToClient));
}

}  // namespace keepalivetest
}  // namespace klasiolib
