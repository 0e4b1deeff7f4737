/*
 * Checks how the manager of incoming sessions creates, refreshes, finds, addresses and ends its
 * sessions. Tests feed it IPC commands, directly or through the fixture's Announce, then look at
 * the session's connect parameters, the events raised, the widgets and the commands that left
 * through the fixture's endpoint. Sent commands pile up until they are taken, so many tests empty
 * the endpoint just before the step they examine. Work handed to the main thread waits until the
 * test runs that queue. The second suite covers the endings, where it matters which party is told,
 * in which order, and who holds the last reference to the session object.
 */
#include "gui/server/SessionManagerServer.h"
#include "gui/server/remotesupport/CRemoteSupportSession.h"
#include "gui/server/remotesupport/RemoteSupportSessionManager.h"

#include <gtest/gtest.h>

#include "datatransfer/filetransfer/DataTransceiverClassicalFileTransfer.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow/IMainWindow.h"
#include "core/bytes/ValueSerialization.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/edition/ServerGUIInterface.h"
#include "gui/mainwindow/ads/CAdHandler.h"
#include "gui/server/CServerControl.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "ipc/desktop/DesktopAnnouncements.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/connect/CConnectParam.h"
#include "tests/gui/server/IncomingTestSupport.h"
#include "tests/gui/server/WidgetTestSupport.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/gui/RecentPartnersMainWindow.h"

namespace kltest
{
namespace
{

using klgui::CServerThreadInfo;
namespace sessioninformation = klhelper::incomingservice::sessioninformation;

// The main-window logic as far as the incoming side moves it.
class FakeMainWindow : public IMainWindow
{
public:
    void ShowWindow() override {}
    bool IsVisible() const override { return true; }
    void Shutdown() override {}
    void Minimize() override { ++minimized; }
    void Restore() override { ++restored; }
    // The calls are counted and not acted on, so a test can tell a minimise that is still queued
    // (0) from one that has run (1).
    int minimized = 0;
    int restored = 0;
};

// Adds nothing to the fixture and gives these tests a suite name of their own; the manager, the
// endpoint and the main-thread queue they use are inherited.
class SessionManagerServerTest : public IncomingFixture
{
};

// A partner opens a classic file transfer to the session: its server thread
// runs until the transfers are stopped.
void StartClassicServer(const std::shared_ptr<klgui::DataTransceiverManagerGUI>& transceiver)
{
    const klhelper::ParticipantIdentifier partner(0x0A000002, 3);
    transceiver->GetOrCreateParticipantOptions(partner);
    auto request = std::make_shared<klhelper::BCommand>(200, 4, nullptr);
    // The command has to name its sender: the same identifier for which the participant options
    // were created just above.
    request->SetParticipantIdentifier(partner);
    transceiver->ForwardLegacyFileTransferCommand(request, 2);
    // A failure here is recorded without leaving the calling test, which goes on to its own
    // checks.
    EXPECT_TRUE(transceiver->GetClassicalFileTransfer()->IsServerRunning());
}

// The first announcement of an ID creates the session; a later one with the same ID updates the
// existing object. The partner, its name and the ignore flag follow the newest announcement, while
// the mode stays as it was first set.
TEST_F(SessionManagerServerTest, OneSessionPerIdWhoseRepeatsRefreshPartnerIgnoreFlagAndName)
{
    SessionInformation first;
    first.sessionID = 7;
    first.partnerID = 111222333;
    first.name = L"Ann";
    const auto session = Announce(first);
    ASSERT_TRUE(session);
    // Taken once and read again after the repeat, so the later checks also prove that the
    // parameters are changed in place. Code that holds this pointer sees the new partner without
    // asking the session again.
    const auto param = session->GetConnectParam();
    EXPECT_EQ(param->sessionID, 7u);
    EXPECT_EQ(param->connectionStartType, 5u);
    EXPECT_EQ(param->connectionMode, 1u);
    EXPECT_EQ(param->partnerID, 111222333u);
    EXPECT_EQ(param->partnerName, L"Ann");
    EXPECT_FALSE(param->ignoreCommands);
    EXPECT_EQ(session->GetPseudoSocket()->GetSocketID(), 7u);

    const auto control = klgui::CServerControl::GetInstance();
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->IsShown());
    EXPECT_EQ(control->GetShowCount(), 1);

    // Each value differs from the first announcement, the mode included (5 against 1), so a field
    // that is wrongly kept or wrongly overwritten shows up.
    SessionInformation repeat;
    repeat.sessionID = 7;
    repeat.mode = 5;
    repeat.partnerID = 444555666;
    repeat.name = L"Bob";
    repeat.withIgnore = true;
    repeat.ignore = true;
    EXPECT_EQ(Announce(repeat), session);
    // One entry in the manager and one recorder: the repeat produced no second session, not even
    // one that was dropped again.
    EXPECT_EQ(manager->GetAllServerThreadInfos().size(), 1u);
    EXPECT_EQ(recorders.size(), 1u);
    EXPECT_EQ(param->partnerID, 444555666u);
    EXPECT_EQ(param->partnerName, L"Bob");
    EXPECT_TRUE(param->ignoreCommands);
    // The mode is the session's from its first announcement.
    EXPECT_EQ(param->connectionMode, 1u);
    // A repeat shows the panel once more, so the count goes from 1 to 2 although no session was
    // added.
    EXPECT_EQ(control->GetShowCount(), 2);

