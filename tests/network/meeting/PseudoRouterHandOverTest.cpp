// The pseudo router of a meeting this machine routes itself, when a router
// server asks for the meeting: the state it replays to the router, the
// carrier it pins first, what passes it afterwards; and what it holds
// before it starts, the stream IDs of a session it replaces, and the
// handlers of what it relays.
#include <gtest/gtest.h>

#include <mutex>

#include "core/bytes/ValueSerialization.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/CMeetingControl.h"
#include "network/meeting/CPseudoRouter.h"
#include "tests/support/LogFileCapture.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/base/AsioLibError.h"

namespace klnetwork
{
namespace handovertest
{

using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

ParticipantIdentifier Participant(std::uint32_t n)
{
    return ParticipantIdentifier(300, n);
}

klhelper::CCommand Packet(const BCommand& command)
{
    const auto bytes = command.Serialize();
    return klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, bytes.Data(), bytes.Length());
}

BCommand Parse(const klhelper::CCommand& packet)
{
    BCommand command;
    command.Parse(packet.GetData(), static_cast<std::int32_t>(packet.GetLength()));
    return command;
}

ParticipantIdentifier ParamId(const BCommand& command, std::uint8_t number)
{
    return klhelper::DeserializeParticipantIdentifier(command.GetParam(number));
}

BCommand Join(std::uint32_t n)
{
    BCommand add(4, 6, nullptr);
    add.AddParam(1, klhelper::SerializeParticipantIdentifier(Participant(n)));
    add.AddParamUInt(100, 1);
    add.AddParam(101, L"P" + std::to_wstring(n));
    return add;
}

BCommand Register(std::uint32_t source)
{
    BCommand reg(1, 6, nullptr);
    reg.AddParam(1, klhelper::SerializeParticipantIdentifier(Participant(source)));
    reg.AddParamUInt(100, 2);
    return reg;
}

BCommand Subscribe(std::uint32_t subscriber, std::uint32_t stream)
{
    BCommand sub(3, 6, nullptr);
    sub.AddParam(1, klhelper::SerializeParticipantIdentifier(Participant(subscriber)));
    sub.AddParamUInt(3, stream);
    const std::uint8_t on = 1;
    sub.AddParam(100, &on, 1);
    return sub;
}

BCommand Commit(std::uint32_t state)
{
    BCommand commit(7, 6, nullptr);
    commit.AddParamUInt(100, state);
    return commit;
}

// The router server's end of the session: what the pseudo router relays to
// the network, with the routing session's mode when each arrived, and the
// carrier the session is on.
struct RouterStandIn
{
    enum class Carrier
    {
        Router,
        Udp
    };

    explicit RouterStandIn(Carrier carrier = Carrier::Router)
    {
        router = std::make_shared<CPseudoRouter>(
            9, [](const klhelper::CCommand&) {},
            [this](const klhelper::CCommand& command, CPseudoRouter::Completion sent,
                   CPseudoRouter::Completion acknowledged)
            {
                std::lock_guard<std::mutex> lock(mutex);
                const auto session = router ? router->GetPseudoRoutingSession() : nullptr;
                relayed.push_back(Relayed{command, session ? session->GetMode() : 99u});
                completions.push_back(std::move(sent));
                completions.push_back(std::move(acknowledged));
            },
            CPseudoRouter::SessionEnder(), CPseudoRouter::ConnectionInfo(),
            [this, carrier](std::function<void(bool)> switched)
            {
                ++pinned;
                if (carrier == Carrier::Router)
                {
                    return false;
                }
                pendingSwitch = std::move(switched);
                return true;
            });
    }
    ~RouterStandIn() { router->Close(); }

