/*
 * Tests an incoming session from both ends: commands of the partner and of the service go in, and
 * answers, events, history, access rights and recordings come out. FromPartner feeds the partner's
 * commands, HandleIpcCommand those of the service, and a spy recorder notes each command that got
 * through the dispatch. The fixture announces session 200 and empties the endpoint, so a test sees
 * only traffic it caused itself. Access rules and factories are picked up when the session is made
 * and must be in place before that. Factories, the session state and the control panel are static,
 * so tests that change them put them back.
 */
#include "gui/server/CServerThreadInfo.h"

#include <gtest/gtest.h>

#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "datatransfer/filesharing/DataTransceiverFileBox.h"
#include "datatransfer/filetransfer/DataTransceiverClassicalFileTransfer.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "datatransfer/transceiver/options/DataTransceiverParticipantOptions.h"
#include "datatransfer/transceiver/options/DataTransceiverSessionOptions.h"
#include "tests/support/datatransfer/RecordingClipboard.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "gui/server/CServerControl.h"
#include "participants/AccessControlCommandHelpers.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/helpers/WindowsSessionStateManager.h"
#include "settings/records/RCAccessControl.h"
#include "tests/gui/server/IncomingTestSupport.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/datatransfer/FakeFileBoxInstance.h"
#include "tests/support/datatransfer/FileShareSession.h"