    // The panel learns the session's kind on the main thread.
    mainThread.RunAll();
    EXPECT_EQ(control->GetConnectionMode(), 1u);
}

TEST_F(SessionManagerServerTest, TheAnnouncementsParametersLandInTheConnectParameters)
{
    // The braces fill session ID, mode, partner ID, name and the two ignore fields in that order:
    // session 8, mode 1, partner 5. The remaining parameters are appended to the built command by
    // hand.
    auto command = SessionInformation{8, 1, 5, L"", false, false}.Build();
    command->AddParamUInt(sessioninformation::kPartnerCodeFirst, 2);
    command->AddParamUInt(sessioninformation::kPartnerCodeSecond, 10003);
    command->AddParamUInt(sessioninformation::kPartnerCodeThird, 4);
    AddByteParam(*command, sessioninformation::kLan, 1);
    // The kept values are all different, so two parameters stored in each other's field would fail
    // the checks below.
    command->AddParamUInt(sessioninformation::kKeptValue8, 81);
    command->AddParamUInt(sessioninformation::kKeptValue12, 121);
    command->AddParamUInt(sessioninformation::kKeptValue18, 181);
    command->AddParamUInt(sessioninformation::kInstantSupportFlags, 2);
    AddByteParam(*command, sessioninformation::kKeptFlag10, 1);
    AddByteParam(*command, sessioninformation::kParticipantSynchronisation, 1);
    command->AddParam(sessioninformation::kMeetingPassword, std::wstring(L"secret"));
    command->AddParamUInt(sessioninformation::kPartnerCapabilities, 0x20);
    command->AddParam(sessioninformation::kSupportSession, std::wstring(L"s12-345-678"));
    std::uint8_t participant[8];
    // The participant travels as eight little-endian bytes, here 09 00 00 00 05 00 00 00, and must
    // come back as the same 64-bit number.
    klhelper::WriteLE64(participant, 0x0000000500000009ull);
    command->AddParam(sessioninformation::kPartnerParticipant, participant, 8);
    ASSERT_TRUE(manager->HandleIpcCommand(command));

    const auto param = manager->FindServerThreadInfo(8)->GetConnectParam();
    EXPECT_EQ(param->partnerID, 5u);
    EXPECT_EQ(param->partnerCodes[0], 2u);
    EXPECT_EQ(param->partnerCodes[1], 10003u);
    EXPECT_EQ(param->partnerCodes[2], 4u);
    EXPECT_TRUE(param->HasPartnerCode());
    EXPECT_TRUE(param->lanConnection);
    EXPECT_EQ(param->incomingSession.value8, 81u);
    EXPECT_EQ(param->incomingSession.value12, 121u);
    EXPECT_EQ(param->incomingSession.value18, 181u);
    EXPECT_EQ(param->incomingSession.instantSupportFlags, 2u);
    EXPECT_TRUE(param->incomingSession.flag10);
    EXPECT_TRUE(param->participantSynchronisation);
    EXPECT_EQ(param->meetingPassword, L"secret");
    EXPECT_EQ(param->incomingSession.partnerCapabilities, 0x20u);
    // The letter and the dashes are dropped when the session's text is parsed: s12-345-678 becomes
    // 12345678.
    EXPECT_EQ(param->supportSession.GetNumber(), 12345678);
    EXPECT_EQ(param->incomingSession.partnerParticipant, 0x0000000500000009ll);
    EXPECT_TRUE(manager->HasSessionWithPartnerCode());
}

// The desktop process announces the session its login handed on: the
// interface's session learns the partner, the mode, whether it came over the
// LAN (the partner then has no ID and is named by its address) and the
// capability bits that the partner's login sent as its parameter 12 (0x20:
// it takes this computer's sound).
TEST_F(SessionManagerServerTest, TheDesktopProcesssAnnouncementCarriesThePartnersCapabilities)
{
    // The four rows cover every pairing of the sound bit with the LAN flag, so neither can be
    // derived from the other. 0x2A is 0x20 + 0x08 + 0x02 and contains the bit; 0x08 alone does
    // not.
    const struct
    {
        std::uint32_t sessionID;
        std::uint32_t partnerValue12;
        bool takesTheSound;
        bool lan;
    } cases[] = {{41, 0x2A, true, false},
                 {42, 0x20, true, true},
                 {43, 0x08, false, true},
                 {44, 0, false, false}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.sessionID);
        const auto login = klshared::CreateConnectParam(nullptr, false);
        login->partnerID = 123456789;
        login->partnerName = L"Ben";
        login->SetConnectionMode(1);
        login->partnerValue12 = entry.partnerValue12;
        login->lanConnection = entry.lan;
        // The command comes from the function the announcing side uses, not from the test's own
        // builder. Sender and receiver are therefore checked against each other, and a parameter
        // changed on one side alone breaks this test.
        ASSERT_TRUE(manager->HandleIpcCommand(std::make_shared<klhelper::BCommand>(
            klshared::MakeSessionInformation(entry.sessionID, login.get()))));
        const auto session = manager->FindServerThreadInfo(entry.sessionID);
        ASSERT_TRUE(session);
        const auto param = session->GetConnectParam();
        EXPECT_EQ(param->partnerID, 123456789u);
        EXPECT_EQ(param->partnerName, L"Ben");
        EXPECT_EQ(param->connectionMode, 1u);
        // The whole value is carried over, not just the sound bit: 0x2A arrives as 0x2A.
        EXPECT_EQ(param->incomingSession.partnerCapabilities, entry.partnerValue12);
        EXPECT_EQ((param->incomingSession.partnerCapabilities & 0x20) != 0, entry.takesTheSound);
        EXPECT_EQ(param->lanConnection, entry.lan);
    }
    // Without the login's parameters only the session is named.
    const klhelper::BCommand bare = klshared::MakeSessionInformation(45, nullptr);
    // The second half of the pair is the parameter's value, here the session ID.
    EXPECT_EQ(bare.GetParamUInt(klhelper::ipclink::ParamSessionId), std::make_pair(4u, 45u));
    for (const std::uint8_t number :
         {sessioninformation::kPartnerId, sessioninformation::kPartnerName,
          sessioninformation::kConnectionMode, sessioninformation::kLan,
          sessioninformation::kPartnerCapabilities})
    {
        // The number is cast because a stream prints an eight-bit integer as a character.
        EXPECT_FALSE(bare.HasParam(number)) << static_cast<int>(number);
    }
}