    struct Relayed
    {
        klhelper::CCommand command;
        std::uint32_t mode;
    };
    // The meeting commands relayed since the last call.
    std::vector<std::pair<BCommand, std::uint32_t>> TakeMeetingCommands()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::pair<BCommand, std::uint32_t>> commands;
        for (const Relayed& item : relayed)
        {
            if (item.command.GetCommandType() == klhelper::CMD_MEETING_CONTROL)
            {
                commands.emplace_back(Parse(item.command), item.mode);
            }
        }
        relayed.clear();
        return commands;
    }

    std::mutex mutex;
    std::vector<Relayed> relayed;
    std::vector<CPseudoRouter::Completion> completions;
    int pinned = 0;
    std::function<void(bool)> pendingSwitch;
    std::shared_ptr<CPseudoRouter> router;
};

// This side's participant 1 and the partners 2 and 3 of the network side;
// stream 1 of participant 1 with the subscribers 3 and 2, stream 2 of
// participant 3 with none.
void HoldMeeting(CPseudoRouter& router)
{
    router.Start(7, 2);
    router.SendFromLocal(Packet(Join(1)), {}, {});
    router.ReceiveFromRemote(Packet(Join(3)));
    router.ReceiveFromRemote(Packet(Join(2)));
    router.SendFromLocal(Packet(Register(1)), {}, {});
    router.ReceiveFromRemote(Packet(Register(3)));
    router.ReceiveFromRemote(Packet(Subscribe(3, 1)));
    router.ReceiveFromRemote(Packet(Subscribe(2, 1)));
}

TEST(PseudoRouterHandOverTest, TheRouterGetsTheMeetingOnItsCarrierAndThenRoutesIt)
{
    struct Case
    {
        const char* name;
        RouterStandIn::Carrier carrier;
        bool switchSucceeds;
    };
    const Case cases[] = {
        {"on the router carrier", RouterStandIn::Carrier::Router, true},
        {"on UDP, switched", RouterStandIn::Carrier::Udp, true},
        {"on UDP, the switch failed", RouterStandIn::Carrier::Udp, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RouterStandIn world(c.carrier);
        HoldMeeting(*world.router);
        const auto session = world.router->GetPseudoRoutingSession();
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->HasStream(1));
        ASSERT_TRUE(session->HasStream(2));
        world.TakeMeetingCommands();

        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        world.router->ReceiveFromRemote(Packet(Commit(1)));
        EXPECT_EQ(session->GetMode(), klasiolib::ModeHandedOver);
        EXPECT_FALSE(world.router->IsActive());
        EXPECT_EQ(world.pinned, 1);
        if (c.carrier == RouterStandIn::Carrier::Udp)
        {
            EXPECT_TRUE(world.TakeMeetingCommands().empty()) << "sent before the switch";
            ASSERT_TRUE(world.pendingSwitch);
            world.pendingSwitch(c.switchSucceeds);
        }
        EXPECT_EQ(log.CountContaining("CPseudoRouter::SendConfigToRouter: carrier switch failed!"),
                  c.switchSucceeds ? 0u : 1u);
        EXPECT_EQ(log.CountContaining("CPseudoRouter: send MeetingControl to router"), 1u);

        const auto replay = world.TakeMeetingCommands();
        // Type, and the participant (1) or stream (3) it is about.
        struct Expected
        {
            std::uint8_t type;
            std::uint32_t about;
        };
        const Expected expected[] = {{7, 2}, {4, 1}, {4, 3}, {1, 1},
                                     {3, 2}, {3, 3}, {1, 2}, {7, 3}};
        ASSERT_EQ(replay.size(), std::size(expected));
        for (std::size_t i = 0; i < replay.size(); ++i)
        {
            SCOPED_TRACE(i);
            const BCommand& command = replay[i].first;
            EXPECT_EQ(replay[i].second, klasiolib::ModeHandedOver);
            EXPECT_EQ(command.GetCommandType(), expected[i].type);
            EXPECT_EQ(command.GetParamUChar(254).second, 6);
            // A state transfer, not marked as the meeting control's own.
            EXPECT_EQ(command.GetParam(5).Length(), 1u);
            EXPECT_EQ(command.GetParamUChar(5).second, 1);
            EXPECT_FALSE(command.HasParam(6));
            switch (command.GetCommandType())
            {
                case 7:
                    EXPECT_EQ(command.GetParamUInt(100).second, expected[i].about);
                    EXPECT_EQ(command.GetParamUInt(4).second, 0u);
                    EXPECT_EQ(command.HasParam(101), expected[i].about == 2);
                    break;
                case 4:
                    EXPECT_EQ(ParamId(command, 1), Participant(expected[i].about));
                    EXPECT_EQ(command.GetParamUInt(4).second, 0u);
                    break;
                case 1:
                    EXPECT_EQ(command.GetParamUInt(3).second, expected[i].about);
                    break;
                case 3:
                    EXPECT_EQ(ParamId(command, 1), Participant(expected[i].about));
                    EXPECT_EQ(command.GetParamUInt(3).second, 1u);
                    EXPECT_EQ(command.GetParamUChar(100).second, 1);
                    EXPECT_EQ(command.GetParamUInt(4).second, 0u);
                    break;
                default:
                    ADD_FAILURE() << "unexpected type";
            }
        }
        EXPECT_EQ(replay.front().first.GetParamUInt(101).second, 2u);
        EXPECT_EQ(ParamId(replay[3].first, 1), Participant(1));
        EXPECT_EQ(ParamId(replay[6].first, 1), Participant(3));

        // The confirmation only says so.
        world.router->ReceiveFromRemote(Packet(Commit(4)));
        EXPECT_EQ(log.CountContaining("CPseudoRouter: MeetingControl was sent to router"), 1u);
        EXPECT_TRUE(world.TakeMeetingCommands().empty());
        EXPECT_EQ(world.pinned, 1);
    }
}

