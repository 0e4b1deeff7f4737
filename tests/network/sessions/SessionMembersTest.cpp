// The members' dispatch: the signal order of the command-class handlers and
// of the interface link, the close command's reasons, the target mask of
// commands to the interface, and the transport-command receiver's payload
// rules.
#include <gtest/gtest.h>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/GuiStateNotice.h"
#include "core/wire/ipc/ReconnectStateNotice.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/members/BCommandClassHandler.h"
#include "network/sessions/members/CCommandReceiver.h"
#include "network/sessions/members/CGUIStateBeaconNetwork.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/SessionEnvironmentDouble.h"

namespace klnetwork
{
namespace memberstest
{
std::shared_ptr<KLSessionInformation> NewSession()
{
    auto session = KLSessionInformationManager::GetInstance().CreateSession(0);
    session->osSession = 7001;
    return session;
}

// A class handler that notes its own handling among the signals.
class NotingHandler : public BCommandClassHandler
{
public:
    NotingHandler(KLSessionInformation& session, std::vector<std::string>& order)
        : BCommandClassHandler(session), m_order(order)
    {
    }

protected:
    void DefaultHandler(klhelper::BCommand&) override { m_order.push_back("handle"); }

private:
    std::vector<std::string>& m_order;
};

template <typename Pre, typename Filter, typename Post>
void ConnectNoting(Pre& pre, Filter& filter, Post& post, std::vector<std::string>& order,
                   bool firstFilterConsumes)
{
    pre.connect([&order](klhelper::BCommand&) { order.push_back("pre"); });
    filter.connect(
        [&order, firstFilterConsumes](klhelper::BCommand&)
        {
            order.push_back("filter1");
            return firstFilterConsumes;
        });
    filter.connect(
        [&order](klhelper::BCommand&)
        {
            order.push_back("filter2");
            return false;
        });
    post.connect([&order](klhelper::BCommand&) { order.push_back("post"); });
}

TEST(SessionMembersTest, SignalOrderAndAConsumingFilterStopsHandlingAndPostSignal)
{
    kltest::SessionEnvironmentDouble environment;
    const auto session = NewSession();
    struct Case
    {
        bool consumes;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {false, {"pre", "filter1", "filter2", "handle", "post"}},
        {true, {"pre", "filter1"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> order;
        NotingHandler handler(*session, order);
        ConnectNoting(handler.GetPreSignal(), handler.GetFilterSignal(), handler.GetPostSignal(),
                      order, c.consumes);
        klhelper::BCommand command(5);
        handler.ReceivedCommand(command);
        EXPECT_EQ(order, c.order) << "consumes " << c.consumes;
    }

    // The interface link's session-control signals behave the same: a
    // consumed close command does not close.
    std::vector<std::string> order;
    IPCHandler& link = *session->setup->ipcHandler;
    ConnectNoting(link.GetSessionPreSignal(), link.GetSessionFilter(), link.GetSessionPostSignal(),
                  order, true);
    klhelper::BCommand close(4, 2, nullptr);
    link.HandleIpcCommand(2, close);
    EXPECT_EQ(order, (std::vector<std::string>{"pre", "filter1"}));
    EXPECT_FALSE(session->setup->sessionControl->IsFinished());
}

TEST(SessionMembersTest, CommandsToTheInterfaceCarryTheSessionIDAndMaskZeroIsTheSessionsTarget)
{
    kltest::SessionEnvironmentDouble environment;
    const auto session = NewSession();
    IPCHandler& link = *session->setup->ipcHandler;
    for (const std::uint32_t target : {2U, 4U})
    {
        session->interfaceTarget = target;
        EXPECT_TRUE(link.SendCommandToGUI(klhelper::BCommand(30, 2, nullptr), 0, false));
    }
    EXPECT_TRUE(link.SendCommandToGUI(klhelper::BCommand(30, 2, nullptr), 6, true));
    const auto sent = environment.SentOfType(2, 30);
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_EQ(sent[0].mask, 2U);
    EXPECT_EQ(sent[1].mask, 4U);
    EXPECT_EQ(sent[2].mask, 6U);
    EXPECT_TRUE(sent[2].flag);
    for (const auto& one : sent)
    {
        EXPECT_EQ(one.osSession, 7001);
        EXPECT_EQ(one.command.GetParamUInt(252).second, session->sessionID);
    }
}

klhelper::CCommand Command(std::uint16_t type, std::vector<std::uint8_t> payload)
{
    return klhelper::CCommand(type, payload.data(), static_cast<std::uint32_t>(payload.size()));
}

std::vector<std::uint8_t> Counting(std::size_t length)
{
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t index = 0; index < length; ++index)
    {
        bytes[index] = static_cast<std::uint8_t>(index + 1);
    }
    return bytes;
}

TEST(SessionMembersTest, SessionModeTakesTwentyOrAtLeastTwentyEightBytes)
{
    kltest::SessionEnvironmentDouble environment;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    struct Case
    {
        std::size_t length;
        bool accepted;
    };
    const Case cases[] = {{20, true}, {24, false}, {27, false}, {28, true}, {40, true}, {0, false}};
    for (const Case& c : cases)
    {
        const auto session = NewSession();
        session->setup->routeData.fill(0xEE);
        std::vector<std::uint8_t> payload = Counting(c.length);
        if (c.length >= 4)
        {
            // A maximum duration, so that an accepted mode starts the timer.
            klhelper::WriteLE32(payload.data(), 90);
        }
        const std::size_t timersBefore = environment.TimerCount();
        EXPECT_TRUE(session->setup->commandReceiver->ReceiveCCommand(
            Command(klhelper::CMD_SESSIONMODE, payload)));
        if (!c.accepted)
        {
            EXPECT_EQ(session->setup->routeData[5], 0xEE) << c.length;
            EXPECT_EQ(environment.TimerCount(), timersBefore) << c.length;
            continue;
        }
        std::array<std::uint8_t, 28> expected{};
        std::copy(payload.begin(), payload.begin() + std::min<std::size_t>(28, c.length),
                  expected.begin());
        EXPECT_EQ(session->setup->routeData, expected) << c.length;
        EXPECT_EQ(session->setup->GetMaxDuration(), 90U);
        ASSERT_EQ(environment.TimerCount(), timersBefore + 1) << c.length;
        EXPECT_EQ(environment.TimerDelay(timersBefore), std::chrono::seconds(90));
    }
    EXPECT_EQ(log.CountContaining("ReceivedCmdSessionMode(): invalid length="), 3U);
}

TEST(SessionMembersTest, PartnerReconnectTakesFourOrAtLeastSixteenBytes)
{
    kltest::SessionEnvironmentDouble environment;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    struct Case
    {
        std::size_t length;
        std::uint16_t state;
        // The announced state, none when the command is refused or its
        // state unknown.
        std::optional<std::uint8_t> announced;
        std::uint64_t participant;
    };
    const Case cases[] = {
        {3, 0, std::nullopt, 0},        {4, 0, 1, 0},
        {8, 0, std::nullopt, 0},        {15, 2, std::nullopt, 0},
        {16, 0, 1, 0x0102030405060708}, {16, 1, 0, 0x0102030405060708},
        {16, 2, 0, 0x0102030405060708}, {20, 2, 0, 0x0102030405060708},
        {16, 3, std::nullopt, 0},
    };
    for (const Case& c : cases)
    {
        const auto session = NewSession();
        std::vector<std::uint8_t> payload(c.length, 0);
        if (c.length >= 4)
        {
            klhelper::WriteLE16(payload.data() + 2, c.state);
        }
        if (c.length >= 16)
        {
            klhelper::WriteLE64(payload.data() + 8, 0x0102030405060708);
        }
        const std::size_t before =
            environment.SentOfType(2, klhelper::reconnectstate::kType).size();
        EXPECT_TRUE(session->setup->commandReceiver->ReceiveCCommand(
            Command(klhelper::CMD_PARTNERRECONNECT, payload)));
        const auto sent = environment.SentOfType(2, klhelper::reconnectstate::kType);
        if (!c.announced)
        {
            EXPECT_EQ(sent.size(), before) << c.length << " " << c.state;
            continue;
        }
        ASSERT_EQ(sent.size(), before + 1) << c.length << " " << c.state;
        const auto& notice = sent.back();
        EXPECT_EQ(notice.mask, 6U);
        EXPECT_EQ(notice.command.GetParamUChar(klhelper::reconnectstate::kParamReconnecting).second,
                  *c.announced);
        const auto who = notice.command.GetParam(klhelper::reconnectstate::kParamParticipant);
        ASSERT_EQ(who.Length(), 8U);
        EXPECT_EQ(klhelper::ReadLE64(who.Data()), c.participant);
    }
    EXPECT_EQ(log.CountContaining("CmdPartnerReconnect(): Too short (3 Bytes)"), 1U);
    EXPECT_EQ(log.CountContaining("CmdPartnerReconnect(): Invalid length (8 Bytes)"), 1U);
    EXPECT_EQ(log.CountContaining("CmdPartnerReconnect(): Invalid length (15 Bytes)"), 1U);
    EXPECT_EQ(log.CountContaining("PartnerReconnect(): Invalid state 3"), 1U);
}

TEST(SessionMembersTest, TheReceiverLeavesUnknownCommandsToTheHandlerAndItsFilterTakesAny)
{
    kltest::SessionEnvironmentDouble environment;
    const auto session = NewSession();
    CCommandReceiver& receiver = *session->setup->commandReceiver;
    std::vector<std::uint16_t> unhandled;
    receiver.GetUnhandledSignal().connect([&](const klhelper::CCommand& command)
                                          { unhandled.push_back(command.GetCommandType()); });
    EXPECT_FALSE(receiver.ReceiveCCommand(Command(klhelper::CMD_IDENTIFY, Counting(32))));
    EXPECT_EQ(unhandled, std::vector<std::uint16_t>{klhelper::CMD_IDENTIFY});

    bool taken = false;
    receiver.GetFilterSignal().connect(
        [&](const klhelper::CCommand&)
        {
            taken = true;
            return true;
        });
    EXPECT_TRUE(receiver.ReceiveCCommand(Command(klhelper::CMD_DATA2, Counting(4))));
    EXPECT_TRUE(taken);
    EXPECT_FALSE(session->setup->sessionControl->IsFinished());
}

TEST(SessionMembersTest, TheStateBeaconAnnouncesItselfForItsLifeToOneInterface)
{
    kltest::SessionEnvironmentDouble environment;
    {
        CGUIStateBeaconNetwork beacon(4, 0, 7002, true);
        ASSERT_EQ(
            environment.SentOfType(klhelper::guistate::kClass, klhelper::guistate::kType).size(),
            1U);
    }
    {
        CGUIStateBeaconNetwork quiet(4, 0, 7002, false);
    }
    const auto sent = environment.SentOfType(klhelper::guistate::kClass, klhelper::guistate::kType);
    ASSERT_EQ(sent.size(), 2U);
    for (std::size_t index = 0; index < sent.size(); ++index)
    {
        EXPECT_EQ(sent[index].mask, 2U);
        EXPECT_EQ(sent[index].osSession, 7002);
        EXPECT_EQ(sent[index].command.GetParamUInt(klhelper::guistate::kParamState).second, 4U);
        EXPECT_EQ(sent[index].command.GetParamUChar(klhelper::guistate::kParamActive).second,
                  index == 0 ? 1 : 0);
    }
}

}  // namespace memberstest
}  // namespace klnetwork
