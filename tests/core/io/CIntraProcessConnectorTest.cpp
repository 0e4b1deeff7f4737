/*
 * Tests connectors that hand commands between two ends in one process, without a socket. A send
 * puts the command into the other end's inbox and posts one notification, in which that end's
 * owner may read several commands or none. The owners record commands, events and reasons, and the
 * tests wait for these records because notifications run on another thread. Where nothing more may
 * arrive, a short sleep gives an unwanted notification time to show.
 */
#include "core/io/CIntraProcessConnector.h"

#include <gtest/gtest.h>

#include <future>

#include "core/io/CIntraProcessConnectorServer.h"
#include "core/io/IOStrand.h"
#include "tests/support/ConnectorTestSupport.h"

namespace klhelper
{
namespace
{

using namespace std::chrono_literals;

using kltest::ConnectorOwner;
using kltest::WaitUntil;

// An interface end linked through the server to a network end, each with
// an owner of its own.
struct LinkedPair
{
    // With interfaceReads false the interface owner leaves arriving commands unread. With
    // withInterfaceFunction false the interface end has no event function at all, so nobody is
    // told of its commands.
    explicit LinkedPair(bool interfaceReads = true, bool withInterfaceFunction = true)
        : interfaceOwner(std::make_shared<ConnectorOwner>(interfaceReads)),
          networkOwner(std::make_shared<ConnectorOwner>()),
          server(networkOwner->Function()),
          interfaceEnd(CIntraProcessConnector::Create(
              withInterfaceFunction ? interfaceOwner->Function() : nullptr)),
          networkEnd(server.Connect(interfaceEnd))
    {
    }

