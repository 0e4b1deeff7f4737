// The confirmation questions that the network side settles itself, against
// the connection guard's state of the OS session: what goes to the partner,
// what the interface sees and what the guard records.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/datapath/DataCmdSender.h"
#include "network/sessions/guard/AskConfirmationWatcher.h"
#include "network/sessions/guard/CConnectionGuard.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/members/BCommandClassHandler.h"
#include "network/sessions/members/KLCommandReceiver.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/SessionEnvironmentDouble.h"

namespace klnetwork
{
namespace asktest
{

constexpr std::uint32_t kOS = 7301;
const klhelper::ParticipantIdentifier kOwn(11, 1);
const klhelper::ParticipantIdentifier kPartner(22, 2);
const klhelper::ParticipantIdentifier kThird(33, 3);

// What leaves for the partner.
class RecordingPartner : public DataCmdSender
{
public:
    using DataCmdSender::DataCmdSender;
    void SendBCommand(const klhelper::BCommand& command) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        sent.push_back(command);
    }
    std::mutex mutex;
    std::vector<klhelper::BCommand> sent;
};

struct WatchedSession
{
    kltest::SessionEnvironmentDouble environment;
    std::shared_ptr<KLSessionInformation> session =
        KLSessionInformationManager::GetInstance().CreateSession(0);
    std::shared_ptr<RecordingPartner> partner = std::make_shared<RecordingPartner>(*session);
    std::shared_ptr<CConnectionGuard> guard = CConnectionGuard::GetInstance();
    // The other activities of the OS session, released at the end.
    std::vector<GuardTicket> others;

    WatchedSession()
    {
        session->osSession = static_cast<int>(kOS);
        // Session commands that take the default go to the interface.
        session->interfaceTarget = 2;
        session->sessionIdentifier = klhelper::MeetingIdentifier(L"m515");
        session->participantIdentifier = kOwn;
        session->setup->currentDataSender.exchange(partner.get());
    }
    ~WatchedSession()
    {
        session->setup->localConnectionGuard->Release();
        for (auto& ticket : others)
        {
            guard->Release(kOS, ticket);
        }
    }

    void OtherSessionIsRemoteControl()
    {
        others.emplace_back();
        ASSERT_TRUE(guard->RegisterIncomingRemoteControl(kOS, others.back()));
    }
    void OtherSessionHosts()
    {
        others.emplace_back();
        auto meeting = klhelper::MeetingIdentifier(L"m99");
        ASSERT_TRUE(guard->TrySetHostMeeting(kOS, others.back(), meeting));
    }