namespace kltest
{
namespace
{

using klclientbase::RCAccessControl;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
namespace confirmationrequest = klhelper::incomingservice::confirmationrequest;

const ParticipantIdentifier kPartner(5, 77);

std::shared_ptr<BCommand> FromParticipant(std::uint8_t type, const ParticipantIdentifier& sender)
{
    // Gives the command a sender, for handlers that keep options, history entries or events per
    // participant.
    auto command = PartnerCommand(type);
    command->SetParticipantIdentifier(sender);
    return command;
}

// A combined command (75) of the given elements.
std::shared_ptr<BCommand> Combined(const std::vector<BCommand>& elements)
{
    // Parameter 1 takes the elements in serialized form, each one behind a 4-byte length. The test
    // of malformed commands builds the same layout by hand.
    auto command = PartnerCommand(75);
    command->SetParamVector(
        1, elements, [](const BCommand& element) { return klhelper::SerializeBCommand(element); });
    return command;
}

// The wire form of `levels` combined commands nested in one another around
// `innermost`, built from the inside out in one pass: every level only adds
// its header (type, count, parameter 1 with its length, the element length).
std::shared_ptr<BCommand> DeeplyNested(const BCommand& innermost, std::size_t levels)
{
    const klhelper::ByteArrayTuple inner = klhelper::SerializeBCommand(innermost);
    constexpr std::size_t kHeader = 11;
    // All headers and the innermost command share one buffer of known size. Wrapping finished
    // commands one by one would copy the growing content at every level, which takes far too long
    // for 100000 of them.
    std::vector<std::uint8_t> bytes(levels * kHeader + inner.Length());
    std::copy(inner.Data(), inner.Data() + inner.Length(), bytes.begin() + levels * kHeader);
    // The test comes before the decrement, so the body runs from levels - 1 down to 0 and the
    // unsigned counter never has to go below zero.
    for (std::size_t level = levels; level-- > 0;)
    {
        const std::size_t offset = level * kHeader;
        // An element is everything behind its own header. With two levels around 5 bytes, level 1
        // starts at offset 11 and gets 27 - 11 - 11 = 5, and level 0 gets 27 - 0 - 11 = 16, which
        // is the inner header and the 5 bytes.
        const auto elementLength = static_cast<std::uint32_t>(bytes.size() - offset - kHeader);
        bytes[offset] = 75;
        bytes[offset + 1] = 1;
        bytes[offset + 2] = 1;
        // The parameter holds the element and the 4 bytes of its length field, so its length is
        // larger by 4. One byte each for type, count and parameter number and two lengths of 4
        // bytes make up the 11 of the header.
        klhelper::WriteLE32(&bytes[offset + 3], elementLength + 4);
        klhelper::WriteLE32(&bytes[offset + 7], elementLength);
    }
    auto command = std::make_shared<BCommand>();
    command->Deserialize(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return command;
}

class CServerThreadInfoTest : public IncomingFixture
{
protected:
    static std::shared_ptr<kltest::RecordingClipboard> ClipboardOf(
        const std::shared_ptr<kldatatransceiver::DataTransceiverManager>& transceiver)
    {
        // Works only for clipboards made by the recording maker that the fixture holds.
        return kltest::RecordingClipboardMaker::Of(transceiver->GetClipboard());
    }

    // Being a member, the maker is in place before a test body announces its first session, and it
    // lasts until the fixture is gone.
    const kltest::RecordingClipboardMaker clipboardMaker;
    std::shared_ptr<klgui::CServerThreadInfo> Session(std::uint32_t mode = 1)
    {
        // The session always gets ID 200 and partner number 424242, which the tests expect in
        // events and in the history. Calling this a second time needs the old session removed
        // first if a new one is wanted.
        auto session = Announce(200, mode, 424242);
        endpoint->TakeSent();
        return session;
    }
    // The recorder of the session announced first; a test with a second session would need another
    // index.
    std::shared_ptr<SpyRecorder> Recorder() { return RecorderOf(0); }
    // Commands that went to the partner (through the socket, mask 1).
    std::vector<BCommand> ToPartner(std::uint8_t type)
    {
        std::vector<BCommand> found;
        for (const auto& sent : TakeSentOf(type, 4))
        {
            EXPECT_EQ(sent.mask, 1u);
            // Each command to the partner must carry 136 in parameter 251. Checking it here covers
            // the tests that read answers through this helper.
            EXPECT_EQ(sent.command.GetParamUInt(251).second, 136u);
            found.push_back(sent.command);
        }
        return found;
    }
    // Saves the incoming access-control record of this computer.
    void SetLocalRules(int remoteControl, int fileTransfer)
    {
        // Sets only the two rules the tests vary. They have to be saved before the session is
        // announced, since it takes its rules when it is made.
        RCAccessControl rules(RCAccessControl::kCustomProfile);
        rules.SetRemoteControl(remoteControl).SetFileTransfer(fileTransfer);
        RCAccessControlSettings::Save(RCAccessControlSettings::Server, rules, &settings.Settings());
        // Clears whatever saving the rules may have sent, so it is not mistaken for traffic of the
        // session.
        endpoint->TakeSent();
    }
    using RCAccessControlSettings = klclientbase::RCAccessControlSettings;
};

TEST_F(CServerThreadInfoTest, TheKindBitFollowsTheConnectionMode)
{
    // Four modes have a bit of their own, while modes 10 and 0 have none and give 0. The bits do
    // not follow the order of the modes: 9 has the lowest.
    const std::vector<std::pair<std::uint32_t, int>> cases = {{1, 2}, {5, 4},  {6, 8},
                                                              {9, 1}, {10, 0}, {0, 0}};
    for (const auto& [mode, bit] : cases)
    {
        EXPECT_EQ(klgui::CServerThreadInfo::GetSessionKindBit(mode), bit) << mode;
    }
}

TEST_F(CServerThreadInfoTest, DisplayParametersAreTakenAllOrNone)
{
    const auto session = Session();
    struct Case
    {
        bool width, height, bits;
        std::uint32_t expectedWidth;
    };
    // All cases run on one session. The complete set comes first, so an incomplete one must reset
    // all three values to 0 instead of keeping 1920 from before, and the later complete set must
    // be taken again.
    const Case cases[] = {{true, true, true, 1920}, {true, true, false, 0},
                          {true, false, true, 0},   {false, true, true, 0},
                          {true, true, true, 1920}, {false, false, false, 0}};
    for (const Case& each : cases)
    {
        SCOPED_TRACE(::testing::Message() << each.width << each.height << each.bits);
        auto command = PartnerCommand(1);
        if (each.width)
        {
            command->AddParamUInt(0, 1920);
        }
        if (each.height)
        {
            command->AddParamUInt(1, 1080);
        }
        if (each.bits)
        {
            command->AddParamUInt(2, 32);
        }
        FromPartner(session, command);
        EXPECT_EQ(session->GetScreenWidth(), each.expectedWidth);
        EXPECT_EQ(session->GetScreenHeight(), each.expectedWidth ? 1080u : 0u);
        EXPECT_EQ(session->GetScreenBitsPerPixel(), each.expectedWidth ? 32u : 0u);
    }
}

TEST_F(CServerThreadInfoTest, ConnectionInformationMakesTheHistoryEntryAnswersAndRaisesItsEvent)
{
    const auto session = Session();
    // Gives the partner a code, which the history entry has to report at the end.
    session->GetConnectParam()->partnerCodes[0] = 3;
    EventRecorder events({klshared::EVENT_CLIENT_INFO_RECEIVED});
    auto& sessionState = klshared::WindowsSessionStateManager::Instance();

    for (const bool locked : {false, true})
    {
        SCOPED_TRACE(locked);
        // The state is set before the command because the answer is built from the state at that
        // moment: 7 means locked and 8 unlocked.
        sessionState.setLocalWindowsSessionInfo(locked ? 7 : 8);
        auto command = FromParticipant(7, kPartner);
        command->AddParamUInt(26, 31);
        FromPartner(session, command);

        const auto answers = ToPartner(55);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].GetParamUInt(245).second, 2u);
        // An unlocked computer leaves parameter 1 out entirely instead of sending some value for
        // unlocked.
        EXPECT_EQ(answers[0].HasParam(1), locked);
        if (locked)
        {
            EXPECT_EQ(answers[0].GetParamUInt(1).second, 7u);
        }
        EXPECT_EQ(answers[0].GetParamUInt(2), std::make_pair(4u, 1u));

        const auto raised = events.Take();
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].second->GetInt(1000), 200);
        // The sender is given as one 64-bit number, next to the session ID 200 in property 1000.
        EXPECT_EQ(raised[0].second->GetInt64(1001), kPartner.ToInt64());
    }
    // The state manager is shared by the process. The loop leaves it locked, so it is set back.
    sessionState.setLocalWindowsSessionInfo(8);

    const auto history = klgui::CConnectionHistoryManager::GetInstance()->GetEntries();
    // Both connections with the partner share its one entry.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].partnerID, 424242u);
    // The account number comes from parameter 26 of the partner's command, the partner number from
    // the announcement.
    EXPECT_EQ(history[0].accountID, 31u);
    EXPECT_TRUE(history[0].partnerCode);

    // The partner asking for the session flag: the socket reports it.
    auto flagged = FromParticipant(7, kPartner);
    AddByteParam(*flagged, 34, 1);
    FromPartner(session, flagged);
    EXPECT_TRUE(session->GetPseudoSocket()->GetSessionFlag());
    EXPECT_EQ(TakeSentOf(13, 2).size(), 1u);
}