TEST_F(SessionManagerServerTest, AMissingSessionIdIsIgnored)
{
    auto command = std::make_shared<klhelper::BCommand>(sessioninformation::kType,
                                                        sessioninformation::kClass, nullptr);
    command->AddParamUInt(sessioninformation::kPartnerId, 99);
    // True means that the command was taken, not that a session came of it. Without a session ID
    // there is no key to file a session under, so the partner ID has no effect.
    EXPECT_TRUE(manager->HandleIpcCommand(command));
    EXPECT_FALSE(manager->HasSessions());
}

TEST_F(SessionManagerServerTest, OnlySessionInformationAndConferenceInformationAreTaken)
{
    // A command is picked by type and class together. Type 5 is the session information's type,
    // but in class 1 or 4 it is refused, and a null command is refused as well.
    EXPECT_FALSE(manager->HandleIpcCommand(std::make_shared<klhelper::BCommand>(9, 2, nullptr)));
    EXPECT_FALSE(manager->HandleIpcCommand(std::make_shared<klhelper::BCommand>(5, 1, nullptr)));
    EXPECT_FALSE(manager->HandleIpcCommand(std::make_shared<klhelper::BCommand>(5, 4, nullptr)));
    EXPECT_FALSE(manager->HandleIpcCommand(nullptr));
    klinterprocessbase::CommandMap commands;
    manager->GetCommands(commands);
    // The types the manager registers must match what it handles: types 5 and 21 of class 2, under
    // the priority for incoming sessions. A missing key makes at() throw, which fails the test.
    EXPECT_EQ(commands.at(2).at(klinterprocessbase::PriorityIncomingSessions),
              (klinterprocessbase::CommandTypeSet{5, 21}));
}

TEST_F(SessionManagerServerTest, ConferenceInformationWaitsForTheNextAnnouncementAndArrivesOnce)
{
    EventRecorder events({klshared::EVENT_PHONE_CONFERENCE_DATA_CHANGED});
    // This command has no parameter 252, which carries the session ID, so its text can be given to
    // nobody. It still counts as handled.
    auto unaddressed = std::make_shared<klhelper::BCommand>(21, 2, nullptr);
    unaddressed->AddParam(3, std::wstring(L"dropped"));
    EXPECT_TRUE(manager->HandleIpcCommand(unaddressed));

    auto information = std::make_shared<klhelper::BCommand>(21, 2, nullptr);
    information->AddParamUInt(252, 12);
    information->AddParam(3, std::wstring(L"555-0100"));
    EXPECT_TRUE(manager->HandleIpcCommand(information));
    // Session 12 does not exist yet. The number is kept for it, and no event is raised until a
    // session can take it.
    EXPECT_TRUE(events.Take().empty());

    const auto session = Announce(12);
    EXPECT_EQ(session->GetConferenceSessionNumber(), L"555-0100");
    EXPECT_EQ(events.Take().size(), 1u);

    // The first announcement used up the kept number, so a further one has nothing to deliver and
    // raises no event.
    Announce(12);
    EXPECT_TRUE(events.Take().empty());

    // Information for a running session waits for its next announcement.
    auto later = std::make_shared<klhelper::BCommand>(21, 2, nullptr);
    later->AddParamUInt(252, 12);
    later->AddParam(3, std::wstring(L"555-0199"));
    EXPECT_TRUE(manager->HandleIpcCommand(later));
    // Even with the session running, the old number stays in place until the announcement that
    // follows.
    EXPECT_EQ(session->GetConferenceSessionNumber(), L"555-0100");
    Announce(12);
    EXPECT_EQ(session->GetConferenceSessionNumber(), L"555-0199");
}

TEST_F(SessionManagerServerTest, AMeetingRaisesItsStartAndMinimisesTheMainWindow)
{
    // Installed before the announcement, because the meeting's start queues a call on the main
    // window.
    const auto mainWindow = std::make_shared<FakeMainWindow>();
    SetMainWindow(mainWindow);
    EventRecorder events({klshared::EVENT_SESSION_MEETING_STARTED});

    // Mode 9 is a meeting. It has no partner ID, hence the 0, and is known by the identifier added
    // next.
    auto command = SessionInformation{20, 9, 0, L"", false, false}.Build();
    command->AddParam(sessioninformation::kMeetingIdentifier, std::wstring(L"m123-456-789"));
    command->AddParam(sessioninformation::kMeetingPassword, std::wstring(L"pw"));
    std::uint8_t participant[8];
    // A valid participant is sent on purpose: for a meeting it must not be adopted, and the
    // session is expected to hold the invalid identifier further down.
    klhelper::WriteLE64(participant, 0x0000000700000001ull);
    command->AddParam(sessioninformation::kPartnerParticipant, participant, 8);
    ASSERT_TRUE(manager->HandleIpcCommand(command));

    const auto raised = events.Take();
    ASSERT_EQ(raised.size(), 1u);
    // The event carries the session ID under 1000, the meeting's number under 1021 (m123-456-789
    // becomes 123456789) and the password under 1022.
    EXPECT_EQ(raised[0].second->GetInt(1000), 20);
    EXPECT_EQ(raised[0].second->GetInt(1021), 123456789);
    EXPECT_EQ(raised[0].second->GetString(1022), L"pw");

    const auto session = manager->FindServerThreadInfo(20);
    EXPECT_EQ(session->GetConnectParam()->incomingSession.partnerParticipant,
              klhelper::InvalidParticipantIdentifier.ToInt64());
    EXPECT_EQ(manager->FindMeetingSession(), session);
    // Nobody controls this computer in a meeting until it is allowed.
    EXPECT_TRUE(session->IsRemoteControlRestricted());

    // Handling the command merely queues the minimise. The count is still 0 here and becomes 1
    // once the main thread's queue has run.
    EXPECT_EQ(mainWindow->minimized, 0);
    mainThread.RunAll();
    EXPECT_EQ(mainWindow->minimized, 1);
    // The window belongs to this test, so it is taken out again before the test ends.
    SetMainWindow(nullptr);
}