    static klhelper::BCommand Ask(std::uint32_t kind, std::optional<bool> answer,
                                  std::optional<klhelper::ParticipantIdentifier> concerned)
    {
        klhelper::BCommand command(AskConfirmationWatcher::kTypeAskConfirmation, kOwn);
        command.AddParamUInt(1, kind);
        if (answer)
        {
            const std::uint8_t value = *answer ? 1 : 0;
            command.AddParam(2, &value, 1);
        }
        if (concerned)
        {
            command.AddParam(3, klhelper::SerializeParticipantIdentifier(*concerned));
        }
        return command;
    }
    void FromPartner(klhelper::BCommand command)
    {
        command.SetParticipantIdentifier(kPartner);
        session->setup->klCommandReceiver->ReceivedCommand(command);
    }
    void ToPartner(klhelper::BCommand command)
    {
        session->setup->klCommandSender->ReceivedCommand(command);
    }
    std::vector<klhelper::BCommand> Sent()
    {
        std::lock_guard<std::mutex> lock(partner->mutex);
        return partner->sent;
    }
    std::size_t AtInterface() { return environment.SentOfType(4, 22).size(); }
};

TEST(AskConfirmationWatcherTest, ANetworkOnlyDirectionChangeIsAnsweredHereByTheGuard)
{
    for (const bool hosting : {false, true})
    {
        SCOPED_TRACE(hosting ? "the OS session hosts a meeting" : "nothing else");
        WatchedSession world;
        if (hosting)
        {
            world.OtherSessionHosts();
        }
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        world.FromPartner(WatchedSession::Ask(10, std::nullopt, std::nullopt));
        EXPECT_EQ(world.AtInterface(), 0U);
        EXPECT_TRUE(log.Contains("DC: Received ChangeDirAskNetworkOnly"));
        const auto sent = world.Sent();
        ASSERT_EQ(sent.size(), 1U);
        EXPECT_EQ(sent[0].GetCommandType(), 22);
        EXPECT_EQ(sent[0].GetParamUInt(1).second, 10U);
        EXPECT_EQ(sent[0].GetParamBool(2), std::make_pair(1U, !hosting));
        EXPECT_EQ(sent[0].HasParam(4), hosting);
        // The answer goes to the one who asked.
        EXPECT_EQ(sent[0].GetParamUINT64(247).second,
                  static_cast<std::uint64_t>(kPartner.ToInt64()));
        EXPECT_EQ(world.guard->IncomingRemoteControlCount(kOS), hosting ? 0 : 1);
    }
}

TEST(AskConfirmationWatcherTest, APresenterHandOverIsRefusedWhileTheOSSessionIsRemoteControlled)
{
    struct Case
    {
        const char* name;
        bool remoteControlled;
        std::optional<klhelper::ParticipantIdentifier> concerned;
        bool refusedToPartner;
        klhelper::ParticipantIdentifier refusalTo;
        bool atInterface;
    };
    const Case cases[] = {
        {"not remote-controlled: the user is asked", false, kThird, false, {}, true},
        {"remote-controlled: refused to the concerned participant", true, kThird, true, kThird,
         false},
        {"remote-controlled, nobody named: refused to the sender", true, std::nullopt, true,
         kPartner, false},
        {"remote-controlled, concerning this side: the interface gets the question",
         true,
         kOwn,
         false,
         {},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WatchedSession world;
        if (c.remoteControlled)
        {
            world.OtherSessionIsRemoteControl();
        }
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        world.FromPartner(WatchedSession::Ask(7, std::nullopt, c.concerned));
        EXPECT_TRUE(log.Contains("DC: Received AllowPresenterHandOver"));
        EXPECT_EQ(world.AtInterface(), c.atInterface ? 1U : 0U);
        const auto sent = world.Sent();
        ASSERT_EQ(sent.size(), c.refusedToPartner ? 1U : 0U);
        if (c.refusedToPartner)
        {
            EXPECT_EQ(sent[0].GetParamUInt(1).second, 7U);
            EXPECT_EQ(sent[0].GetParamBool(2), std::make_pair(1U, false));
            EXPECT_EQ(sent[0].GetParamUInt(4).second, 1U);
            EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(sent[0].GetParam(3)),
                      c.concerned.value_or(klhelper::InvalidParticipantIdentifier));
            EXPECT_EQ(sent[0].GetParamUINT64(247).second,
                      static_cast<std::uint64_t>(c.refusalTo.ToInt64()));
        }
    }
}

TEST(AskConfirmationWatcherTest, AnOwnYesHostsTheMeetingOrLeavesAsNo)
{
    for (const bool remoteControlled : {false, true})
    {
        SCOPED_TRACE(remoteControlled ? "remote-controlled" : "free");
        WatchedSession world;
        if (remoteControlled)
        {
            world.OtherSessionIsRemoteControl();
        }
        kltest::LogFileCapture log(klhelper::LogLevelVerbose);
        world.ToPartner(WatchedSession::Ask(7, true, kOwn));
        const auto sent = world.Sent();
        ASSERT_EQ(sent.size(), 1U);
        EXPECT_EQ(sent[0].GetParamBool(2), std::make_pair(1U, !remoteControlled));
        EXPECT_EQ(sent[0].HasParam(4), remoteControlled);
        const auto& ticket = world.session->setup->localConnectionGuard->Ticket();
        EXPECT_EQ(ticket.kind, remoteControlled ? GuardTicket::None : GuardTicket::HostedMeeting);
        EXPECT_TRUE(log.Contains(remoteControlled ? "ObserveOutgoingAskConfirmation(): "
                                                    "!TrySetHostMeeting"
                                                  : "ObserveOutgoingAskConfirmation(): presenter "
                                                    "handover ok"));
        // A refusal concerning this side is shown at the interface too.
        const auto shown = world.environment.SentOfType(4, 22);
        ASSERT_EQ(shown.size(), remoteControlled ? 1U : 0U);
        if (remoteControlled)
        {
            EXPECT_EQ(shown[0].command.GetParamUInt(252).second, world.session->sessionID);
            EXPECT_EQ(shown[0].command.GetParamUInt(4).second, 1U);
        }
    }
}

TEST(AskConfirmationWatcherTest, APartnersYesTurnsTheHostedMeetingIntoAJoinedOne)
{
    WatchedSession world;
    ASSERT_TRUE(world.session->setup->localConnectionGuard->TrySetHostMeeting());
    world.FromPartner(WatchedSession::Ask(7, true, kPartner));
    EXPECT_EQ(world.session->setup->localConnectionGuard->Ticket().kind,
              GuardTicket::JoinedMeeting);
    // The OS session may host again; the answer itself reaches the interface.
    GuardTicket next;
    auto meeting = klhelper::MeetingIdentifier(L"m77");
    EXPECT_TRUE(world.guard->TrySetHostMeeting(kOS, next, meeting));
    world.guard->Release(kOS, next);
    EXPECT_EQ(world.AtInterface(), 1U);
}

TEST(AskConfirmationWatcherTest, OtherKindsAndTypesPassBothWaysUntouched)
{
    WatchedSession world;
    world.OtherSessionIsRemoteControl();
    klhelper::BCommand otherType(23, kOwn);
    otherType.AddParamUInt(1, 10);
    world.FromPartner(WatchedSession::Ask(3, std::nullopt, kThird));
    world.FromPartner(otherType);
    world.ToPartner(WatchedSession::Ask(3, true, kOwn));
    world.ToPartner(WatchedSession::Ask(7, false, kOwn));
    EXPECT_EQ(world.environment.SentOfType(4, 22).size(), 1U);
    EXPECT_EQ(world.environment.SentOfType(4, 23).size(), 1U);
    const auto sent = world.Sent();
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].GetParamUInt(1).second, 3U);
    EXPECT_FALSE(sent[0].HasParam(4));
    EXPECT_EQ(sent[1].GetParamBool(2), std::make_pair(1U, false));
    EXPECT_FALSE(sent[1].HasParam(4));
}

}  // namespace asktest
}  // namespace klnetwork