TEST_F(CServerThreadInfoTest, ThePartnersAccessControlNeverWidensThisComputersRules)
{
    // Saved before the session is made, which the assertion on the remote control value confirms.
    SetLocalRules(2, 1);
    const auto session = Session();
    ASSERT_EQ(session->GetAccessControl().GetRemoteControl(), 2);
    const auto options =
        session->GetDataTransceiverManager()->GetOrCreateParticipantOptions(kPartner);
    // Access is granted by hand so that its withdrawal shows. Only a file transfer value of 0
    // leaves it granted, and both cases below end with 1 or 2.
    options->GetClassicalFileTransferOptions()->SetAccessGranted(true);

    struct Case
    {
        const char* what;
        RCAccessControl partner;
        int remoteControl;
        int fileTransfer;
    };
    RCAccessControl narrower(RCAccessControl::kCustomProfile);
    narrower.SetFileTransfer(2);
    // The stricter, larger value wins. A local file transfer of 1 stays 1 when the partner asks
    // for full access and becomes 2 when the partner allows less, while remote control stays at
    // the local 2 in both cases.
    const Case cases[] = {
        {"full access asked", RCAccessControl(RCAccessControl::kFullAccessProfile), 2, 1},
        {"narrower file transfer", narrower, 2, 2},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.what);
        auto command = FromParticipant(23, kPartner);
        klclientbase::KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(each.partner,
                                                                                  *command);
        FromPartner(session, command);
        const RCAccessControl effective = session->GetAccessControl();
        // Remote control is checked in both cases because a rule the partner does not narrow must
        // still not get wider.
        EXPECT_EQ(effective.GetRemoteControl(), each.remoteControl);
        EXPECT_EQ(effective.GetFileTransfer(), each.fileTransfer);
        EXPECT_EQ(session->GetAppliedAccessControl().GetFileTransfer(), each.fileTransfer);
        // The transceiver grants the partner's file transfer by the same rules.
        EXPECT_EQ(options->GetClassicalFileTransferOptions()->IsAccessGranted(),
                  each.fileTransfer == 0);
        EXPECT_TRUE(session->IsRemoteControlRestricted());
    }

    // A command without a record keeps the rules taken so far.
    FromPartner(session, FromParticipant(23, kPartner));
    EXPECT_EQ(session->GetAccessControl().GetFileTransfer(), 2);
}

// A partner's meeting session starts without control of this computer; a
// meeting this side set up (it changed direction to here) keeps it.
TEST_F(CServerThreadInfoTest, AMeetingStartsRestrictedUnlessThisSideSetItUp)
{
    EXPECT_TRUE(Session(9)->IsRemoteControlRestricted());

    struct Case
    {
        std::uint32_t mode;
        bool meetingFlag;
        bool restricted;
    };
    // Mode 1 starts with control. In mode 9 the flag decides: without it the session is
    // restricted, with it control is kept.
    const Case cases[] = {{1, false, false}, {9, false, true}, {9, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", meeting flag " << c.meetingFlag);
        auto param = klshared::CreateConnectParam(nullptr, false);
        // The IDs become 301 and 309, clear of the announced 200. These sessions are built
        // directly from a socket and not through an announcement.
        param->sessionID = 300 + c.mode;
        param->SetConnectionMode(c.mode);
        // The flag must be set before the session is created, since the restriction is already
        // checked right after that.
        param->meetingSession = c.meetingFlag;
        auto socket = klshared::CPseudoSocket::Create();
        socket->SetSocketID(param->sessionID);
        const auto session = klgui::CServerThreadInfo::CreateForSocket(param, socket);
        EXPECT_EQ(session->IsRemoteControlRestricted(), c.restricted);
    }
}

// In remote control, rules that plainly allow sharing files with a partner
// that can share them light the panel's file-share button.
TEST_F(CServerThreadInfoTest, SharingFilesLightsTheFileShareButtonInRemoteControl)
{
    RCAccessControl local(RCAccessControl::kCustomProfile);
    // This computer allows both directions, so the partner's rules, its ability and the mode alone
    // decide the cases.
    local.SetShareMyFiles(0).SetShareFilesWithMe(0);
    RCAccessControlSettings::Save(RCAccessControlSettings::Server, local, &settings.Settings());
    struct Case
    {
        const char* what;
        std::uint32_t mode;
        int shareMyFiles;
        int shareFilesWithMe;
        bool partnerCanShare;
        bool button;
    };
    // One direction with 0 is enough, even if the other is 2. The value 1 asks for confirmation
    // first and does not count, and neither does any rule when the partner cannot share or the
    // mode is not remote control.
    const Case cases[] = {
        {"my files", 1, 0, 2, true, true},
        {"files with me", 1, 2, 0, true, true},
        {"only after confirmation", 1, 1, 1, true, false},
        {"partner cannot share", 1, 0, 0, false, false},
        {"file transfer session", 5, 0, 0, true, false},
    };
    std::uint32_t sessionID = 400;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case gets a new panel, or a button lit by an earlier case could still be in the
        // bar.
        klgui::CServerControl::SetInstance(nullptr);
        const auto session = Announce(++sessionID, c.mode);
        auto info = FromParticipant(7, kPartner);
        // The partner's ability goes ahead of the rules, so both conditions are known by the time
        // the rules are taken.
        AddByteParam(*info, 47, c.partnerCanShare ? 1 : 0);
        FromPartner(session, info);
        RCAccessControl partner(RCAccessControl::kCustomProfile);
        partner.SetShareMyFiles(c.shareMyFiles).SetShareFilesWithMe(c.shareFilesWithMe);
        auto rules = FromParticipant(23, kPartner);
        klclientbase::KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(partner, *rules);
        FromPartner(session, rules);

        const auto bar = klgui::CServerControl::GetInstance()->GetButtonBar();
        // Entry 4 is the file-share button, and the bar is searched for it because other buttons
        // may be there too.
        EXPECT_EQ(std::find(bar.begin(), bar.end(), 4) != bar.end(), c.button);
    }
}