TEST_F(SessionManagerServerTest, LookupsFollowTheSessionIdOrder)
{
    EXPECT_FALSE(manager->HasSessions());
    // With no session the lookup gives null, so callers have to check the result before using it.
    EXPECT_FALSE(manager->GetFirstServerThreadInfo());
    // Announced as 30, 10, 20 so that the order of arrival differs from the order of the IDs; the
    // first session must be 10, not 30.
    Announce(30, 1, 300);
    Announce(10, 5, 100);
    Announce(20, 1, 200);
    EXPECT_TRUE(manager->HasSessions());
    EXPECT_EQ(manager->GetFirstServerThreadInfo()->GetSessionID(), 10u);
    std::vector<std::uint32_t> order;
    for (const auto& session : manager->GetAllServerThreadInfos())
    {
        order.push_back(session->GetSessionID());
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{10, 20, 30}));
    EXPECT_EQ(manager->FindServerThreadInfoByPartnerId(L"200")->GetSessionID(), 20u);
    // The partner ID is compared as a whole. "20" is the beginning of partner 200 and also the ID
    // of a session, and it must match neither.
    EXPECT_FALSE(manager->FindServerThreadInfoByPartnerId(L"20"));
    EXPECT_FALSE(manager->FindMeetingSession());
    // Both lookups give the same object, seen through its base type in the first.
    EXPECT_EQ(manager->FindServerClientBase(30), manager->FindServerThreadInfo(30));
    EXPECT_FALSE(manager->FindServerClientBase(31));
    EXPECT_FALSE(manager->HasSessionWithPartnerCode());
    EXPECT_FALSE(manager->IsFileTransferRunning());
}

TEST_F(SessionManagerServerTest, AddSessionTakesOnlyRemoteSupportConnections)
{
    LogFileCapture log;
    const auto param = klshared::CreateConnectParam(manager.get(), false);
    param->sessionID = 40;
    // Mode 1 is refused here although an announcement with that mode creates a session: this way
    // in is for remote-support connections, which have mode 10.
    param->connectionMode = 1;
    const auto socket = klshared::CPseudoSocket::GetOrCreate(40);
    // The result is 0 for a refusal and 1 for a session that was added. A refused call leaves no
    // entry behind, which is why ID 40 can be used again below.
    EXPECT_EQ(manager->AddSession(socket, param), 0);
    EXPECT_TRUE(log.Contains("Unknown Connection Mode"));
    EXPECT_FALSE(manager->FindServerThreadInfo(40));

    // The same parameter object and the same socket are used again, so the mode alone decides
    // between refusal and acceptance.
    param->connectionMode = 10;
    EXPECT_EQ(manager->AddSession(socket, param), 1);
    const auto session = manager->FindServerThreadInfo(40);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->GetPseudoSocket(), socket);
    EXPECT_TRUE(socket->IsEnabled());
    EXPECT_FALSE(log.Contains("no remote-support session in this build"));
    // The remote-support session beside it is registered, takes the
    // supporter's class-12 commands and leaves with the session.
    const auto registry = klremotesupport::RemoteSupportSessionManager::GetInstance();
    const auto remoteSupport = registry->FindSession(40);
    ASSERT_TRUE(remoteSupport);
    EXPECT_EQ(remoteSupport->GetPseudoSocket(), socket);
    EXPECT_EQ(remoteSupport->GetState(), klremotesupport::RSStateSetup);
    // Two registries know session 40, and removing it from the manager must clear the other one
    // too, or a later lookup would find a remote-support session whose main session is gone.
    manager->RemoveSession(40);
    EXPECT_FALSE(registry->FindSession(40));
}

TEST_F(SessionManagerServerTest, BroadcastsReachEverySessionThroughItsSocket)
{
    Announce(50);
    Announce(51);
    // The announcements send commands of their own; they are discarded so that only the broadcast
    // is counted.
    endpoint->TakeSent();
    klhelper::BCommand command(77, 2u);
    EXPECT_TRUE(manager->BroadcastCommand(command));
    const auto sent = TakeSentOf(77, 4);
    ASSERT_EQ(sent.size(), 2u);
    std::vector<std::uint32_t> sessions;
    for (const auto& each : sent)
    {
        EXPECT_EQ(each.mask, 1u);
        EXPECT_EQ(each.command.GetParamUInt(251).second, 136u);
        // One command object serves all sessions, yet each sent copy carries its own session ID in
        // parameter 252, in ascending order of the IDs.
        sessions.push_back(each.command.GetParamUInt(252).second);
    }
    EXPECT_EQ(sessions, (std::vector<std::uint32_t>{50, 51}));

    // Only active sessions whose partner takes such commands get these.
    EXPECT_TRUE(manager->SendCommandToAll(command));
    EXPECT_TRUE(TakeSentOf(77, 4).empty());

    manager->SetSocketParameterForAll(3, 9);
    // Setting a socket parameter is itself a command, type 13 of class 2, sent once for each of
    // the two sessions.
    EXPECT_EQ(TakeSentOf(13, 2).size(), 2u);
}

