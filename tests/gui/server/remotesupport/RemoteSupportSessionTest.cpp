#include <gtest/gtest.h>

#include "core/master/RSCmdType.h"
#include "core/master/RSCommandFields.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/server/remotesupport/CSessionIncomingRemoteSupport.h"
#include "participants/AccessControlCommandHelpers.h"
#include "session/EventType.h"
#include "tests/gui/server/remotesupport/RemoteSupportTestSupport.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/LogFileCapture.h"

namespace klremotesupport
{
namespace
{

using kltest::RemoteSupportSide;
using kltest::RSCommand;
namespace requestsession = klhelper::rscommand::requestsession;
namespace askconfirmation = klhelper::rscommand::askconfirmation;

std::shared_ptr<klhelper::BCommand> RequestSession(std::uint32_t version,
                                                   std::optional<std::uint64_t> flags)
{
    auto request = RSCommand(klhelper::RSCmdRequestSession);
    request->AddParamUInt(requestsession::kParamVersion, version);
    if (flags)
    {
        const std::uint64_t value = *flags;
        request->AddParam(requestsession::kParamFlags, &value, sizeof(value));
    }
    return request;
}

std::shared_ptr<klhelper::BCommand> Discover(std::vector<std::uint32_t> types)
{
    auto discover = RSCommand(klhelper::RSCmdDiscoverModules);
    kltest::PutValues(*discover, klhelper::rscommand::modules::kParamTypes, types);
    return discover;
}

class RemoteSupportSessionTest : public ::testing::Test, public RemoteSupportSide
{
protected:
    // Setup completed with a version-1 partner; what was sent is taken.
    void RunningWithVersion1()
    {
        Start();
        PartnerSubscribes(kMainStreamID, 14);
        Deliver(RequestSession(1, 0));
        Deliver(Discover({16}));
        auto complete = RSCommand(klhelper::RSCmdSetupCompleteResponse);
        kltest::ScriptedNetworkSide::AddIdentifier(*complete, 248, partner);
        Deliver(complete);
        ASSERT_EQ(session->GetState(), RSStateRunning);
        TakeRS();
    }
};

TEST_F(RemoteSupportSessionTest, TheSessionRequestIsAnsweredWithTheNegotiatedVersionAndFlags)
{
    struct Case
    {
        std::uint32_t version;
        std::uint64_t flags;
        std::uint32_t negotiatedVersion;
        std::uint64_t negotiatedFlags;
    };
    const Case cases[] = {
        {2, 0x35, 2, 0x17},  // the low five bits, plus the version-2 flag
        {3, 0, 2, 0x02},     // a newer partner speaks version 2
        {1, 0, 1, 0},        // version 1 gets flag 2 only when it asks
        {1, 0x02, 1, 0x02}, {2, 0xFFFFFFFF00000001ULL, 2, 0x03},  // the upper half never counts
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        RemoteSupportSide side;
        side.Start();
        side.PartnerSubscribes(kMainStreamID, 14);
        side.TakeRS();
        side.Deliver(RequestSession(c.version, c.flags));
        const auto sent = side.TakeRS();
        ASSERT_EQ(RemoteSupportSide::Types(sent),
                  std::vector<int>{klhelper::RSCmdRequestSessionResponse});
        const auto& answer = sent[0];
        EXPECT_EQ(answer.GetParamUInt(requestsession::kParamVersion).second, 2u);
        EXPECT_EQ(answer.GetParamUInt(requestsession::kParamNegotiatedVersion).second,
                  c.negotiatedVersion);
        EXPECT_EQ(answer.GetParamUINT64(requestsession::kParamFlags).second, c.negotiatedFlags);
        EXPECT_EQ(answer.GetParamUInt(klhelper::BCommand::kParamStreamType).second, kMainStreamID);
        // The edition code goes only to a partner that negotiated flag 16.
        EXPECT_EQ(answer.HasParam(requestsession::kParamEditionCode),
                  (c.negotiatedFlags & 16) != 0);
        if (answer.HasParam(requestsession::kParamEditionCode))
        {
            EXPECT_EQ(answer.GetParamUInt(requestsession::kParamEditionCode).second,
                      CSessionIncomingRemoteSupport::EditionCode());
        }
        EXPECT_EQ(side.session->GetNegotiatedFlags(), c.negotiatedFlags);
    }
}

TEST_F(RemoteSupportSessionTest, ARequestWithoutVersionOrFlagsIsNotAnswered)
{
    Start();
    PartnerSubscribes(kMainStreamID, 14);
    TakeRS();
    auto noVersion = RSCommand(klhelper::RSCmdRequestSession);
    const std::uint64_t flags = 2;
    noVersion->AddParam(requestsession::kParamFlags, &flags, sizeof(flags));
    Deliver(noVersion);
    Deliver(RequestSession(2, std::nullopt));
    EXPECT_TRUE(TakeRS().empty());
    EXPECT_EQ(session->GetState(), RSStateSetup);
}

TEST_F(RemoteSupportSessionTest, Version2SetsUpAfterDiscoveryAndTheAccessControlExchange)
{
    kltest::EventRecorder events(
        {klshared::EVENT_SESSION_MESSAGE, klshared::EVENT_STATEFUL_SESSION_STATE_CHANGED});
    Start();
    // Asked before the partner subscribed stream 14: the answer waits.
    Deliver(RequestSession(2, 0));
    EXPECT_TRUE(TakeRS().empty());
    PartnerSubscribes(kMainStreamID, 14);
    auto sent = TakeRS();
    ASSERT_EQ(RemoteSupportSide::Types(sent),
              std::vector<int>{klhelper::RSCmdRequestSessionResponse});
    EXPECT_FALSE(sent[0].HasParam(246));

    Deliver(Discover({16}));
    sent = TakeRS();
    ASSERT_EQ(
        RemoteSupportSide::Types(sent),
        (std::vector<int>{klhelper::RSCmdDiscoverModulesResponse, klhelper::RSCmdDeviceInfo}));
    EXPECT_EQ(kltest::GetValues<std::uint32_t>(sent[0], klhelper::rscommand::modules::kParamTypes),
              std::vector<std::uint32_t>{16});
    EXPECT_EQ(kltest::GetValues<std::uint64_t>(sent[0], klhelper::rscommand::modules::kParamFlags),
              std::vector<std::uint64_t>{1});

    auto access = RSCommand(klhelper::RSCmdSendAccessControls);
    klclientbase::RSCommandAccessControlHelper::ApplyAccessControlToRSCommand(
        klclientbase::RCAccessControl(0), *access);
    Deliver(access);
    EXPECT_EQ(RemoteSupportSide::Types(TakeRS()),
              (std::vector<int>{klhelper::RSCmdSendAccessControls, klhelper::RSCmdSetupComplete}));
    ASSERT_TRUE(session->GetModuleManager()->GetModule(RSModuleType::SendFile));

    auto complete = RSCommand(klhelper::RSCmdSetupCompleteResponse);
    kltest::ScriptedNetworkSide::AddIdentifier(*complete, 248, partner);
    Deliver(complete);
    EXPECT_EQ(session->GetState(), RSStateRunning);
    EXPECT_EQ(session->GetPartnerState(), RSStateRunning);
    EXPECT_EQ(events.Types(),
              (std::vector<klshared::eEventType>{klshared::EVENT_STATEFUL_SESSION_STATE_CHANGED,
                                                 klshared::EVENT_SESSION_MESSAGE}));

    // The partner subscribes and confirms the module: it is initialised,
    // then started, and announces its data transceiver (command 61).
    auto subscribe = RSCommand(klhelper::RSCmdSubscribeModules);
    kltest::PutValues<std::uint32_t>(*subscribe, klhelper::rscommand::modules::kParamTypes, {16});
    kltest::PutValues<std::uint64_t>(*subscribe, klhelper::rscommand::modules::kParamFlags, {3});
    Deliver(subscribe);
    sent = TakeRS();
    ASSERT_EQ(RemoteSupportSide::Types(sent),
              std::vector<int>{klhelper::RSCmdSubscribeModulesResponse});
    EXPECT_EQ(kltest::GetValues<std::uint64_t>(sent[0], klhelper::rscommand::modules::kParamFlags),
              std::vector<std::uint64_t>{1});
    EXPECT_EQ(kltest::GetValues<std::uint32_t>(
                  sent[0], klhelper::rscommand::modules::kParamSubscribedStates),
              std::vector<std::uint32_t>{RunStateInitialized});

    auto confirm = RSCommand(klhelper::RSCmdSubscribeModulesConfirmed);
    kltest::PutValues<std::uint32_t>(*confirm, klhelper::rscommand::modules::kParamTypes, {16});
    Deliver(confirm);
    bool announced = false;
    for (const auto& record : endpoint->TakeSent())
    {
        const auto& command = record.command;
        if (command.GetParamUChar(254).second == 12)
        {
            EXPECT_EQ(command.GetCommandType(), klhelper::RSCmdSubscribeModulesConfirmedResponse);
            EXPECT_EQ(kltest::GetValues<std::uint32_t>(
                          command, klhelper::rscommand::modules::kParamConfirmedStates),
                      std::vector<std::uint32_t>{RunStateStarted});
        }
        announced |= command.GetParamUChar(254).second == 4 && command.GetCommandType() == 61;
    }
    EXPECT_TRUE(announced);
}

TEST_F(RemoteSupportSessionTest, Version1GetsSetupCompleteRightAfterDiscovery)
{
    Start();
    PartnerSubscribes(kMainStreamID, 14);
    Deliver(RequestSession(1, 0));
    TakeRS();
    Deliver(Discover({0xFFFFFFFFu}));
    EXPECT_EQ(RemoteSupportSide::Types(TakeRS()),
              (std::vector<int>{klhelper::RSCmdDiscoverModulesResponse, klhelper::RSCmdDeviceInfo,
                                klhelper::RSCmdSetupComplete}));
    EXPECT_TRUE(session->GetModuleManager()->GetModule(RSModuleType::SendFile));
    // An access-control command of a version-1 partner is ignored.
    Deliver(RSCommand(klhelper::RSCmdSendAccessControls));
    EXPECT_TRUE(TakeRS().empty());
}

TEST_F(RemoteSupportSessionTest, TheModuleManagerAnswersWhatCannotBeDoneWithZeroEntries)
{
    Start();
    PartnerSubscribes(kMainStreamID, 14);
    Deliver(RequestSession(1, 0));
    TakeRS();
    // A module this side does not offer: one zero entry.
    Deliver(Discover({5}));
    auto sent = TakeRS();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(kltest::GetValues<std::uint32_t>(sent[0], klhelper::rscommand::modules::kParamTypes),
              std::vector<std::uint32_t>{0});
    Deliver(Discover({16}));
    TakeRS();
    ASSERT_TRUE(session->GetModuleManager()->GetModule(RSModuleType::SendFile));

    // Feature flags the module does not have: refused with zero entries.
    auto subscribe = RSCommand(klhelper::RSCmdSubscribeModules);
    kltest::PutValues<std::uint32_t>(*subscribe, klhelper::rscommand::modules::kParamTypes, {16});
    kltest::PutValues<std::uint64_t>(*subscribe, klhelper::rscommand::modules::kParamFlags, {2});
    Deliver(subscribe);
    sent = TakeRS();
    ASSERT_EQ(RemoteSupportSide::Types(sent),
              std::vector<int>{klhelper::RSCmdSubscribeModulesResponse});
    EXPECT_EQ(kltest::GetValues<std::uint32_t>(sent[0], klhelper::rscommand::modules::kParamTypes),
              std::vector<std::uint32_t>{0});
    // Lists of different lengths get no answer at all.
    auto uneven = RSCommand(klhelper::RSCmdSubscribeModules);
    kltest::PutValues<std::uint32_t>(*uneven, klhelper::rscommand::modules::kParamTypes, {16, 16});
    kltest::PutValues<std::uint64_t>(*uneven, klhelper::rscommand::modules::kParamFlags, {1});
    Deliver(uneven);
    EXPECT_TRUE(TakeRS().empty());

    // Subscribed, but confirmed while the session is still in setup:
    // nothing starts and the answer's lists are empty.
    kltest::PutValues<std::uint64_t>(*subscribe, klhelper::rscommand::modules::kParamFlags, {1});
    Deliver(subscribe);
    TakeRS();
    auto confirm = RSCommand(klhelper::RSCmdSubscribeModulesConfirmed);
    kltest::PutValues<std::uint32_t>(*confirm, klhelper::rscommand::modules::kParamTypes, {16});
    Deliver(confirm);
    sent = TakeRS();
    ASSERT_EQ(RemoteSupportSide::Types(sent),
              std::vector<int>{klhelper::RSCmdSubscribeModulesConfirmedResponse});
    EXPECT_FALSE(sent[0].HasParam(1));
    EXPECT_EQ(session->GetModuleManager()->GetModule(RSModuleType::SendFile)->GetRunState(),
              RunStateInitialized);
}

TEST_F(RemoteSupportSessionTest, TheSendFileModuleExistsOnlyWhenFilesMayBeSharedWithThisSide)
{
    for (const int share : {klclientbase::AccessAllowed, klclientbase::AccessAfterConfirmation,
                            klclientbase::AccessDenied})
    {
        SCOPED_TRACE(share);
        RemoteSupportSide side;
        klclientbase::RCAccessControl rules(klclientbase::RCAccessControl::kCustomProfile);
        rules.SetShareFilesWithMe(share);
        side.param->accessControl = rules;
        side.Start();
        side.PartnerSubscribes(kMainStreamID, 14);
        side.Deliver(RequestSession(1, 0));
        side.Deliver(Discover({16}));
        EXPECT_EQ(
            static_cast<bool>(side.session->GetModuleManager()->GetModule(RSModuleType::SendFile)),
            share == klclientbase::AccessAllowed);
        EXPECT_EQ(side.session->GetModuleManager()->GetFilteredModules().count(16),
                  share == klclientbase::AccessAllowed ? 0u : 1u);
    }
}

TEST_F(RemoteSupportSessionTest, ASetupLastingTenSecondsEndsTheSession)
{
    kltest::EventRecorder events({klshared::EVENT_SESSION_END});
    Start();
    PartnerSubscribes(kMainStreamID, 14);
    TakeRS();
    timers->Advance(std::chrono::milliseconds(9999));
    EXPECT_EQ(session->GetState(), RSStateSetup);
    timers->Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(session->GetState(), RSStateEnded);
    EXPECT_EQ(session->GetTeardownSource(), RSTeardownWatchdog);
    EXPECT_EQ(RemoteSupportSide::Types(TakeRS()), std::vector<int>{klhelper::RSCmdSessionEnd});
    EXPECT_EQ(setupTimeoutBoxes, 1);
    ASSERT_EQ(ipcNotices.size(), 1u);
    EXPECT_EQ(ipcNotices[0].first.GetCommandType(),
              klhelper::incomingservice::sessionclosed::kType);
    EXPECT_EQ(ipcNotices[0].first.GetParamUChar(klhelper::BCommand::kParamCommandClass).second, 2);
    EXPECT_EQ(ipcNotices[0].first.GetParamUInt(klhelper::ipclink::ParamSessionId).second, kSession);
    EXPECT_EQ(ipcNotices[0].second, 4095u);
    EXPECT_EQ(events.Types().size(), 1u);
    // The module manager of the session went with it.
    EXPECT_EQ(timers->Pending(), 0u);
}

TEST_F(RemoteSupportSessionTest, ATeardownWaitsForItsAnswerAndALateExpiryChangesNothing)
{
    RunningWithVersion1();
    session->SendSessionTeardown();
    EXPECT_EQ(session->GetState(), RSStateTeardown);
    EXPECT_EQ(RemoteSupportSide::Types(TakeRS()), std::vector<int>{klhelper::RSCmdSessionTeardown});

    Deliver(RSCommand(klhelper::RSCmdSessionTeardownResponse));
    EXPECT_EQ(session->GetState(), RSStateEnded);
    EXPECT_EQ(RemoteSupportSide::Types(TakeRS()), std::vector<int>{klhelper::RSCmdSessionEnd});
    EXPECT_EQ(ipcNotices.size(), 1u);

    // An expiry that was already under way when the answer came.
    session->TimerCallbackSessionTeardown();
    session->TimerCallbackSessionEnd();
    EXPECT_EQ(session->GetState(), RSStateEnded);
    EXPECT_TRUE(TakeRS().empty());
    EXPECT_EQ(ipcNotices.size(), 1u);
}

TEST_F(RemoteSupportSessionTest, AnUnansweredTeardownEndsAfterTenSeconds)
{
    RunningWithVersion1();
    session->SendSessionTeardown();
    TakeRS();
    timers->Advance(std::chrono::milliseconds(9999));
    EXPECT_EQ(session->GetState(), RSStateTeardown);
    timers->Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(session->GetState(), RSStateEnded);
    EXPECT_EQ(RemoteSupportSide::Types(TakeRS()), std::vector<int>{klhelper::RSCmdSessionEnd});
}

TEST_F(RemoteSupportSessionTest, APartnersTeardownIsAnsweredAndEndsAfterThreeSecondsWithoutItsEnd)
{
    RunningWithVersion1();
    Deliver(RSCommand(klhelper::RSCmdSessionTeardown));
    EXPECT_EQ(session->GetState(), RSStateEnding);
    const auto sent = TakeRS();
    ASSERT_EQ(RemoteSupportSide::Types(sent),
              std::vector<int>{klhelper::RSCmdSessionTeardownResponse});
    EXPECT_EQ(sent[0].GetParamUInt(klhelper::rscommand::teardown::kParamSource).second,
              RSTeardownPartner);
    timers->Advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(session->GetState(), RSStateEnding);
    timers->Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(session->GetState(), RSStateEnded);

    // With the partner's end in time the session ends at once.
    RemoteSupportSide other;
    other.Start();
    other.PartnerSubscribes(kMainStreamID, 14);
    other.Deliver(RSCommand(klhelper::RSCmdSessionTeardown));
    other.Deliver(RSCommand(klhelper::RSCmdSessionEnd));
    EXPECT_EQ(other.session->GetState(), RSStateEnded);
    EXPECT_EQ(other.timers->Pending(), 0u);
}

TEST_F(RemoteSupportSessionTest, CommandsBeforeTheirStreamIsSubscribedAreCachedAndSentOnce)
{
    Start();
    session->SendSessionTeardown();
    EXPECT_TRUE(TakeRS().empty());
    PartnerSubscribes(kMainStreamID, 14);
    const auto sent = TakeRS();
    ASSERT_EQ(RemoteSupportSide::Types(sent), std::vector<int>{klhelper::RSCmdSessionTeardown});
    EXPECT_EQ(sent[0].GetParamUInt(246).second, kMainStreamID);
    // A stream type the session never registered drops what is sent on it.
    kltest::LogFileCapture log(klhelper::LogLevelError);
    auto lost = RSCommand(klhelper::RSCmdNudge);
    session->SendCommandOnStream(*lost, 19);
    EXPECT_TRUE(log.Contains("stream type '19' not found"));
}

TEST_F(RemoteSupportSessionTest, AClosedSocketEndsTheSessionAndAnEmptyQueueDoesNot)
{
    Start();
    session->NewSocketData();
    EXPECT_EQ(session->GetState(), RSStateSetup);
    socket->Close(false);
    EXPECT_EQ(session->GetState(), RSStateEnded);
}

TEST_F(RemoteSupportSessionTest, AConfirmationFollowsTheLocalRuleForViewingTheDesktop)
{
    struct Case
    {
        int rule;
        std::uint32_t kind;
        bool granted;
    };
    const Case cases[] = {
        {klclientbase::AccessAllowed, 6, true},
        {klclientbase::AccessDenied, 6, false},
        {klclientbase::AccessAllowed, 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rule * 10 + static_cast<int>(c.kind));
        RemoteSupportSide side;
        klclientbase::RCAccessControl rules(klclientbase::RCAccessControl::kCustomProfile);
        rules.SetAllowPartnerViewDesktop(c.rule);
        side.param->accessControl = rules;
        side.Start();
        side.PartnerSubscribes(kMainStreamID, 14);
        side.TakeRS();
        auto ask = RSCommand(klhelper::RSCmdAskConfirmation);
        ask->AddParamUInt(askconfirmation::kParamKind, c.kind);
        side.Deliver(ask);
        const auto sent = side.TakeRS();
        ASSERT_EQ(RemoteSupportSide::Types(sent),
                  std::vector<int>{klhelper::RSCmdAskConfirmationResponse});
        EXPECT_EQ(sent[0].GetParamUInt(askconfirmation::kParamKind).second, c.kind);
        EXPECT_EQ(sent[0].GetParamUChar(askconfirmation::kParamGranted).second, c.granted ? 1 : 0);
        EXPECT_EQ(sent[0].HasParam(askconfirmation::kParamRefused), !c.granted);
    }
}

}  // namespace
}  // namespace klremotesupport