TEST_F(CServerThreadInfoTest, ConfirmationRequestsGoToTheServiceOnTheMainThread)
{
    settings.Set(L"UsernameOfSession", klhelper::PropertyValue(std::wstring(L"alice")));
    const auto session = Session();
    // The types 28, 29 and 30 become the kinds 1, 2 and 3 in the same order, which the loop below
    // checks by index.
    for (const std::uint8_t type : {28, 29, 30})
    {
        FromPartner(session, FromParticipant(type, kPartner));
    }
    // Handling a command only queues the request. Nothing may be sent until the main thread has
    // run its work.
    EXPECT_TRUE(TakeSentOf(confirmationrequest::kType, 1).empty());
    mainThread.RunAll();
    const auto sent = TakeSentOf(confirmationrequest::kType, 1);
    ASSERT_EQ(sent.size(), 3u);
    for (std::uint32_t kind = 1; kind <= 3; ++kind)
    {
        EXPECT_EQ(sent[kind - 1].mask, 4u);
        // The order of arrival must survive the queue: kind 1 stands at index 0 and kind 3 at
        // index 2.
        EXPECT_EQ(sent[kind - 1].command.GetParamUInt(confirmationrequest::kKind).second, kind);
        EXPECT_EQ(sent[kind - 1].command.GetParamString(confirmationrequest::kUserName).second,
                  L"alice");
    }
    EXPECT_EQ(Recorder()->RecordedTypes(), (std::vector<int>{28, 29, 30}));
}

TEST_F(CServerThreadInfoTest, CombinedCommandsPassTheirStreamTypeOnAndAreRecordedElementByElement)
{
    const auto session = Session();
    // The first element has a stream value of its own and the second has none, so both replacing
    // and adding the outer value are covered.
    BCommand first(2, 4, nullptr);
    first.AddParamUInt(246, 3);
    BCommand second(12, 4, nullptr);
    auto command = Combined({first, second});
    command->AddParamUInt(246, 7);
    FromPartner(session, command);

    const auto recorded = Recorder()->Recorded();
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].GetCommandType(), 2);
    // The outer 7 replaces the element's own 3.
    EXPECT_EQ(recorded[0].GetParamUInt(246).second, 7u);
    EXPECT_EQ(recorded[1].GetCommandType(), 12);
    EXPECT_EQ(recorded[1].GetParamUInt(246).second, 7u);
    // The combined command itself is recorded last, after the elements it brought.
    EXPECT_EQ(recorded[2].GetCommandType(), 75);

    // Without the outer value the elements keep their own.
    FromPartner(session, Combined({first}));
    // Index 3 is the fourth command since the session began, because reading the recorder does not
    // empty it.
    EXPECT_EQ(Recorder()->Recorded()[3].GetParamUInt(246).second, 3u);
}

TEST_F(CServerThreadInfoTest, AMalformedCombinedCommandHandlesNothingAndIsStillRecorded)
{
    LogFileCapture log;
    const auto session = Session();
    const klhelper::ByteArrayTuple element = klhelper::SerializeBCommand(BCommand(2, 4, nullptr));
    // The list is written by hand: a 4-byte length and a valid element, followed by the entry that
    // does not fit.
    std::vector<std::uint8_t> list(4);
    klhelper::WriteLE32(list.data(), static_cast<std::uint32_t>(element.Length()));
    list.insert(list.end(), element.Data(), element.Data() + element.Length());
    // The second element claims more bytes than follow.
    std::uint8_t tooLong[6] = {};
    // Only 2 of the 6 bytes are left after the length field, while the length claims 1000.
    klhelper::WriteLE32(tooLong, 1000);
    list.insert(list.end(), tooLong, tooLong + sizeof(tooLong));
    auto command = PartnerCommand(75);
    command->AddParam(1, list.data(), static_cast<std::int32_t>(list.size()));
    FromPartner(session, command);

    // The valid first element is missing too, so the whole list must be read before any element is
    // handled. The outer command is recorded all the same.
    EXPECT_EQ(Recorder()->RecordedTypes(), (std::vector<int>{75}));
    EXPECT_EQ(log.CountContaining("KLCmdCombinedCommands, exception when reading vector: "), 1u);

    // An element that is no command is skipped; the others are handled.
    std::vector<std::uint8_t> withGarbage(4);
    // Here the lengths are right and only the content is wrong: three bytes that do not make a
    // command.
    klhelper::WriteLE32(withGarbage.data(), 3);
    withGarbage.insert(withGarbage.end(), {9, 9, 9});
    withGarbage.resize(withGarbage.size() + 4);
    // The second length field starts at offset 7, behind the first one of 4 bytes and the 3 bytes
    // of garbage. The resize above made room for it.
    klhelper::WriteLE32(&withGarbage[7], static_cast<std::uint32_t>(element.Length()));
    withGarbage.insert(withGarbage.end(), element.Data(), element.Data() + element.Length());
    auto mixed = PartnerCommand(75);
    mixed->AddParam(1, withGarbage.data(), static_cast<std::int32_t>(withGarbage.size()));
    FromPartner(session, mixed);
    // The first 75 is left from the malformed command. The new one adds its valid element, 2, and
    // then itself.
    EXPECT_EQ(Recorder()->RecordedTypes(), (std::vector<int>{75, 2, 75}));
}