// A session gets the command if a requested channel is both active and allowed. With synchronised
// participants the active channels alone decide.
TEST_F(SessionManagerServerTest, AudioAndVideoCommandsReachTheSessionsWithMatchingChannels)
{
    const auto audio = Announce(56, 9, 560);
    const auto video = Announce(57, 9, 570);
    const auto synchronised = Announce(58, 9, 580);
    const auto open = [](const auto& session, std::uint32_t active, std::uint32_t allowed)
    {
        session->SetActiveAVChannels(active);
        session->SetAllowedAVChannels(allowed);
    };
    open(audio, 1, 1);
    // Channel 1 is active here but not allowed, so this session answers to mask 2 and is left out
    // for mask 1.
    open(video, 2 | 1, 2);
    synchronised->GetConnectParam()->participantSynchronisation = true;
    // Nothing is allowed, yet the session is expected for mask 1, because the synchronisation set
    // just before makes the allowed channels irrelevant.
    open(synchronised, 1, 0);
    endpoint->TakeSent();

    struct Case
    {
        std::uint32_t mask;
        // Zero addresses every partner; any other value limits the command to the session with
        // that partner ID.
        std::uint32_t partner;
        std::vector<std::uint32_t> sessions;
        std::uint32_t flags;
    };
    // Worked through for mask 1: session 56 has the channel active and allowed, 58 is synchronised
    // with it active, and 57 lacks the permission, which leaves 56 and 58. The flags are 192 for
    // mask 1 alone and 64 for the other masks, including mask 3, which contains 1.
    const Case cases[] = {{1, 0, {56, 58}, 192},
                          {2, 0, {57}, 64},
                          {3, 0, {56, 57, 58}, 64},
                          {1, 580, {58}, 192},
                          {4, 0, {}, 64}};
    for (const Case& each : cases)
    {
        SCOPED_TRACE(::testing::Message() << each.mask << " " << each.partner);
        manager->SendCommandToSessionsWithAVChannels(klhelper::BCommand(81, 2u), each.mask,
                                                     each.partner);
        std::vector<std::uint32_t> sessions;
        for (const auto& sent : TakeSentOf(81, 4))
        {
            sessions.push_back(sent.command.GetParamUInt(252).second);
            EXPECT_EQ(sent.command.GetParamUInt(251).second, each.flags);
        }
        EXPECT_EQ(sessions, each.sessions);
        EXPECT_EQ(manager->HasSessionWithAVChannels(each.mask), !each.sessions.empty());
        // This query has no partner argument, so it can be compared only with the rows that
        // address every partner.
        if (each.partner == 0)
        {
            EXPECT_EQ(manager->GetSessionsWithAVChannels(each.mask, true).size(),
                      each.sessions.size());
        }
    }
    // With false all three sessions come back, although none has channel 4; with true the last row
    // of the table got none.
    EXPECT_EQ(manager->GetSessionsWithAVChannels(4, false).size(), 3u);
}

TEST_F(SessionManagerServerTest, StoppingTheDataTransceiversTellsTheService)
{
    const auto session = Announce(55);
    StartClassicServer(session->GetDataTransceiverManager());
    EXPECT_TRUE(manager->IsFileTransferRunning());
    // Empties the endpoint after the start of the server, so that the single stop command expected
    // below can come from nothing else.
    endpoint->TakeSent();
    manager->StopFileTransfers(false);
    EXPECT_FALSE(manager->IsFileTransferRunning());
    const auto sent = TakeSentOf(klhelper::ipccontrol::stopfiletransfers::kType, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mask, 4u);
    EXPECT_EQ(sent[0].command.GetParamUInt(klhelper::ipccontrol::stopfiletransfers::kStop),
              std::make_pair(4u, 1u));
}

// Closing the sessions from the panel and quitting both end the running
// transfers before the sessions: the service hears of the stop first.
TEST_F(SessionManagerServerTest, ClosingAndQuittingStopTheFileTransfersBeforeTheSessionsEnd)
{
    struct Case
    {
        const char* name;
        // Ends all sessions in the way the case describes. The panel is looked up when the
        // function runs, not when the table is built, since no session has been announced at that
        // point.
        std::function<void()> end;
    };
    const std::vector<Case> cases = {
        {"close", [] { klgui::CServerControl::GetInstance()->CloseSessions(false); }},
        {"quit", [] { ServerGUIInterface().RemoveAllServerThreads(); }},
    };
    std::uint32_t sessionID = 56;
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        const auto session = Announce(sessionID);
        // Held apart from the session, because its server is checked after the ending has removed
        // the session from the manager.
        const auto transceiver = session->GetDataTransceiverManager();
        StartClassicServer(transceiver);
        endpoint->TakeSent();

        each.end();

        EXPECT_FALSE(transceiver->GetClassicalFileTransfer()->IsServerRunning());
        EXPECT_FALSE(manager->HasSessions());
        // Both positions start at -1, meaning not seen, and are then set to indexes in the order
        // of sending.
        int stopped = -1;
        int closed = -1;
        const auto sent = endpoint->TakeSent();
        for (std::size_t index = 0; index < sent.size(); ++index)
        {
            const auto& command = sent[index].command;
            // The first stop is the one that counts; later ones do not move the position.
            if (command.GetCommandType() == 59 && stopped < 0)
            {
                stopped = static_cast<int>(index);
            }
            // Type 4 of class 2 tells the service that a session is closed. The ID is compared
            // too, so another session's close is not taken for this one.
            if (command.GetCommandType() == 4 && command.GetParamUChar(254).second == 2 &&
                command.GetParamUInt(252).second == sessionID)
            {
                closed = static_cast<int>(index);
            }
        }
        // Needed besides the comparison below: if no stop was sent, stopped would stay -1 and any
        // close at all would satisfy that comparison. With the stop at 0 and the close at 2, both
        // checks hold.
        EXPECT_GE(stopped, 0);
        EXPECT_GT(closed, stopped);
        ++sessionID;
    }
}