TEST(PseudoRouterHandOverTest, OnlyTheRequestHandsTheMeetingOver)
{
    for (const std::uint32_t state : {0u, 2u, 3u, 4u, 5u})
    {
        SCOPED_TRACE(state);
        RouterStandIn world;
        HoldMeeting(*world.router);
        world.TakeMeetingCommands();
        world.router->ReceiveFromRemote(Packet(Commit(state)));
        EXPECT_TRUE(world.router->IsActive());
        EXPECT_EQ(world.pinned, 0);
        EXPECT_TRUE(world.TakeMeetingCommands().empty());
    }
}

TEST(PseudoRouterHandOverTest, AReplacingSessionContinuesTheStreamIDs)
{
    RouterStandIn world;
    HoldMeeting(*world.router);
    world.router->Start(7, 2);
    const auto session = world.router->GetPseudoRoutingSession();
    world.router->SendFromLocal(Packet(Join(1)), {}, {});
    world.router->SendFromLocal(Packet(Register(1)), {}, {});
    EXPECT_FALSE(session->HasStream(1));
    EXPECT_TRUE(session->HasStream(3));
    EXPECT_EQ(session->GetLastStreamID(), 3u);
}

// Until it starts, the router holds the partner's commands up to the
// packet cache's bound; beyond, it drops them, one line for each run of
// drops. This side's own commands reach the network all the same.
TEST(PseudoRouterHandOverTest, HeldCommandsAreBoundedInNumberAndBytes)
{
    const auto sized = [](std::size_t length)
    {
        const std::vector<std::uint8_t> payload(length, 0x5a);
        return klhelper::CCommand(klhelper::CMD_DATA_STREAM, payload.data(),
                                  static_cast<std::uint32_t>(payload.size()));
    };
    const std::size_t mib = 1024 * 1024;
    {
        SCOPED_TRACE("by number");
        RouterStandIn world;
        kltest::LogFileCapture log(klhelper::LogLevelError);
        const klhelper::CCommand small = sized(4);
        for (std::size_t i = 0; i < CPseudoRouter::kMaxHeldCommands + 3; ++i)
        {
            world.router->ReceiveFromRemote(small);
        }
        world.router->SendFromLocal(small, {}, {});
        EXPECT_EQ(log.CountContaining("further commands are dropped"), 1u);
        {
            std::lock_guard<std::mutex> lock(world.mutex);
            EXPECT_EQ(world.relayed.size(), 1u);
        }
        EXPECT_EQ(world.router->StopHolding().size(), CPseudoRouter::kMaxHeldCommands);
    }
    {
        SCOPED_TRACE("by bytes");
        RouterStandIn world;
        kltest::LogFileCapture log(klhelper::LogLevelError);
        for (int i = 0; i < 15; ++i)
        {
            world.router->ReceiveFromRemote(sized(mib));
        }
        world.router->ReceiveFromRemote(sized(mib + 1));
        world.router->ReceiveFromRemote(sized(2 * mib));
        EXPECT_EQ(log.CountContaining("further commands are dropped"), 1u);
        world.router->ReceiveFromRemote(sized(mib));
        world.router->ReceiveFromRemote(sized(1));
        EXPECT_EQ(log.CountContaining("further commands are dropped"), 2u);
        const auto held = world.router->StopHolding();
        ASSERT_EQ(held.size(), 16u);
        EXPECT_EQ(held.back().GetLength(), mib);
    }
}