TEST_F(CServerThreadInfoTest, CombinedCommandsNestedOneHundredThousandDeepStopAtEightLevels)
{
    LogFileCapture log;
    const auto session = Session();
    // The headers alone come to about 1.1 million bytes. Unpacking such depth by recursion without
    // a limit would be likely to exhaust the stack.
    const auto command = DeeplyNested(BCommand(2, 4, nullptr), 100000);
    session->Received_KLCommand(command);

    // Eight levels unpacked below the outer command, each recorded, and
    // the ninth dropped with a log line.
    const auto types = Recorder()->RecordedTypes();
    // Nine entries are the outer command and eight levels below it. The innermost command of type
    // 2 is never reached and so is not recorded.
    EXPECT_EQ(types, std::vector<int>(9, 75));
    EXPECT_EQ(log.CountContaining("nested deeper than 8 levels, dropped"), 1u);
}

TEST_F(CServerThreadInfoTest, AnIncomingSessionMakesTheServedSidesManagerWhichTakesItsCommands)
{
    const auto session = Session();
    const auto transceiver = session->GetDataTransceiverManager();
    // The cast tells the served side's manager from other kinds, and the role value 2 below must
    // agree with it.
    ASSERT_TRUE(std::dynamic_pointer_cast<klgui::DataTransceiverManagerGUI_Server>(transceiver));
    ASSERT_TRUE(transceiver->GetSessionOptions());
    EXPECT_EQ(transceiver->GetSessionOptions()->GetRole(), 2u);

    // The served side's file box with an instance that records its commands.
    const auto link = std::make_shared<kltest::FakeFileBoxLink>();
    kldatatransceiver::DataTransceiverFileBox::SetInstanceFactory(
        link->Factory([](const auto&) { return klhelper::ParticipantIdentifier(); }));
    // The instance has to exist before the partner's commands arrive, since it is what records the
    // calls checked below.
    ASSERT_TRUE(transceiver->GetFileBox()->CreateInstance(
        kldatatransceiver::DataTransceiverFileBox::kInstanceKind, nullptr, nullptr, 0, {}));
    // The factory is static and only needed for the one instance, so it is removed straight away.
    kldatatransceiver::DataTransceiverFileBox::SetInstanceFactory(nullptr);
    const auto fileBox = link->Instances().at(0);

    // The partner's file box announces its DT id (61), then its files (62)
    // and chunks (63) follow; 63 for the clipboard carries no DT id.
    auto init = FromParticipant(61, kPartner);
    init->AddParamUInt(1, 7);
    AddByteParam(*init, 2, 1);
    FromPartner(session, init);
    // Init ties ID 7 to kind 1. The commands 62 and 63 name that ID and are passed to the file box
    // through it, so Init must come first.
    EXPECT_EQ(transceiver->GetDataTransceiverKind(7), 1u);
    auto infos = FromParticipant(62, kPartner);
    infos->AddParamUInt(1, 7);
    FromPartner(session, infos);
    auto chunks = FromParticipant(63, kPartner);
    chunks->AddParamUInt(1, 7);
    FromPartner(session, chunks);
    EXPECT_EQ(fileBox->calls, (std::vector<std::wstring>{L"ProcessInfos 62", L"ProcessChunks 63"}));
    auto clipboard = FromParticipant(63, kPartner);
    // With the value 3 in byte parameter 101 and no ID, command 63 goes to the clipboard and not
    // to the file box.
    AddByteParam(*clipboard, 101, 3);
    FromPartner(session, clipboard);
    FromPartner(session, FromParticipant(11, kPartner));
    EXPECT_EQ(ClipboardOf(transceiver)->GetCalls(),
              (std::vector<std::wstring>{L"ProcessCommand 63", L"ReceivedClipboard 11"}));

    // A session player's manager has no features.
    const auto player = Announce(201, 7, 424243);
    ASSERT_TRUE(player->GetDataTransceiverManager());
    // A session of mode 7 has a manager but no file transfer in it, so callers must test the
    // feature for null as well as the manager.
    EXPECT_FALSE(player->GetDataTransceiverManager()->GetClassicalFileTransfer());
}