TEST_F(SessionManagerServerTest, ASynchronisedParticipantManagerSendsTheBlockedWindowsAgain)
{
    // The window is blocked before the session exists, so the list has to be sent again once the
    // session's participants are known.
    server->BlockWindowForRemoteInput(3);
    Announce(60);
    endpoint->TakeSent();
    auto properties = std::make_shared<klshared::CEventProperties>();
    // Key 1000 is the session ID. Session 61 is not one of the manager's, so the event must be
    // ignored.
    properties->SetInt(1000, 61);
    klshared::CEventHub::GetInstance()->RaiseEvent(
        klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, properties);
    EXPECT_TRUE(TakeSentOf(klhelper::incomingservice::blockedwindows::kType, 1).empty());

    properties->SetInt(1000, 60);
    klshared::CEventHub::GetInstance()->RaiseEvent(
        klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, properties);
    EXPECT_EQ(TakeSentOf(klhelper::incomingservice::blockedwindows::kType, 1).size(), 1u);
}

// A widget of the type made on its own, outside the manager.
std::shared_ptr<RecordingWidget> LooseWidget(klgui::WidgetType type = klgui::kWidgetTypeChat)
{
    return RecordingWidget::Make(type, {}, false, false);
}

// Each kind of session has a bit: 1 for meetings, 2 for remote control, 4 for file transfer and 8
// for VPN. Mode 2 has none, so session 65 is reached only by the mask for all kinds.
TEST_F(SessionManagerServerTest, AWidgetIsAttachedToTheSessionsWhoseModeBitIsInTheMask)
{
    // Meeting, remote control, file transfer, VPN and a mode without a bit.
    Announce(61, 9);
    Announce(62, 1);
    Announce(63, 5);
    Announce(64, 6);
    Announce(65, 2);
    const struct
    {
        int mask;
        std::vector<std::uint32_t> attached;
    } cases[] = {
        {1, {61}},
        {2, {62}},
        {4, {63}},
        {8, {64}},
        {2 | 1, {61, 62}},
        {0, {}},
        {klgui::SessionManagerServer::kAllSessionKinds, {61, 62, 63, 64, 65}},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.mask);
        // A fresh widget for each case keeps the sessions and the recorded calls of one mask out
        // of the next.
        const auto widget = LooseWidget();
        manager->AttachWidget(widget, each.mask);
        EXPECT_EQ(SessionIDsOf(*widget), each.attached);
        EXPECT_EQ(widget->Count("OnSessionAdded"), static_cast<int>(each.attached.size()));
        // Again: the sessions it holds are not added twice.
        manager->AttachWidget(widget, each.mask);
        EXPECT_EQ(widget->Count("OnSessionAdded"), static_cast<int>(each.attached.size()));
    }
}

TEST_F(SessionManagerServerTest, AnAttachedWidgetLeavesTheReplacedSession)
{
    const auto old = Announce(66, 1);
    const auto widget = LooseWidget();
    manager->AttachWidget(widget, 2);
    Announce(67, 9);
    // The third argument is the session being replaced. Mask 1 brings in meeting 67, and session
    // 66 is taken out although the widget was attached to it earlier.
    manager->AttachWidget(widget, 1, old);
    EXPECT_EQ(SessionIDsOf(*widget), std::vector<std::uint32_t>{67});
    EXPECT_FALSE(widget->HasKLSessionID(66));
    // A null widget must be accepted; the test passes if the call returns.
    manager->AttachWidget(nullptr, klgui::SessionManagerServer::kAllSessionKinds);
}

TEST_F(SessionManagerServerTest, AReusedIncomingWidgetServesTheSessionsOfItsMask)
{
    ManagedWidgets widgets;
    const auto meeting = Announce(68, 9);
    Announce(69, 1);
    const auto control = klgui::CServerControl::GetOrCreateInstance();
    const auto widgetManager = klgui::CWidgetManager::GetInstance();
    // A meeting's widget: the meeting sessions only.
    const auto video = widgetManager->CreateWidget(klgui::kWidgetTypeVideo, control, meeting, false,
                                                   false, true, false, 1, false);
    ASSERT_TRUE(video);
    EXPECT_EQ(SessionIDsOf(*video), std::vector<std::uint32_t>{68});
    // Every incoming session; a second request reuses the widget.
    const auto chat = widgetManager->CreateWidget(klgui::kWidgetTypeChat, control, meeting, false,
                                                  false, true, false, -1, false);
    ASSERT_TRUE(chat);
    EXPECT_EQ(SessionIDsOf(*chat), (std::vector<std::uint32_t>{68, 69}));
    // Announced after the chat widget was made. The widget does not have to know it yet; the next
    // request for the same widget brings it in.
    Announce(70, 5);
    EXPECT_EQ(widgetManager->CreateWidget(klgui::kWidgetTypeChat, control, meeting, false, false,
                                          true, false, -1, false),
              chat);
    EXPECT_EQ(SessionIDsOf(*chat), (std::vector<std::uint32_t>{68, 69, 70}));
    // One video and one chat widget: the second chat request returned the existing one and added
    // no third.
    EXPECT_EQ(widgets.Count(), 2u);
}

TEST_F(SessionManagerServerTest, AVideoWidgetWithoutASessionServesTheFirstIncomingSession)
{
    ManagedWidgets widgets;
    const auto widgetManager = klgui::CWidgetManager::GetInstance();
    // No incoming session yet: the widget serves none.
    const auto alone =
        widgetManager->CreateWidgetByType(klgui::kWidgetTypeVideo, nullptr, nullptr, false);
    ASSERT_TRUE(alone);
    EXPECT_FALSE(alone->HasSessions());
    // The higher ID is announced first. Session 71 is expected all the same, which agrees with the
    // ID order of the manager's first session.
    Announce(72, 1);
    Announce(71, 9);
    const auto video =
        widgetManager->CreateWidgetByType(klgui::kWidgetTypeVideo, nullptr, nullptr, false);
    ASSERT_TRUE(video);
    EXPECT_EQ(SessionIDsOf(*video), std::vector<std::uint32_t>{71});
    // No control and no session were passed in, so the kind can come only from the session the
    // widget found for itself.
    EXPECT_EQ(video->GetSessionKind(), klgui::kSessionKindIncoming);
}

