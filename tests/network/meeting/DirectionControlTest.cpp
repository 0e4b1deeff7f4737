// Direction control of a network session: the direction handshake between
// this side and the partner, the partner's session commands held during a
// switch and replayed in arrival order, and the presenter handover of a
// meeting. The session comes from the session registry with all its members,
// so the commands pass the real senders' and receivers' signals.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/identity/ProductEdition.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/session/SessionDirectionCommands.h"
#include "crypto/legacy/CAESEncryption.h"
#include "network/meeting/CPseudoRouter.h"
#include "network/meeting/DirectionControl.h"
#include "network/meeting/MeetingCommandReceiver.h"
#include "network/meeting/MeetingCommandSender.h"
#include "network/meeting/MeetingCommands.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/members/BCommandClassHandler.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/members/KLCommandReceiver.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "network/sessions/members/PseudoRoutableCmdHandler.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "participants/CParticipant.h"
#include "tests/network/meeting/StreamWorld.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/SessionEnvironmentDouble.h"
#include "transport/router/meeting/CParticipantRouter.h"

namespace klnetwork
{
namespace directioncontroltest
{
namespace direction = klhelper::sessiondirection;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

constexpr std::uint8_t kOrdinaryType = 120;
constexpr std::uint8_t kSequence = 10;

struct DirectionWorld
{
    DirectionWorld()
    {
        session = KLSessionInformationManager::GetInstance().CreateSession(0);
        session->osSession = 700;
        session->interfaceTarget = 2;
        session->partnerID = 4711;
        session->sessionMode = 10;
    }

    DirectionControl& Control() { return *session->setup->directionControl; }

    static BCommand Direction(std::uint32_t accept, std::uint8_t confirm = 0)
    {
        BCommand command(direction::request::kType, ParticipantIdentifier(0, 4711));
        command.AddParamUInt(direction::request::kParamAccept, accept);
        if (confirm != 0)
        {
            command.AddParam(direction::request::kParamConfirmed, &confirm, 1);
        }
        return command;
    }
    static BCommand Ordinary(std::uint32_t sequence)
    {
        BCommand command(kOrdinaryType, ParticipantIdentifier(0, 4711));
        command.AddParamUInt(kSequence, sequence);
        return command;
    }

    void FromPartner(BCommand command)
    {
        session->setup->klCommandReceiver->ReceivedCommand(command);
    }
    void ToPartner(BCommand command) { session->setup->klCommandSender->ReceivedCommand(command); }

    // The sequence numbers of the ordinary commands the local processes got.
    std::vector<std::uint32_t> Delivered() const
    {
        std::vector<std::uint32_t> numbers;
        for (const auto& sent : environment.SentOfType(4, kOrdinaryType))
        {
            numbers.push_back(sent.command.GetParamUInt(kSequence).second);
        }
        return numbers;
    }
    // The agreed direction changes sent to the local processes: their
    // parameter 7 (1 when the partner's answer completed the exchange).
    // The agreed changes sent to the local processes, each for a session
    // of the `mode`.
    std::vector<int> DirectionChanges(std::uint32_t mode = 10) const
    {
        std::vector<int> flags;
        using namespace direction::change;
        for (const auto& sent : environment.SentOfType(kClass, kType))
        {
            EXPECT_EQ(sent.command.GetParamUInt(klhelper::ipclink::ParamSessionId).second,
                      session->sessionID);
            EXPECT_EQ(sent.command.GetParamUInt(kParamPartner).second, 4711u);
            EXPECT_EQ(sent.command.GetParamUInt(kParamMode).second, mode);
            flags.push_back(sent.command.GetParamUChar(kParamAcceptedByPartner).second);
        }
        return flags;
    }