TEST_F(CServerThreadInfoTest, FileSharingStartsOnceTheParticipantsAreKnownAndAgainOnThePartnersInit)
{
    const kltest::MainThreadHere mainThreadCall;
    const auto session = Session();
    const auto link = std::make_shared<kltest::FakeFileBoxLink>();
    // Installed before the participants are reported as known, because that event makes the
    // instance.
    kldatatransceiver::DataTransceiverFileBox::SetInstanceFactory(
        link->Factory([](const auto&) { return ParticipantIdentifier(); }));
    std::vector<std::uint32_t> attached;
    klgui::DataTransceiverManagerGUI::SetFileShareObserverProvider(
        [&attached](const std::shared_ptr<klgui::CServerClientBaseGUI>& sharing)
            -> std::shared_ptr<kldatatransceiver::FileSharing::IFileInfoUpdateObserver>
        {
            // Noting the session ID shows when the window is attached and for which session.
            attached.push_back(sharing->GetSessionID());
            return std::make_shared<kltest::RecordingFileShareObserver>();
        });
    // The event hub serves all sessions, so the event carries the session's ID and each receiver
    // has to compare it with its own.
    const auto synchronised = [](std::uint32_t sessionID)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(sessionID));
        klshared::CEventHub::GetInstance()->RaiseEvent(
            klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, properties);
    };

    // Another session's participants change nothing here.
    synchronised(session->GetSessionID() + 1);
    EXPECT_TRUE(link->Instances().empty());
    // This one's make the file box's instance; not the presenter, this side
    // waits for the partner's ID.
    synchronised(session->GetSessionID());
    ASSERT_EQ(link->Instances().size(), 1u);
    EXPECT_TRUE(attached.empty());

    // The partner's Init brings the ID: the window is attached and the
    // controller's instance sends its own Init.
    auto init = FromParticipant(61, kPartner);
    init->AddParamUInt(1, 9);
    AddByteParam(*init, 2, 1);
    FromPartner(session, init);
    // Exactly one entry is expected: the window is attached on the partner's Init and not a second
    // time.
    EXPECT_EQ(attached, std::vector<std::uint32_t>{session->GetSessionID()});
    const auto& calls = link->Instances().at(0)->calls;
    // Only the presence of the call is checked, not its place among the others.
    EXPECT_NE(std::find(calls.begin(), calls.end(), L"SendInit"), calls.end());
    // The ID 9 is the one the partner sent, so this side takes it over instead of choosing its
    // own.
    EXPECT_EQ(link->Instances().at(0)->GetDataTransceiverId(), 9u);

    // The provider refers to a local variable of this test and must be gone before that variable
    // is.
    klgui::DataTransceiverManagerGUI::SetFileShareObserverProvider(nullptr);
    kldatatransceiver::DataTransceiverFileBox::SetInstanceFactory(nullptr);
}

TEST_F(CServerThreadInfoTest, WithoutAFactoryAnIncomingSessionWarnsOnceAndRunsWithoutManager)
{
    // Removed before the session is made, because the session tries to make its manager then and
    // gives the one warning.
    klgui::IDataTransceiverManagerGUI::SetFactory(nullptr);
    LogFileCapture log(klhelper::LogLevelWarning);
    const auto session = Session();
    EXPECT_FALSE(session->GetDataTransceiverManagerPtr());
    EXPECT_EQ(log.CountContaining("no data transceiver can be made here"), 1u);
    // These are the types that otherwise go to the manager. Without one they must be passed over
    // and not follow a null pointer.
    for (const std::uint8_t type : {11, 61, 62, 63, 200})
    {
        FromPartner(session, FromParticipant(type, kPartner));
    }
    auto transfer = std::make_shared<BCommand>(29, 2, nullptr);
    AddByteParam(*transfer, 1, 0);
    // The service's command still counts as consumed, although there is no transfer it could allow
    // or refuse.
    EXPECT_TRUE(session->HandleIpcCommand(transfer));
    EXPECT_FALSE(session->IsFileTransferRunning());
    session->StopDataTransceiver(true);
    // The count is still 1 after all these commands and the stop, so the warning belongs to making
    // the session and not to each use.
    EXPECT_EQ(log.CountContaining("no data transceiver can be made here"), 1u);
}

TEST_F(CServerThreadInfoTest, TheIgnoreFlagDropsCommandsUnrecordedAndEveryOtherPathRecords)
{
    const auto session = Session();
    // Each path of the dispatch, including the logged ones.
    const std::vector<std::uint8_t> types = {1,  2,  6,  7,  11, 12, 15, 23,  35, 36, 47,
                                             48, 60, 61, 62, 63, 65, 68, 200, 41, 86};
    for (const std::uint8_t type : types)
    {
        // The commands carry no parameters beyond the helpers' own, so this also shows that each
        // handler copes with missing ones.
        FromPartner(session, FromParticipant(type, kPartner));
    }
    std::vector<int> expected(types.begin(), types.end());
    // Each type is recorded once and in order of arrival, whichever path handled it.
    EXPECT_EQ(Recorder()->RecordedTypes(), expected);
    // 11 reaches the clipboard, 200 the classic file transfer's served side,
    // which refuses a partner it has no options for (no connection
    // information came); 61 to 63 without their parameters are void.
    const auto transceiver = session->GetDataTransceiverManager();
    EXPECT_EQ(ClipboardOf(transceiver)->GetCalls(),
              std::vector<std::wstring>{L"ReceivedClipboard 11"});
    EXPECT_FALSE(transceiver->GetClassicalFileTransfer()->IsServerRunning());
    // The other commands may cause answers too, so the whole traffic is searched for the single
    // refusal of the file transfer.
    const auto sent = endpoint->TakeSent();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const kltest::FakeIpcEndpoint::Sent& each)
                            {
                                return each.command.GetCommandType() == 253 &&
                                       each.command.GetParamUInt(245).second == 2 &&
                                       each.command.GetParamUInt(7).second == 1;
                            }),
              1);

    // Announcing the known ID 200 again changes the existing session instead of making another, so
    // the pointer held above now has the flag set.
    SessionInformation ignore;
    ignore.sessionID = 200;
    ignore.withIgnore = true;
    ignore.ignore = true;
    Announce(ignore);
    // Traffic and history are emptied first, so anything found at the end would come from the
    // commands that should be dropped.
    endpoint->TakeSent();
    klgui::CConnectionHistoryManager::GetInstance()->Clear();
    for (const std::uint8_t type : {6, 7, 23, 28, 75})
    {
        FromPartner(session, FromParticipant(type, kPartner));
    }
    // The record still equals the old list: not even the fact that a command came is kept.
    EXPECT_EQ(Recorder()->RecordedTypes(), expected);
    // Type 28 would queue its request for the main thread, so the queue is run before the traffic
    // is found to be empty.
    mainThread.RunAll();
    EXPECT_TRUE(endpoint->TakeSent().empty());
    EXPECT_TRUE(klgui::CConnectionHistoryManager::GetInstance()->GetEntries().empty());
}