// Every handler given to the relay sender is called exactly once: by the
// network for what it takes, with AsioLib 14 for what it does not.
TEST(PseudoRouterHandOverTest, EveryRelayedHandlerIsCalledOnce)
{
    struct Case
    {
        const char* name;
        std::uint16_t type;
        bool withRelay;
        bool relayed;
    };
    const Case cases[] = {
        {"meeting control", klhelper::CMD_MEETING_CONTROL, true, true},
        {"meeting authentication", klhelper::CMD_MEETING_AUTHENTICATION, true, true},
        {"data stream", klhelper::CMD_DATA_STREAM, true, true},
        {"another type", 62, true, false},
        {"no network side", klhelper::CMD_MEETING_CONTROL, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        struct Calls
        {
            std::mutex mutex;
            std::vector<boost::system::error_code> sent;
            std::vector<boost::system::error_code> acknowledged;
        };
        const auto calls = std::make_shared<Calls>();
        int relayed = 0;
        CPseudoRouter::RelaySender relay;
        if (c.withRelay)
        {
            relay = [&relayed](const klhelper::CCommand&, CPseudoRouter::Completion sent,
                               CPseudoRouter::Completion acknowledged)
            {
                ++relayed;
                sent({});
                acknowledged({});
            };
        }
        const auto router = std::make_shared<CPseudoRouter>(
            9, [](const klhelper::CCommand&) {}, relay);
        kltest::LogFileCapture log(klhelper::LogLevelCritical);
        // Before the start, this side's commands go to the network at once.
        router->SendFromLocal(
            klhelper::CCommand(c.type, nullptr, 0),
            [calls](const boost::system::error_code& error)
            {
                std::lock_guard<std::mutex> lock(calls->mutex);
                calls->sent.push_back(error);
            },
            [calls](const boost::system::error_code& error)
            {
                std::lock_guard<std::mutex> lock(calls->mutex);
                calls->acknowledged.push_back(error);
            });
        kltest::WaitForIOWorker();
        EXPECT_EQ(relayed, c.relayed ? 1 : 0);
        const boost::system::error_code expected =
            c.relayed ? boost::system::error_code()
                      : klasiolib::error::make_error_code(klasiolib::error::no_gateway_session);
        std::lock_guard<std::mutex> lock(calls->mutex);
        EXPECT_EQ(calls->sent, std::vector<boost::system::error_code>{expected});
        EXPECT_EQ(calls->acknowledged, std::vector<boost::system::error_code>{expected});
        EXPECT_EQ(log.CountContaining("CRelaySender::SendInternal(): Unexpected Command"),
                  c.type == 62 ? 1u : 0u);
        router->Close();
    }
}

}  // namespace handovertest
}  // namespace klnetwork