    kltest::SessionEnvironmentDouble environment;
    std::shared_ptr<KLSessionInformation> session;
};

// Each step: 'i' a command 9 from the partner, 'o' one to the partner; 'a'
// accepting by parameter 0, 'c' by parameter 102, 'r' refusing.
struct HandshakeCase
{
    const char* name;
    std::vector<std::string> steps;
    int state;
    std::vector<int> changes;
};

TEST(DirectionControlTest, HandshakeTable)
{
    const std::vector<HandshakeCase> cases = {
        {"partner asks", {"ia"}, DirectionControl::kRequestReceived, {}},
        {"partner asks, this side accepts", {"ia", "oa"}, DirectionControl::kSwitching, {0}},
        {"partner asks, this side refuses", {"ia", "or"}, DirectionControl::kIdle, {}},
        {"partner's refusal", {"ir"}, DirectionControl::kIdle, {}},
        {"this side asks", {"or"}, DirectionControl::kRequestSent, {}},
        {"this side asks, partner accepts", {"oa", "ia"}, DirectionControl::kSwitching, {1}},
        {"this side asks, partner confirms by 102",
         {"oa", "ic"},
         DirectionControl::kSwitching,
         {1}},
        {"this side asks, partner refuses", {"oa", "ir"}, DirectionControl::kIdle, {}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        DirectionWorld world;
        for (const auto& step : test.steps)
        {
            BCommand command = step[1] == 'a'   ? DirectionWorld::Direction(2)
                               : step[1] == 'c' ? DirectionWorld::Direction(0, 1)
                                                : DirectionWorld::Direction(0);
            if (step[0] == 'i')
            {
                world.FromPartner(command);
            }
            else
            {
                world.ToPartner(command);
            }
        }
        EXPECT_EQ(world.Control().GetDirectionState(), test.state);
        EXPECT_EQ(world.DirectionChanges(), test.changes);
    }
}

// Asking the partner for remote control of this OS session while it hosts a
// meeting: the request stays here, and the interface hears a refusal.
TEST(DirectionControlTest, RemoteControlRequestRefusedByTheConnectionGuard)
{
    DirectionWorld holder;
    ASSERT_TRUE(holder.session->setup->localConnectionGuard->TrySetHostMeeting());
    DirectionWorld world;
    BCommand request = DirectionWorld::Direction(1);
    const std::uint8_t remoteControl = 1;
    request.AddParam(direction::request::kParamRemoteControl, &remoteControl, 1);
    const std::uint8_t partner[8] = {0x67, 0x12, 0, 0, 5, 0, 0, 0};
    request.AddParam(BCommand::kParamParticipant, partner, sizeof(partner));
    EXPECT_TRUE(world.Control().FilterOutgoingSessionCommand(request));
    EXPECT_EQ(world.Control().GetDirectionState(), DirectionControl::kIdle);
    const auto refusals = world.environment.SentOfType(4, direction::request::kType);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].mask, 2u);
    EXPECT_EQ(refusals[0].command.GetParamUInt(direction::request::kParamAccept).second, 0u);
    EXPECT_EQ(refusals[0].command.GetParamUInt(direction::request::kParamRefusedLocally).second,
              1u);
    EXPECT_EQ(refusals[0].command.GetParamUInt(klhelper::ipclink::ParamSessionId).second,
              world.session->sessionID);
    EXPECT_EQ(refusals[0].command.GetParamUINT64(BCommand::kParamTargetParticipant).second,
              0x0000000500001267ULL);
}

TEST(DirectionControlTest, DesktopProcessThatCannotStartDropsTheChange)
{
    DirectionWorld world;
    world.environment.processTypes = 3;
    world.environment.desktopSession = -1;
    kltest::LogFileCapture log(klhelper::LogLevelCritical);
    world.ToPartner(DirectionWorld::Direction(2));
    world.FromPartner(DirectionWorld::Direction(2));
    EXPECT_EQ(world.Control().GetDirectionState(), DirectionControl::kIdle);
    EXPECT_TRUE(world.DirectionChanges().empty());
    EXPECT_TRUE(log.Contains("SendSessionDirChange(): could not start desktop process"));
}

TEST(DirectionControlTest, CommandsDuringASwitchAreHeldAndReplayedInOrder)
{
    DirectionWorld world;
    world.FromPartner(DirectionWorld::Ordinary(1));
    world.ToPartner(DirectionWorld::Direction(2));
    world.FromPartner(DirectionWorld::Direction(2));
    ASSERT_EQ(world.Control().GetDirectionState(), DirectionControl::kSwitching);
    for (std::uint32_t sequence = 2; sequence <= 4; ++sequence)
    {
        world.FromPartner(DirectionWorld::Ordinary(sequence));
    }
    EXPECT_EQ(world.Delivered(), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(world.Control().GetHeldCount(), 3u);

    // The local process has switched: its direction request ends the switch.
    BCommand done(direction::change::kType);
    done.AddParamUInt(direction::change::kParamKind, 1);
    world.session->setup->ipcHandler->ProcessSessionControlCommand(done, 2);
    EXPECT_EQ(world.Control().GetDirectionState(), DirectionControl::kIdle);
    EXPECT_EQ(world.session->interfaceTarget, 4u);
    EXPECT_EQ(world.Delivered(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(world.Control().GetHeldCount(), 0u);
}

// This side's connection-mode command (13) starts a switch; the interface's
// session mode (IPC command 3) ends it. The partner's one starts none.
TEST(DirectionControlTest, ConnectionModeHoldsUntilTheSessionModeArrives)
{
    DirectionWorld world;
    world.FromPartner(BCommand(13, ParticipantIdentifier(0, 4711)));
    EXPECT_EQ(world.Control().GetDirectionState(), DirectionControl::kIdle);
    world.ToPartner(BCommand(13, ParticipantIdentifier(0, 4711)));
    world.FromPartner(DirectionWorld::Ordinary(1));
    EXPECT_EQ(world.Control().GetDirectionState(), DirectionControl::kSwitching);
    EXPECT_TRUE(world.Delivered().empty());
    BCommand mode(direction::changemode::kType);
    mode.AddParamUInt(direction::changemode::kParamMode, 1);
    world.session->setup->ipcHandler->ProcessSessionControlCommand(mode, 2);
    EXPECT_EQ(world.session->sessionMode, 1);
    EXPECT_EQ(world.Control().GetDirectionState(), DirectionControl::kIdle);
    EXPECT_EQ(world.Delivered(), (std::vector<std::uint32_t>{1}));
}

TEST(DirectionControlTest, MeetingLoginHoldsAndReleasesThePartnersCommands)
{
    DirectionWorld world;
    world.session->directionControl->HoldPartnerCommands();
    world.FromPartner(DirectionWorld::Ordinary(1));
    world.FromPartner(DirectionWorld::Ordinary(2));
    EXPECT_TRUE(world.Delivered().empty());
    world.session->directionControl->ReleasePartnerCommands();
    EXPECT_EQ(world.Delivered(), (std::vector<std::uint32_t>{1, 2}));
    // Released when nothing is held: nothing happens.
    world.session->directionControl->ReleasePartnerCommands();
    EXPECT_EQ(world.Delivered(), (std::vector<std::uint32_t>{1, 2}));
}

// A replayed command 13 is answered by this side's own, which starts a new
// switch, so the commands after it reach the hold filter again while the
// replay is running.
TEST(DirectionControlTest, ReplayedSwitchCommandsDoNotDeadlock)
{
    DirectionWorld world;
    // The local side answers the partner's connection mode with its own,
    // which starts a switch while the replay runs.
    world.session->setup->klCommandReceiver->GetPostSignal().connect(
        [&world](BCommand& command)
        {
            if (command.GetCommandType() == 13)
            {
                world.ToPartner(BCommand(13, ParticipantIdentifier(0, 4711)));
            }
        });
    auto finished =
        std::async(std::launch::async,
                   [&world]
                   {
                       world.session->directionControl->HoldPartnerCommands();
                       world.FromPartner(DirectionWorld::Ordinary(1));
                       world.FromPartner(BCommand(13, ParticipantIdentifier(0, 4711)));
                       world.FromPartner(DirectionWorld::Ordinary(2));
                       world.FromPartner(DirectionWorld::Direction(0));
                       world.FromPartner(DirectionWorld::Ordinary(3));
                       world.session->directionControl->ReleasePartnerCommands();
                       EXPECT_EQ(world.Delivered(), (std::vector<std::uint32_t>{1}));
                       EXPECT_EQ(world.Control().GetDirectionState(), DirectionControl::kSwitching);
                       world.session->directionControl->ReleasePartnerCommands();
                   });
    if (finished.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    {
        std::fprintf(stderr, "DirectionControlTest: the replay deadlocked\n");
        std::abort();
    }
    finished.get();
    // The first release replayed 1, and the answer to 13 switched again, so 2, the refusal
    // and 3 were held anew, in order; the second release replayed them.
    EXPECT_EQ(world.Delivered(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(world.Control().GetDirectionState(), DirectionControl::kIdle);
    EXPECT_EQ(world.Control().GetHeldCount(), 0u);
}

BCommand Presenter(std::uint8_t confirm)
{
    BCommand command(meetingcommand::kPresenterHandover);
    const std::uint8_t meetingClass = meetingcommand::kClass;
    command.AddParam(BCommand::kParamCommandClass, &meetingClass, 1);
    command.AddParam(meetingcommand::presenterhandover::kParamConfirmed, &confirm, 1);
    // The meeting's error parameter: none.
    command.AddParamUInt(meetingcommand::kParamResult, 0);
    return command;
}

TEST(DirectionControlTest, PresenterHandover)
{
    {
        SCOPED_TRACE("this side hands over, the new presenter confirms");
        DirectionWorld world;
        BCommand request = Presenter(0);
        world.session->setup->meetingCommandSender->ReceivedCommand(request);
        EXPECT_EQ(world.Control().GetPresenterState(), DirectionControl::kPresenterRequested);
        EXPECT_EQ(world.Control().GetDirectionState(), DirectionControl::kRequestSent);
        kltest::LogFileCapture log(klhelper::LogLevelDebug);
        BCommand answer = Presenter(1);
        world.session->setup->meetingCommandReceiver->ReceivedCommand(answer);
        EXPECT_TRUE(log.Contains("FilterIncomingMeetingCommand(): New presenter confirmed"));
        EXPECT_EQ(world.Control().GetPresenterState(), DirectionControl::kPresenterIdle);
        EXPECT_EQ(world.Control().GetDirectionState(), DirectionControl::kSwitching);
        EXPECT_EQ(world.DirectionChanges(), (std::vector<int>{1}));
    }
    {
        SCOPED_TRACE("this side hands over, refused");
        DirectionWorld world;
        BCommand request = Presenter(0);
        world.session->setup->meetingCommandSender->ReceivedCommand(request);
        kltest::LogFileCapture log(klhelper::LogLevelDebug);
        BCommand answer = Presenter(0);
        world.session->setup->meetingCommandReceiver->ReceivedCommand(answer);
        EXPECT_TRUE(log.Contains("FilterIncomingMeetingCommand(): Presenter change refused"));
        EXPECT_EQ(world.Control().GetPresenterState(), DirectionControl::kPresenterIdle);
        EXPECT_EQ(world.Control().GetDirectionState(), DirectionControl::kIdle);
        EXPECT_TRUE(world.DirectionChanges().empty());
    }
    {
        SCOPED_TRACE("a second presenter change from the meeting is dropped");
        DirectionWorld world;
        BCommand first = Presenter(1);
        EXPECT_FALSE(world.Control().FilterIncomingMeetingCommand(first));
        EXPECT_EQ(world.Control().GetPresenterState(), DirectionControl::kPresenterChanging);
        EXPECT_EQ(world.Control().GetDirectionState(), DirectionControl::kRequestReceived);
        BCommand second = Presenter(1);
        EXPECT_TRUE(world.Control().FilterIncomingMeetingCommand(second));
        EXPECT_EQ(world.Control().GetDirectionState(), DirectionControl::kRequestReceived);
    }
}

// The edition decides whether the full-feature flag of a session mode is
// read; each case sets its own and the previous one comes back.
class EditionScope
{
public:
    explicit EditionScope(std::uint32_t module) : m_previous(klhelper::GetEdition())
    {
        klhelper::SetEdition(module);
    }
    ~EditionScope() { klhelper::SetEdition(m_previous); }

private:
    const std::uint32_t m_previous;
};

// A session-mode command (IPC command 3) as a local process sends it.
BCommand SessionMode(std::uint32_t mode, std::uint8_t fullFeature)
{
    BCommand command(direction::changemode::kType, direction::change::kClass, nullptr);
    command.AddParamUInt(direction::changemode::kParamMode, mode);
    command.AddParam(direction::changemode::kParamFullFeature, &fullFeature, 1);
    return command;
}

// Who handles the session after the session mode of the interface (2) or of
// the desktop process (4): the new target, where the command went on to
// (with the partner's ID), and what became of the session.
TEST(DirectionControlTest, SessionModeHandsTheSessionToItsProcess)
{
    struct Case
    {
        const char* name;
        std::uint32_t sender;
        std::uint32_t mode;
        std::uint8_t fullFeature;
        std::uint32_t edition;
        bool desktopStarts;
        std::uint32_t target;
        std::vector<std::uint32_t> forwardedTo;
        bool closed;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"interface, meeting", 2, 9, 0, 1, true, 4, {4}, false, nullptr},
        {"interface, meeting, no desktop process",
         2,
         9,
         0,
         1,
         false,
         2,
         {},
         true,
         "Process_SessionChangeMode(): could not start desktop process"},
        {"interface, remote support", 2, 10, 0, 1, true, 2, {}, false, nullptr},
        {"desktop, full feature",
         4,
         10,
         1,
         1,
         true,
         2,
         {2},
         false,
         "UpdateDesktopSessionFlag: no IPC server, the processes of session 720"},
        {"desktop, full feature in a meeting-join module",
         4,
         10,
         1,
         10,
         true,
         4,
         {},
         false,
         nullptr},
        {"desktop, no full feature", 4, 10, 0, 1, true, 4, {}, false, nullptr},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        EditionScope edition(test.edition);
        DirectionWorld world;
        world.session->osSession = 720;
        world.session->interfaceTarget = test.sender == 4 ? 4 : 2;
        if (!test.desktopStarts)
        {
            world.environment.processTypes = 3;
            world.environment.desktopSession = -1;
        }
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        world.session->directionControl->HoldPartnerCommands();
        world.FromPartner(DirectionWorld::Ordinary(1));
        BCommand mode = SessionMode(test.mode, test.fullFeature);
        world.session->setup->ipcHandler->ProcessSessionControlCommand(mode, test.sender);

        EXPECT_EQ(world.session->sessionMode, static_cast<std::int32_t>(test.mode));
        EXPECT_EQ(world.session->interfaceTarget, test.target);
        std::vector<std::uint32_t> forwardedTo;
        for (const auto& sent :
             world.environment.SentOfType(direction::change::kClass, direction::changemode::kType))
        {
            EXPECT_EQ(sent.command.GetParamUInt(direction::changemode::kParamPartner).second,
                      4711u);
            forwardedTo.push_back(sent.mask);
        }
        EXPECT_EQ(forwardedTo, test.forwardedTo);
        EXPECT_EQ(world.session->setup->sessionControl->IsClosing(), test.closed);
        if (test.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(test.logged));
        }
        // The held command is replayed unless the session closes first.
        EXPECT_EQ(world.Delivered().size(), test.closed ? 0u : 1u);
    }
}

// After a participant's session mode (parameter 14) the pseudo router runs
// or stops by the new target and the local participant registers again,
// under the display name of parameter 15; a meeting's own session does
// neither.
TEST(DirectionControlTest, SessionModeDecidesThePseudoRouterAndRegistersAgain)
{
    struct Case
    {
        const char* name;
        std::uint32_t sender;
        std::uint32_t mode;
        std::uint8_t participant;
        std::uint8_t fullFeature;
        std::optional<std::uint32_t> supportKind;
        bool meeting;
        bool routerRuns;
        bool registered;
    };
    const std::vector<Case> cases = {
        {"not a participant", 2, 1, 0, 0, std::nullopt, false, false, false},
        {"the desktop process serves the meeting", 2, 9, 1, 0, std::nullopt, false, true, true},
        {"the interface watches", 4, 1, 1, 1, std::nullopt, false, false, true},
        {"served remote support, interface", 4, 10, 1, 1, 5u, false, true, true},
        {"remote support, full feature", 4, 10, 1, 1, 3u, false, true, true},
        {"remote support, neither", 2, 10, 1, 0, 3u, false, false, true},
        {"a meeting's own session", 2, 9, 1, 0, std::nullopt, true, false, false},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        EditionScope edition(1);
        DirectionWorld world;
        world.session->osSession = 721;
        world.session->interfaceTarget = test.sender == 4 ? 4 : 2;
        world.session->participantIdentifier = ParticipantIdentifier(30, world.session->sessionID);
        world.session->sessionEncryption = std::make_shared<klhelper::CAESEncryption>();
        world.session->sessionEncryption->CreateNewKeys();
        auto sender = std::make_shared<kltest::MeetingCommandRecorder>(*world.session);
        world.session->setup->commandSender = sender;
        world.session->setup->partnerCanMeetingCommands = true;
        if (test.meeting)
        {
            world.session->sessionIdentifier = klhelper::MeetingIdentifier(L"m123456789");
        }
        BCommand mode = SessionMode(test.mode, test.fullFeature);
        mode.AddParam(direction::changemode::kParamMeetingParticipant, &test.participant, 1);
        mode.AddParam(direction::changemode::kParamDisplayName, std::wstring(L"Ada"));
        if (test.supportKind)
        {
            mode.AddParamUInt(direction::changemode::kParamSupportKind, *test.supportKind);
        }
        world.session->setup->ipcHandler->ProcessSessionControlCommand(mode, test.sender);

        // A router that was neither started nor stopped still holds the
        // meeting's commands back.
        const auto& router = world.session->setup->pseudoRoutableCmdHandler;
        const auto pseudoRouter = router->GetPseudoRouter();
        EXPECT_EQ(pseudoRouter && pseudoRouter->GetPseudoRoutingSession(), test.routerRuns);
        EXPECT_EQ(!pseudoRouter, test.registered && !test.routerRuns);
        EXPECT_EQ(world.session->setup->participantRegistered, test.registered);
        // With the router running the join goes to its meeting control,
        // otherwise to the partner.
        const auto joined = sender->OfType(4);
        ASSERT_EQ(joined.size(), test.registered && !test.routerRuns ? 1u : 0u);
        if (!joined.empty())
        {
            EXPECT_EQ(joined[0].GetParamString(klhelper::CParticipant::kRecordName).second, L"Ada");
        }
        if (test.routerRuns)
        {
            const auto participants =
                router->GetPseudoRouter()->GetPseudoRoutingSession()->GetParticipants();
            ASSERT_EQ(participants.size(), 1u);
            EXPECT_EQ(participants[0]->GetName(), L"Ada");
        }
    }
}

TEST(DirectionControlTest, BecomingThePresenter)
{
    {
        SCOPED_TRACE("the connection guard lets this OS session host");
        DirectionWorld world;
        world.session->osSession = 722;
        const ParticipantIdentifier own(30, world.session->sessionID);
        world.session->participantIdentifier = own;
        CPersistentParticipantManager& participants = *world.session->participantManager;
        participants.InitLocalParticipants(
            world.session->sessionID,
            klhelper::CParticipant(ParticipantIdentifier(4711, world.session->sessionID), 3,
                                   L"Partner", std::nullopt, true, 2, {}, 0, ""));
        participants.StartSynchronisations(2);
        participants.SetAllCapabilitiesMode(true);
        const std::uint32_t before = participants.GetParticipant(own).GetRoles();
        ASSERT_EQ(before & klhelper::RolePresenter, 0u);

        BCommand present(direction::change::kType, direction::change::kClass, nullptr);
        present.AddParamUInt(direction::change::kParamKind, direction::change::kKindPresent);
        world.session->setup->ipcHandler->ProcessSessionControlCommand(present, 2);

        EXPECT_FALSE(participants.IsAllCapabilitiesMode());
        // The desktop process that shows the screen hears that the session
        // is a meeting, though no session-mode command said so.
        EXPECT_EQ(world.DirectionChanges(9), (std::vector<int>{1}));
        EXPECT_EQ(world.Control().GetDirectionState(), DirectionControl::kSwitching);
        const auto announced = world.environment.SentOfType(meetingcommand::kClass,
                                                            meetingcommand::kPresenterHandover);
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_EQ(announced[0].mask, 2u);
        const BCommand& change = announced[0].command;
        EXPECT_EQ(change.GetParamUInt(meetingcommand::presenterhandover::kParamRoles).second,
                  before | klhelper::RolePresenter);
        EXPECT_EQ(change.GetParamUChar(meetingcommand::presenterhandover::kParamConfirmed).second,
                  1);
        EXPECT_EQ(change.GetParamUChar(BCommand::kParamRouting).second, 1);
        for (const std::uint8_t number :
             {meetingcommand::kParamSource, meetingcommand::kParamTarget,
              BCommand::kParamTargetParticipant})
        {
            EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(change.GetParam(number)), own);
        }
        EXPECT_TRUE(participants.GetParticipant(own).IsPresenter());
        world.session->setup->localConnectionGuard->Release();
    }
    {
        SCOPED_TRACE("the OS session is under incoming remote control");
        DirectionWorld holder;
        holder.session->osSession = 723;
        ASSERT_TRUE(holder.session->setup->localConnectionGuard->RegisterIncomingRemoteControl());
        DirectionWorld world;
        world.session->osSession = 723;
        const ParticipantIdentifier own(30, world.session->sessionID);
        world.session->participantIdentifier = own;
        BCommand present(direction::change::kType, direction::change::kClass, nullptr);
        present.AddParamUInt(direction::change::kParamKind, direction::change::kKindPresent);
        world.session->setup->ipcHandler->ProcessSessionControlCommand(present, 2);

        EXPECT_TRUE(world.DirectionChanges().empty());
        EXPECT_TRUE(
            world.environment.SentOfType(meetingcommand::kClass, meetingcommand::kPresenterHandover)
                .empty());
        const auto refusals = world.environment.SentOfType(4, direction::presenterrefused::kType);
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_EQ(refusals[0].mask, 2u);
        const BCommand& refusal = refusals[0].command;
        using namespace direction::presenterrefused;
        EXPECT_EQ(refusal.GetParamUInt(kParamReason).second, 7u);
        EXPECT_EQ(refusal.GetParamUChar(kParamGranted),
                  std::make_pair(std::uint32_t{1}, std::uint8_t{0}));
        EXPECT_EQ(refusal.GetParamUInt(kParamRefused).second, 1u);
        EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(
                      refusal.GetParam(BCommand::kParamTargetParticipant)),
                  own);
        EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(
                      refusal.GetParam(BCommand::kParamParticipant)),
                  own);
        holder.session->setup->localConnectionGuard->Release();
    }
}

// A direction change to the interface (this side now watches) hands the OS
// session's processes back their session.
TEST(DirectionControlTest, SwitchingToTheInterfaceReactivatesTheLocalProcesses)
{
    DirectionWorld world;
    world.session->osSession = 724;
    world.session->interfaceTarget = 4;
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    BCommand change(direction::change::kType, direction::change::kClass, nullptr);
    change.AddParamUInt(direction::change::kParamKind, 1);
    world.session->setup->ipcHandler->ProcessSessionControlCommand(change, 4);
    EXPECT_EQ(world.session->interfaceTarget, 2u);
    EXPECT_TRUE(
        log.Contains("UpdateDesktopSessionFlag: no IPC server, the processes of session 724"));
}

}  // namespace directioncontroltest
}  // namespace klnetwork