TEST_F(CServerThreadInfoTest, TheRecorderIsAskedForAKeyFrameOnEveryPass)
{
    const auto session = Session();
    const auto recorder = Recorder();
    EXPECT_EQ(recorder->Session(), session);
    // The recorder is asked to start by itself once, when the session begins.
    EXPECT_EQ(recorder->autoStarts, 1);
    recorder->due = true;
    FromPartner(session, PartnerCommand(2));
    // A pass before the command and one that finds the queue empty.
    EXPECT_EQ(recorder->dueQuestions, 2);
    // The recorder is asked whether it can make a key frame after it has said that one is due.
    // Both passes get a no, so none is made.
    EXPECT_EQ(recorder->canCreateQuestions, 2);
    EXPECT_EQ(recorder->keyFrames, 0);
    recorder->canCreate = true;
    FromPartner(session, PartnerCommand(2));
    // One more command brings two more passes, and this time each of them makes a key frame, since
    // the spy goes on saying that one is due.
    EXPECT_EQ(recorder->keyFrames, 2);
}

TEST_F(CServerThreadInfoTest, TheServicesSessionCommandsReachTheSession)
{
    const auto session = Session();
    auto command = [](std::uint8_t type) { return std::make_shared<BCommand>(type, 2, nullptr); };

    auto lock = command(14);
    // The value 7 means locked, as in the state of this computer, and is kept as lock state 1 for
    // the partner.
    lock->AddParamUInt(1, 7);
    EXPECT_TRUE(session->HandleIpcCommand(lock));
    EXPECT_EQ(session->GetPartnerLockState(), 1);

    // The sequence goes through both directions and ends restricted, so the command after it
    // starts from a known state.
    for (const bool allowed : {false, true, false})
    {
        auto change = command(15);
        AddByteParam(*change, 1, allowed ? 1 : 0);
        EXPECT_TRUE(session->HandleIpcCommand(change));
        EXPECT_EQ(session->IsRemoteControlRestricted(), !allowed);
    }
    // A command without its parameter is consumed but must not lift the restriction.
    EXPECT_TRUE(session->HandleIpcCommand(command(15)));
    EXPECT_TRUE(session->IsRemoteControlRestricted());

    const auto transceiver = session->GetDataTransceiverManager();
    const auto classic = transceiver->GetClassicalFileTransfer();
    // Without the parameter the transfer stays refused; only an explicit 1 grants it.
    EXPECT_TRUE(session->HandleIpcCommand(command(29)));
    EXPECT_FALSE(classic->IsAccessGranted());
    // The 0 after the 1 shows that a granted transfer can be taken back.
    for (const std::uint8_t confirmed : {1, 0})
    {
        auto transfer = command(29);
        AddByteParam(*transfer, 1, confirmed);
        EXPECT_TRUE(session->HandleIpcCommand(transfer));
        EXPECT_EQ(classic->IsAccessGranted(), confirmed == 1);
    }

    const auto recorder = Recorder();
    // No recording runs yet, so this first command must not lead to an image. After the queue has
    // run, the single image belongs to the second one.
    EXPECT_TRUE(session->HandleIpcCommand(command(25)));
    recorder->recording = true;
    EXPECT_TRUE(session->HandleIpcCommand(command(25)));
    mainThread.RunAll();
    EXPECT_EQ(recorder->images, 1);

    EXPECT_FALSE(session->HandleIpcCommand(command(99)));
    // Type 14 was accepted above with class 2; with class 1 it is not this session's command.
    EXPECT_FALSE(session->HandleIpcCommand(std::make_shared<BCommand>(14, 1, nullptr)));
}

TEST_F(CServerThreadInfoTest, RemoteControlRestrictionReachesEveryParticipantsTransceiverRights)
{
    const auto session = Session();
    // The change is passed on to the participants the session knows, so the partner has to be
    // listed and the list completed first.
    FromPartner(session, ScriptedNetworkSide::Participant(kPartner, 1, L"Ann"));
    FromPartner(session, ScriptedNetworkSide::SynchronizationComplete());
    ASSERT_TRUE(session->GetParticipantManager()->HasParticipant(kPartner));
    const auto transceiver = session->GetDataTransceiverManager();
    // As the partner's connection information leaves them.
    transceiver->GetOrCreateParticipantOptions(kPartner)
        ->GetClipboardOptions()
        ->SetParticipantIdentifier(kPartner);
    // Lifting the restriction makes the partner a recipient of the clipboard, and restricting
    // takes it out again.
    session->SetRemoteControlRestricted(false);
    EXPECT_TRUE(ClipboardOf(transceiver)->HasRecipient(kPartner));
    session->SetRemoteControlRestricted(true);
    EXPECT_FALSE(ClipboardOf(transceiver)->HasRecipient(kPartner));
}