    // Members are initialized in the order declared here, and the constructor relies on it: the
    // server takes its function from networkOwner, and Connect needs both the server and
    // interfaceEnd.
    std::shared_ptr<ConnectorOwner> interfaceOwner;
    std::shared_ptr<ConnectorOwner> networkOwner;
    CIntraProcessConnectorServer server;
    std::shared_ptr<CIntraProcessConnector> interfaceEnd;
    std::shared_ptr<CIntraProcessConnector> networkEnd;
};

TEST(CIntraProcessConnectorTest, TenThousandCommandsArriveInOrderWithOneNotificationEach)
{
    LinkedPair pair;
    constexpr std::uint32_t kCount = 10000;
    for (std::uint32_t index = 0; index < kCount; ++index)
    {
        ASSERT_TRUE(pair.interfaceEnd->SendBCommand(kltest::NumberedCommand(index)));
    }
    ASSERT_TRUE(pair.networkOwner->WaitForCommands(kCount));
    const auto commands = pair.networkOwner->Commands();
    for (std::uint32_t index = 0; index < kCount; ++index)
    {
        ASSERT_TRUE(kltest::IsNumberedCommand(*commands[index], index)) << "command " << index;
    }
    // One notification can read several commands, so all commands may have arrived while later
    // notifications are still queued. Their number therefore needs a wait of its own.
    ASSERT_TRUE(WaitUntil([&] { return pair.networkOwner->Events().size() == kCount; }));
    EXPECT_EQ(kCount, pair.networkOwner->CountOf(CProcessConnector::DataAvailable));
    EXPECT_EQ(pair.interfaceEnd->GetBytesSent(), pair.networkEnd->GetBytesReceived());
    EXPECT_EQ(nullptr, pair.networkEnd->ReadBCommand());
}

TEST(CIntraProcessConnectorTest, FirstNotificationMayFindEveryCommandAndLaterOnesNone)
{
    LinkedPair pair;
    // Holding the sender's strand keeps the three notifications queued
    // until all three commands wait in the inbox.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    pair.networkEnd->GetStrand()->Post([released] { released.wait(); });
    for (std::uint32_t index = 0; index < 3; ++index)
    {
        ASSERT_TRUE(pair.interfaceEnd->SendBCommand(kltest::NumberedCommand(index)));
    }
    release.set_value();
    ASSERT_TRUE(WaitUntil([&] { return pair.networkOwner->Events().size() == 3; }));
    const auto events = pair.networkOwner->Events();
    // The first notification empties the inbox and the other two find nothing: 3, 0, 0. An owner
    // has to read until it gets null and must accept an empty read as normal.
    EXPECT_EQ(3u, events[0].commandsRead);
    EXPECT_EQ(0u, events[1].commandsRead);
    EXPECT_EQ(0u, events[2].commandsRead);
    EXPECT_EQ(pair.networkEnd.get(), events[0].connector);
}

TEST(CIntraProcessConnectorTest, PeerWithoutEventFunctionGetsCommandsQueued)
{
    LinkedPair pair(true, false);
    ASSERT_TRUE(pair.networkEnd->SendBCommand(kltest::NumberedCommand(4)));
    std::this_thread::sleep_for(50ms);
    // No owner drained the inbox, so the command must still be there for this direct read.
    const auto command = pair.interfaceEnd->ReadBCommand();
    ASSERT_NE(nullptr, command);
    EXPECT_TRUE(kltest::IsNumberedCommand(*command, 4));
}

TEST(CIntraProcessConnectorTest, CloseConnectionUnlinksOnlyThatEnd)
{
    LinkedPair pair(false);
    ASSERT_TRUE(pair.interfaceEnd->SendBCommand(kltest::NumberedCommand(1)));
    ASSERT_TRUE(pair.networkOwner->WaitForCommands(1));

    pair.networkEnd->CloseConnection(CProcessConnector::DataAvailable);  // silent close
    EXPECT_FALSE(pair.networkEnd->SendBCommand(kltest::NumberedCommand(2)));
    // The strand is reached through the link, so an end that has closed gives null and a caller
    // must check before posting.
    EXPECT_EQ(nullptr, pair.networkEnd->GetStrand());

    // The interface end is still linked: its command is queued, but the
    // detached owner hears nothing more.
    EXPECT_TRUE(pair.interfaceEnd->SendBCommand(kltest::NumberedCommand(3)));
    std::this_thread::sleep_for(50ms);
    // The one event is that of command 1. Command 3 arrived after the close and raised none.
    EXPECT_EQ(1u, pair.networkOwner->Events().size());
    const auto queued = pair.networkEnd->ReadBCommand();
    ASSERT_NE(nullptr, queued);
    EXPECT_TRUE(kltest::IsNumberedCommand(*queued, 3));
    EXPECT_TRUE(pair.interfaceOwner->Events().empty());
}

TEST(CIntraProcessConnectorTest, StopNotifiesBothOwnersAndCloseWithReasonOnlyItsOwn)
{
    LinkedPair pair;
    pair.interfaceEnd->Stop();
    ASSERT_TRUE(pair.interfaceOwner->WaitForReason(CProcessConnector::ConnectionClosed));
    ASSERT_TRUE(pair.networkOwner->WaitForReason(CProcessConnector::ConnectionClosed));
    EXPECT_TRUE(pair.interfaceEnd->IsClosing());

    // Stop told this owner of the closing but did not detach it, so the end's own close still
    // reports its reason. That close then detaches the owner, which is why the later IOError is
    // not heard.
    pair.networkEnd->CloseConnection(CProcessConnector::ConnectionBroken);
    ASSERT_TRUE(pair.networkOwner->WaitForReason(CProcessConnector::ConnectionBroken));
    // Nothing after the reason: a further close and sends reach nobody.
    pair.networkEnd->CloseConnection(CProcessConnector::IOError);
    pair.interfaceEnd->SendBCommand(kltest::NumberedCommand(1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ((std::vector<CProcessConnector::EventFuncError>{CProcessConnector::ConnectionClosed,
                                                              CProcessConnector::ConnectionBroken}),
              pair.networkOwner->Reasons());
    // The single event is the ConnectionClosed from Stop; the peer's close with a reason added
    // nothing on this side.
    EXPECT_EQ(1u, pair.interfaceOwner->Events().size());
}

TEST(CIntraProcessConnectorTest, CountsTheWireSizeOfEachCommand)
{
    LinkedPair pair(false);
    pair.interfaceEnd->SendBCommand(BCommand(5));
    // The count covers the command alone, without a frame header: 2 bytes for a command with no
    // parameter. The next command, with 3 bytes of data, takes 10, so the running total becomes
    // 12.
    EXPECT_EQ(2u, pair.interfaceEnd->GetBytesSent());
    BCommand withParameter(5);
    withParameter.AddParam(1, "abc", 3);
    pair.interfaceEnd->SendBCommand(withParameter);
    EXPECT_EQ(12u, pair.interfaceEnd->GetBytesSent());
    // The network owner reads both: the receiving end counts the same sizes.
    EXPECT_TRUE(WaitUntil([&] { return pair.networkEnd->GetBytesReceived() == 12; }));
}

TEST(CIntraProcessConnectorTest, ServerListsRemovesAndStopsItsEnds)
{
    auto owner = std::make_shared<ConnectorOwner>();
    CIntraProcessConnectorServer server(owner->Function());
    server.StopAll();  // nothing to stop
    EXPECT_TRUE(server.GetConnectors()->empty());

    auto first = CIntraProcessConnector::Create(nullptr);
    auto second = CIntraProcessConnector::Create(nullptr);
    const auto firstEnd = server.Connect(first);
    const auto secondEnd = server.Connect(second);
    // Held across the removals below to show that changes to the server's list do not reach a
    // snapshot already handed out.
    const ProcessConnectorSnapshot both = server.GetConnectors();
    EXPECT_EQ((ProcessConnectorList{firstEnd, secondEnd}), *both);
    EXPECT_EQ(CProcessConnector::ConnectorTypeInProcess, firstEnd->GetConnectorType());
    // Each end's notifications run on the strand of the other end.
    ASSERT_NE(nullptr, first->GetStrand());
    EXPECT_NE(first->GetStrand(), firstEnd->GetStrand());

    server.RemoveConnector(first);  // the interface end is not listed
    EXPECT_EQ(2u, server.GetConnectors()->size());
    server.RemoveConnector(firstEnd);
    EXPECT_EQ(1u, server.GetConnectors()->size());

    // Only secondEnd is still listed, so the ConnectionClosed awaited below comes from it;
    // firstEnd was removed before and is not stopped here.
    server.StopAll();
    EXPECT_TRUE(server.GetConnectors()->empty());
    EXPECT_TRUE(secondEnd->IsClosing());
    // A list read before stays as it was read.
    EXPECT_EQ((ProcessConnectorList{firstEnd, secondEnd}), *both);
    ASSERT_TRUE(owner->WaitForReason(CProcessConnector::ConnectionClosed));
}

}  // namespace
}  // namespace klhelper