TEST_F(SessionManagerServerTest, ASynchronisedSessionJoinsTheOtherSessionsWidgets)
{
    ManagedWidgets widgets;
    const auto first = Announce(64);
    const auto second = Announce(65);
    const auto widget = widgets.Make(klgui::kWidgetTypeChat, first);
    const auto own = widgets.Make(klgui::kWidgetTypeChat, second);
    ASSERT_TRUE(widget && own);
    // Creating the widgets may already have recorded calls; clearing them makes the counts below
    // those of the event alone.
    own->Clear();
    widget->Clear();
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetInt(1000, 65);
    // The event is raised twice because the second one must find session 65 already in the widget
    // and leave it alone; a count of 2 would mean that it was added again.
    for (int round = 0; round < 2; ++round)
    {
        klshared::CEventHub::GetInstance()->RaiseEvent(
            klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, properties);
    }
    EXPECT_EQ(SessionIDsOf(*widget), (std::vector<std::uint32_t>{64, 65}));
    EXPECT_EQ(widget->Count("OnSessionAdded"), 1);
    // The joining goes one way: session 65 enters the widget of 64, but its own widget is not
    // given 64.
    EXPECT_EQ(own->Count("OnSessionAdded"), 0);
}

// --- How sessions end.

class IncomingSessionEndTest : public IncomingFixture
{
};

TEST_F(IncomingSessionEndTest, ASocketCloseEndsTheSessionWithoutTellingTheService)
{
    EventRecorder events({klshared::EVENT_SESSION_END});
    settings.Set(L"Is_Not_Running_Test_Connection", klhelper::PropertyValue(true));
    const kltest::RecentPartnersMainWindow::Installed mainWindow;
    auto session = Announce(70, 1, 700);
    const auto socket = session->GetPseudoSocket();
    const auto transceiver = session->GetDataTransceiverManager();
    StartClassicServer(transceiver);
    // Puts 999 in place before the close, so that the 0 expected afterwards stands out from a
    // leftover value.
    klgui::CAdHandler::GetInstance()->SetConnectionTrigger(999, 0, 0);
    std::weak_ptr<CServerThreadInfo> weak = session;
    // Fetched while the session is alive; it is read again after the session object has been
    // destroyed.
    const auto recorder = RecorderOf(0);
    endpoint->TakeSent();

    // False means an ordinary close, without a handover. The session is removed before the call
    // returns, so the checks can follow at once.
    socket->Close(false);

    EXPECT_FALSE(manager->FindServerThreadInfo(70));
    EXPECT_FALSE(transceiver->GetClassicalFileTransfer()->IsServerRunning());
    // The end set the in-app trigger values (the session ran no time).
    EXPECT_EQ(
        klgui::CAdHandler::GetInstance()->GetTriggerValue(klgui::CAdHandler::kSessionDuration), 0);
    const auto sent = endpoint->TakeSent();
    for (const auto& each : sent)
    {
        EXPECT_FALSE(each.command.GetCommandType() == 4 &&
                     each.command.GetParamUChar(254).second == 2)
            << "the service closed the session itself";
    }
    const auto ended = events.Take();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].second->GetInt(1000), 70);
    EXPECT_EQ(ended[0].second->GetInt(1013), 1);

    // The test's reference is the last one.
    EXPECT_FALSE(weak.expired());
    // Leaving the manager and the end of the object are two separate steps. While the test holds
    // its reference the object lives on and its end is not recorded; the count becomes 1 when that
    // reference is dropped.
    EXPECT_EQ(recorder->sessionEnds, 0);
    session.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(recorder->sessionEnds, 1);
    // The partner goes to the recently used ones.
    EXPECT_EQ(mainWindow.window->Take(),
              (std::vector<kltest::RecentPartnersMainWindow::Told>{{L"700", 1}}));
}

TEST_F(IncomingSessionEndTest, EndingAllSessionsTellsPartnersWhileOpenAndTheServiceForEach)
{
    Announce(80);
    Announce(81);
    const auto control = klgui::CServerControl::GetInstance();
    EXPECT_TRUE(control->IsShown());
    endpoint->TakeSent();

    manager->RemoveAllServerThreads(0);

    EXPECT_FALSE(manager->HasSessions());
    EXPECT_FALSE(control->IsShown());
    const auto sent = endpoint->TakeSent();
    std::vector<std::uint32_t> removals;
    std::vector<std::uint32_t> closed;
    for (const auto& each : sent)
    {
        const int commandClass = each.command.GetParamUChar(254).second;
        if (each.command.GetCommandType() == 5 && commandClass == 6)
        {
            // The partner's removal goes out with mask 1, the notice to the service with mask 5.
            EXPECT_EQ(each.mask, 1u);
            removals.push_back(each.command.GetParamUInt(252).second);
        }
        if (each.command.GetCommandType() == 4 && commandClass == 2)
        {
            EXPECT_EQ(each.mask, 5u);
            closed.push_back(each.command.GetParamUInt(252).second);
            // The remove-participant command went out before.
            EXPECT_EQ(removals.size(), closed.size());
        }
    }
    EXPECT_EQ(removals, (std::vector<std::uint32_t>{80, 81}));
    EXPECT_EQ(closed, (std::vector<std::uint32_t>{80, 81}));
    // The reason passed to the call stays readable after the sessions are gone.
    EXPECT_EQ(manager->GetLastRemovalReason(), 0);
}