// The clipboard decides its form (extended for two participants, text in a
// meeting) when a participant is added, and keeps it: the partner's
// information must not add the partner before the participants are known.
TEST_F(CServerThreadInfoTest, TheClipboardTakesThePartnerOnlyOnceTheParticipantsAreKnown)
{
    const auto session = Session();
    const auto transceiver = session->GetDataTransceiverManager();
    const auto information = [this, &session]
    {
        auto command = FromParticipant(7, kPartner);
        command->AddParamUInt(71, 2);
        FromPartner(session, command);
        endpoint->TakeSent();
    };

    // The first information comes before any participant is known. It already makes the options,
    // while the clipboard must not have the partner yet.
    information();
    ASSERT_TRUE(transceiver->GetParticipantOptions(kPartner));
    EXPECT_FALSE(ClipboardOf(transceiver)->HasRecipient(kPartner));

    // Knowing the partner alone is not enough, since more participants may follow; the list must
    // be reported as complete.
    FromPartner(session, ScriptedNetworkSide::Participant(kPartner, 1, L"Ann"));
    EXPECT_FALSE(ClipboardOf(transceiver)->HasRecipient(kPartner));
    // Another session's synchronisation changes nothing here.
    auto elsewhere = std::make_shared<klshared::CEventProperties>();
    elsewhere->SetInt(klshared::PROPERTY_SESSION_ID,
                      static_cast<std::int32_t>(session->GetSessionID() + 1));
    klshared::CEventHub::GetInstance()->RaiseEvent(
        klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, elsewhere);
    EXPECT_FALSE(ClipboardOf(transceiver)->HasRecipient(kPartner));

    // This completes the session's own list, and the partner waiting since its information came is
    // added now.
    FromPartner(session, ScriptedNetworkSide::SynchronizationComplete());
    EXPECT_TRUE(ClipboardOf(transceiver)->HasRecipient(kPartner));
    // Information that comes after the synchronisation adds the partner at
    // once (the clipboard keeps an instance it has).
    transceiver->SetFeatureEnabled(kPartner, 4, false, session->GetAccessControl());
    // The feature was just switched off, so the recipient found afterwards comes from this second
    // information, without another synchronisation.
    information();
    EXPECT_TRUE(ClipboardOf(transceiver)->HasRecipient(kPartner));
}

TEST_F(CServerThreadInfoTest, ARemoteControlChangeIsAppliedAtOnceUnlessItNeedsConfirmation)
{
    struct Case
    {
        int localRemoteControl;
        bool restrict;
        std::uint32_t sent;
        bool restrictedAfter;
    };
    // Restricting sends 2 and works at once under either rule. Allowing sends 0 and works at once
    // when the local rule is 0, but with rule 1 it sends 1 and the session stays restricted, as
    // the confirmation is still to come.
    const Case cases[] = {
        {0, false, 0, false}, {0, true, 2, true}, {1, true, 2, true}, {1, false, 1, true}};
    for (const Case& each : cases)
    {
        SCOPED_TRACE(::testing::Message() << each.localRemoteControl << each.restrict);
        // The rule has to be saved before the new session is announced, and the old session 200
        // has to be gone so that a new one is made.
        SetLocalRules(each.localRemoteControl, 0);
        manager->RemoveSession(200);
        auto session = Session();
        // The partner's rules arrived: the applied rules are the session's.
        auto rules = FromParticipant(23, kPartner);
        klclientbase::KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(
            RCAccessControl(RCAccessControl::kFullAccessProfile), *rules);
        FromPartner(session, rules);
        // Each case starts restricted, so the first one, which lifts the restriction at once,
        // shows a real change.
        session->SetRemoteControlRestricted(true);
        session->RequestRemoteControlChange(each.restrict, 200);
        namespace remotecontrolchange = klhelper::incomingservice::remotecontrolchange;
        const auto sent = TakeSentOf(remotecontrolchange::kType, 2);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].mask, 4u);
        EXPECT_EQ(sent[0].command.GetParamUInt(klhelper::ipclink::ParamSessionId).second, 200u);
        EXPECT_EQ(sent[0].command.GetParamUInt(remotecontrolchange::kRestriction).second,
                  each.sent);
        // The command goes to the service in all four cases; whether the change is applied here as
        // well is a separate matter.
        EXPECT_EQ(session->IsRemoteControlRestricted(), each.restrictedAfter);
        manager->RemoveSession(200);
        // Drops the session and the recorders kept by the fixture, so nothing of this round
        // reaches the next.
        session.reset();
        recorders.clear();
        endpoint->TakeSent();
    }
}

TEST_F(CServerThreadInfoTest, AConfirmationAskedOfAParticipantStopsTheRecordingFirst)
{
    const auto session = Session();
    // A recording has to run for the stop to be expected below.
    Recorder()->recording = true;
    const ParticipantIdentifier second(5, 78);
    EXPECT_TRUE(session->AskForConfirmation(kPartner, 7, second));
    EXPECT_EQ(Recorder()->stops, 1);
    const auto sent = ToPartner(22);
    // One question goes out, to the partner only; the helper has checked its mask on the way.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].GetParamUInt(245).second, 1u);
    EXPECT_EQ(sent[0].GetParamUInt(1).second, 7u);
    EXPECT_TRUE(sent[0].HasParam(5));
    EXPECT_EQ(sent[0].GetParam(3).Length(), 8u);
    // The setting remembers the first participant passed in, not the second, so the order of the
    // arguments matters.
    EXPECT_EQ(settings.Settings().GetInt64(L"ParticipantNominatedAsPresenter"), kPartner.ToInt64());
}

}  // namespace
}  // namespace kltest