TEST_F(IncomingSessionEndTest, AHandedOverSocketGetsNoRemovalButTheServiceIsTold)
{
    settings.Set(L"Is_Not_Running_Test_Connection", klhelper::PropertyValue(true));
    const kltest::RecentPartnersMainWindow::Installed mainWindow;
    auto session = Announce(85);
    // True marks the socket as handed over: this side lets go of the session, which continues
    // elsewhere.
    session->GetPseudoSocket()->Close(true);
    // The handed-over close ended the session without telling the service.
    EXPECT_FALSE(manager->FindServerThreadInfo(85));
    EXPECT_TRUE(TakeSentOf(4, 2).empty());
    // The history is not told either: the session goes on elsewhere.
    session.reset();
    EXPECT_TRUE(mainWindow.window->Take().empty());

    // Ending such a session by hand still tells the service, but sends the
    // partner nothing through the closed socket.
    const auto other = Announce(86);
    other->GetPseudoSocket()->Close(true);
    // The handed-over close has already taken the session out. It is put back so that the next
    // call finds a session whose socket is closed.
    manager->InsertSession(86, other);
    endpoint->TakeSent();
    manager->EndServerThread(86, false, 0);
    const auto sent = endpoint->TakeSent();
    int removals = 0;
    int closed = 0;
    for (const auto& each : sent)
    {
        const int commandClass = each.command.GetParamUChar(254).second;
        // The comparison adds 1 for a match and 0 otherwise.
        removals += each.command.GetCommandType() == 5 && commandClass == 6;
        closed += each.command.GetCommandType() == 4 && commandClass == 2;
    }
    EXPECT_EQ(removals, 0);
    EXPECT_EQ(closed, 1);
}

TEST_F(IncomingSessionEndTest, EndingAnUnknownSessionLogsAndStillTellsTheService)
{
    LogFileCapture log;
    // Session 90 was never announced. The call must cope with the missing entry and still send the
    // service exactly one close that names the ID.
    manager->EndServerThread(90, false, 0);
    EXPECT_TRUE(
        log.Contains("ServerThreadInfo not existent. Potential mismatch: number of "
                     "participants."));
    const auto sent = TakeSentOf(klhelper::incomingservice::sessionclosed::kType, 2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command.GetParamUInt(klhelper::ipclink::ParamSessionId).second, 90u);
}

TEST_F(IncomingSessionEndTest, AnEndedStatefulSessionIsOnlyTakenOut)
{
    Announce(95);
    Announce(96);
    endpoint->TakeSent();
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetInt(1000, 95);
    // Key 1028 carries the state. A change to 16 leaves the session where it is; 32 removes it.
    properties->SetInt(1028, 16);
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_STATEFUL_SESSION_STATE_CHANGED,
                                                   properties);
    EXPECT_TRUE(manager->FindServerThreadInfo(95));

    properties->SetInt(1028, 32);
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_STATEFUL_SESSION_STATE_CHANGED,
                                                   properties);
    EXPECT_FALSE(manager->FindServerThreadInfo(95));
    EXPECT_TRUE(manager->FindServerThreadInfo(96));
    // Covers both events: neither the ignored state nor the removal sends a command, to the
    // partner or to the service.
    EXPECT_TRUE(endpoint->TakeSent().empty());
}

TEST_F(IncomingSessionEndTest, ADirectionChangeTakesTheSessionOutQuietly)
{
    settings.Set(L"Is_Not_Running_Test_Connection", klhelper::PropertyValue(true));
    const kltest::RecentPartnersMainWindow::Installed mainWindow;
    LogFileCapture log;
    // An unknown ID is logged and otherwise without effect, so the call may arrive before the
    // session exists.
    manager->SessionTerminatedOnDirectionOrPresenterChange(97);
    EXPECT_TRUE(log.Contains("ServerThread for session ID 97 not found: 97"));

    auto session = Announce(97);
    endpoint->TakeSent();
    // Set before the session leaves the manager, because the object looks at this flag when it is
    // destroyed and then reports the completed change.
    session->SetStoppedOnDirectionChange(true);
    manager->SessionTerminatedOnDirectionOrPresenterChange(97);
    EXPECT_FALSE(manager->HasSessions());
    // Nothing is sent yet because the test's reference keeps the object alive. Whoever holds on to
    // the session delays the report to the service.
    EXPECT_TRUE(endpoint->TakeSent().empty());

    // The old object's end tells the service that the change is complete.
    session.reset();
    const auto sent = TakeSentOf(9, 2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mask, 1u);
    // The report names the session in parameter 252, so the service can match it to the change
    // although the session is already gone here.
    EXPECT_EQ(sent[0].command.GetParamUInt(252).second, 97u);
    EXPECT_EQ(sent[0].command.GetParamUInt(2).second, 3u);
    EXPECT_TRUE(log.Contains("DC: ServerThreadInfo stopped on direction change"));
    EXPECT_TRUE(mainWindow.window->Take().empty());
}

TEST_F(IncomingSessionEndTest, ShutdownDropsTheSessionsWithoutEndingThem)
{
    // The session returned by Announce is not kept, which leaves the manager to hold it; a weak
    // pointer shows when it is destroyed without prolonging its life.
    std::weak_ptr<CServerThreadInfo> weak = Announce(98);
    endpoint->TakeSent();
    manager->Shutdown();
    EXPECT_TRUE(weak.expired());
    // Peek gives null after the shutdown and does not bring a new manager into being.
    EXPECT_FALSE(klgui::SessionManagerServer::Peek());
    // The sessions are dropped without the close command that an ordinary ending sends to the
    // service.
    EXPECT_TRUE(TakeSentOf(4, 2).empty());
}

}  // namespace
}  // namespace kltest
