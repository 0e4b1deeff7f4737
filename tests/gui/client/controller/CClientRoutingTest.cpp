/*
 * Feeds hand-made partner commands to a client controller and checks which inner commands reach
 * the remote screens, which answers go back to the partner, and how session state, socket and
 * message boxes change. The fixture's controller records screen commands instead of drawing them,
 * while tests that need a controller in its initial state make their own from the shared
 * connection parameters. Commands are delivered by direct calls, so their effects are checked
 * right after the call. Answers are read from a fake endpoint, and they get there only while the
 * session's socket is enabled, which matters in the direction-change tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientSessionHistory.h"
#include "gui/mainwindow/session/CFileTransferWindowClient.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/IDataTransceiverManagerGUI.h"
#include "session/participants/CParticipantManager.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeMessageBoxInterface.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using Sent = kltest::FakeIpcEndpoint::Sent;

constexpr std::uint32_t kRoutedSession = 7420;
const ParticipantIdentifier kRoutedPartner(200, kRoutedSession);

using kltest::AddSender;
using kltest::PartnerCommand;

// Wraps the commands as parameter 1 of a type 75 command. They are stored in serialised form, so
// changing one of them after the call does not change the wrapper.
std::shared_ptr<BCommand> Combined(const std::vector<BCommand>& inner)
{
    auto combined = PartnerCommand(75);
    combined->SetParamVector(1, inner, [](const BCommand& each) { return each.Serialize(); });
    return combined;
}

// A combined command nested `depth` levels around a screen update, written
// directly in the wire form (type, count, then number, u32 length, bytes per
// parameter), since building it command by command would copy it `depth`
// times.
std::vector<std::uint8_t> DeeplyCombined(std::size_t depth)
{
    const klhelper::ByteArrayTuple core = BCommand(2, 4, nullptr).Serialize();
    // sizes[n] is the byte count of everything from level n inwards, with the bare update at
    // sizes[depth]. It is filled from the inside out because each header states the length of what
    // it encloses. For depth 2 and an update of L bytes, sizes[1] is L + 11 and sizes[0], the
    // whole message, is L + 22.
    std::vector<std::uint32_t> sizes(depth + 1);
    sizes[depth] = core.Length();
    for (std::size_t level = depth; level-- > 0;)
    {
        // type, count, number, parameter length, element length, element.
        sizes[level] = 1 + 1 + 1 + 4 + 4 + sizes[level + 1];
    }
    std::vector<std::uint8_t> wire;
    wire.reserve(sizes[0]);
    const auto le32 = [&](std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
        {
            wire.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    for (std::size_t level = 0; level < depth; ++level)
    {
        wire.push_back(75);
        wire.push_back(1);
        wire.push_back(1);
        // The parameter holds one element with its own 4-byte length in front, hence 4 more than
        // the element length written next.
        le32(4 + sizes[level + 1]);
        le32(sizes[level + 1]);
    }
    wire.insert(wire.end(), core.Data(), core.Data() + core.Length());
    return wire;
}

// A controller whose remote screens are a list of what reached them.
class ScreenRecordingClient : public kltest::TestableClient
{
public:
    static std::shared_ptr<ScreenRecordingClient> Make(
        std::shared_ptr<klshared::CConnectParam> param)
    {
        std::shared_ptr<ScreenRecordingClient> client(new ScreenRecordingClient(std::move(param)));
        // The self reference can be set only once a shared_ptr owns the object, so tests create
        // the controller through Make.
        client->SetSelfReference(client);
        return client;
    }

    std::vector<BCommand> screens;

protected:
    using TestableClient::TestableClient;
    // Neither override calls the base class, so these tests need no remote desktop. The stream
    // number passed here is dropped; tests that care about it read parameter 246 of the recorded
    // copy.
    void RouteToRemoteDesktop(const std::shared_ptr<BCommand>& command, std::uint32_t) override
    {
        screens.push_back(*command);
    }
    void SendToAllRemoteDesktops(const std::shared_ptr<BCommand>& command) override
    {
        screens.push_back(*command);
    }
};

// The test plays the client thread.
class CClientRoutingTest : public kltest::ClientFixture
{
protected:
    CClientRoutingTest() : ClientFixture(kRoutedSession) { client->SetPseudoSocket(socket); }

    // Takes the commands out of the endpoint's record, so a call does not see again what an
    // earlier one returned. Loops depend on this when they expect the same count in each round.
    std::vector<BCommand> SentOfType(std::uint8_t type) { return TakeSentOf(type, 4); }

    std::shared_ptr<ScreenRecordingClient> client = ScreenRecordingClient::Make(param);
    // Must stay below client, since members are initialised in the order of their declaration. The
    // reference is bound to this one controller, so a test must not replace client.
    std::vector<BCommand>& screens = client->screens;
};

TEST_F(CClientRoutingTest, CombinedCommandsPassTheirStreamAndSenderOnAndNest)
{
    BCommand own(2, 4, nullptr);
    own.AddParamUInt(246, 5);
    BCommand bare(25, 4, nullptr);
    BCommand nestedScreen(36, 4, nullptr);
    auto nested = Combined({nestedScreen});

    // The outer stream 9 has to replace the 5 in own, be added to bare, and pass through the inner
    // combined command to nestedScreen. The sender travels the same way, as parameter 248.
    auto outer = Combined({own, bare, *nested});
    outer->AddParamUInt(246, 9);
    AddSender(*outer, kRoutedPartner);
    client->Received_KLCommand(outer);
    ASSERT_EQ(screens.size(), 3u);
    for (const BCommand& screen : screens)
    {
        EXPECT_EQ(screen.GetParamUInt(246).second, 9u);
        EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(screen.GetParam(248)), kRoutedPartner);
    }
    EXPECT_EQ(screens[2].GetCommandType(), 36);

    // An outer stream of 0 leaves the inner ones.
    screens.clear();
    // The test adds no stream to this outer command. own still carries its 5, because the 9 of the
    // first pass went to parsed copies.
    client->Received_KLCommand(Combined({own, bare}));
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].GetParamUInt(246).second, 5u);
    EXPECT_FALSE(screens[1].HasParam(246));
}

TEST_F(CClientRoutingTest, CombinedCommandsUnpackAtMostEightLevels)
{
    struct Case
    {
        std::size_t depth;
        bool routed;
    };
    // 8 and 9 sit on either side of the limit. Depth 100000 sends about 1.1 MB through the same
    // path, where recursion for each level would be felt.
    const Case cases[] = {{1, true}, {8, true}, {9, false}, {100000, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        screens.clear();
        const std::vector<std::uint8_t> wire = DeeplyCombined(c.depth);
        auto command = std::make_shared<BCommand>();
        ASSERT_EQ(command->Parse(wire.data(), static_cast<std::int32_t>(wire.size())),
                  static_cast<std::int32_t>(wire.size()));
        client->Received_KLCommand(command);
        EXPECT_EQ(screens.size(), c.routed ? 1u : 0u);
        EXPECT_EQ(log.Contains("nested deeper than 8 levels"), !c.routed);
    }

    // A list that cannot be read routes nothing.
    kltest::LogFileCapture log(klhelper::LogLevelError);
    screens.clear();
    auto broken = PartnerCommand(75);
    // The element length says 9, but a single byte follows, so the list breaks off inside its
    // first element.
    const std::uint8_t cut[] = {9, 0, 0, 0, 2};
    broken->AddParam(1, cut, sizeof cut);
    client->Received_KLCommand(broken);
    EXPECT_TRUE(screens.empty());
    EXPECT_TRUE(log.Contains("Client.Received_KLCommand KLCmdCombinedCommands"));
}

TEST_F(CClientRoutingTest, TheFlushIntervalIsSetOrTheEchoAnswered)
{
    // Type 21 has two uses, told apart by the parameter present: 2 sets the interval and gets no
    // answer, while 1 carries a value that is sent back to the sender.
    auto interval = PartnerCommand(21);
    interval->AddParamUInt(2, 40);
    client->Received_KLCommand(interval);
    EXPECT_EQ(client->GetMouseFlushInterval(), 40);
    EXPECT_TRUE(SentOfType(21).empty());

    auto echo = PartnerCommand(21);
    echo->AddParamUInt(1, 1234);
    AddSender(*echo, kRoutedPartner);
    client->Received_KLCommand(echo);
    const auto answers = SentOfType(21);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].GetParamUInt(1).second, 1234u);
    EXPECT_EQ(answers[0].GetParamUInt(245).second, 1u);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(answers[0].GetParam(247)), kRoutedPartner);
    EXPECT_EQ(answers[0].GetParamUInt(251).second, 136u);
    EXPECT_EQ(client->GetMouseFlushInterval(), 40);
}

TEST_F(CClientRoutingTest, ThePartnersRemoteControlStateSetsTheInputPermission)
{
    struct Case
    {
        const char* name;
        int ownRemoteControl;
        bool withdrawn;
        bool inputAllowed;
        bool profilePublished;
        int publishedRemoteControl;
    };
    // With the flag at 0, input is allowed and AccessAllowed is published, even where this side's
    // own setting was AccessDenied. With the flag at 1, input is blocked in both cases, but a
    // value is published only if the own setting is AccessAfterConfirmation; under AccessAllowed
    // the access control stays as it was, and the 0 in that row is not read.
    const Case cases[] = {
        {"free again", klclientbase::AccessDenied, false, true, true, klclientbase::AccessAllowed},
        {"withdrawn, confirmation possible", klclientbase::AccessAfterConfirmation, true, false,
         true, klclientbase::AccessAfterConfirmation},
        {"withdrawn, no confirmation", klclientbase::AccessAllowed, true, false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The setting is written before Make, and each case gets a new controller, so no
        // permission from the previous case carries over.
        param->accessControl = klclientbase::RCAccessControl(3);
        param->accessControl.SetRemoteControl(c.ownRemoteControl);
        auto session = kltest::TestableClient::Make(param);
        const auto before = session->GetAccessControl();
        auto state = PartnerCommand(19);
        const std::uint8_t flag = c.withdrawn ? 1 : 0;
        state->AddParam(0, &flag, 1);
        session->Received_KLCommand(state);
        EXPECT_EQ(session->IsInputAllowed(), c.inputAllowed);
        if (c.profilePublished)
        {
            EXPECT_EQ(session->GetAccessControl().GetRemoteControl(), c.publishedRemoteControl);
        }
        else
        {
            EXPECT_EQ(session->GetAccessControl().GetRemoteControl(), before.GetRemoteControl());
        }
    }
}

// The partner's request to change sides would turn this computer's screen
// into the shown one: it is accepted only when this session allows it.
TEST_F(CClientRoutingTest, APartnersDirectionChangeNeedsTheRightToChangeSides)
{
    struct Case
    {
        const char* name;
        int switchSides;
        bool granted;
        bool accepted;
    };
    // An earlier grant counts only under AccessAfterConfirmation, where it turns a refusal into an
    // acceptance. Under AccessDenied the request is refused in spite of it.
    const Case cases[] = {
        {"allowed", klclientbase::AccessAllowed, false, true},
        {"after confirmation, confirmed", klclientbase::AccessAfterConfirmation, true, true},
        {"after confirmation, not asked", klclientbase::AccessAfterConfirmation, false, false},
        {"denied", klclientbase::AccessDenied, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        param->accessControl = klclientbase::RCAccessControl(3);
        param->accessControl.SetSwitchSides(c.switchSides);
        // An accepted request leaves its socket disabled. With a shared socket, the case after it
        // would start with one that drops the answer.
        auto fresh = klshared::CPseudoSocket::Create();
        fresh->SetSocketID(kRoutedSession);
        auto session = kltest::TestableClient::Make(param);
        session->SetPseudoSocket(fresh);
        if (c.granted)
        {
            session->NoteAccessGranted(3);
        }
        auto request = PartnerCommand(9);
        request->AddParamUInt(0, 1);
        AddSender(*request, kRoutedPartner);
        session->Received_KLCommand(request);

        // The partner is answered in each case. An acceptance has to go out before the socket is
        // disabled, or it would be missing here.
        const auto answers = SentOfType(9);
        ASSERT_EQ(answers.size(), 1u);
        const BCommand& answer = answers[0];
        EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(answer.GetParam(247)), kRoutedPartner);
        EXPECT_EQ(answer.GetParamUInt(0).second, c.accepted ? 1u : 0u);
        EXPECT_EQ(answer.HasParam(1), c.accepted);
        // Acceptance ends this controller's work, with input and socket off. After a refusal the
        // session runs on with both still on.
        EXPECT_EQ(session->GetLeaveThread(), c.accepted);
        EXPECT_EQ(fresh->IsEnabled(), !c.accepted);
        EXPECT_EQ(session->IsInputAllowed(), !c.accepted);
    }
}

TEST_F(CClientRoutingTest, AnAnswerToOwnDirectionChangeEndsOrResumesTheSession)
{
    endpoint->SetConnectedPeerTypes(3);
    kltest::FakeMessageBoxInterface boxes(endpoint);
    boxes.ReceiveLocally();
    // The refusal has to come first. boxes lives across both rounds and its requests add up, so
    // the one box shown by the refusal is also the one expected after the acceptance.
    for (const bool accepted : {false, true})
    {
        SCOPED_TRACE(accepted);
        auto fresh = klshared::CPseudoSocket::Create();
        fresh->SetSocketID(kRoutedSession);
        auto session = kltest::TestableClient::Make(param);
        session->SetPseudoSocket(fresh);
        EXPECT_EQ(session->StartDirectionChange(false, kRoutedPartner.ToInt64()), 1);
        EXPECT_FALSE(fresh->IsEnabled());
        // A second start while one is pending carries no request (the
        // socket, disabled by the first, would drop it).
        fresh->SetEnabled(true);
        session->StartDirectionChange(false, kRoutedPartner.ToInt64());
        const auto requests = SentOfType(9);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_TRUE(requests[0].HasParam(0));
        EXPECT_FALSE(requests[1].HasParam(0));

        auto answer = PartnerCommand(9);
        answer->AddParamUInt(0, accepted ? 1 : 0);
        // A refusal because of the partner's meeting says so; an acceptance
        // shows nothing (the one box is the refusal's).
        answer->AddParamUInt(2, 1);
        session->Received_KLCommand(answer);
        ASSERT_EQ(boxes.Requests().size(), 1u);
        EXPECT_EQ(boxes.Requests().back().GetParamString(19).second,
                  L"IDS_PRESENTER_HANDOVER_PARTNER_RESTRICTION_MEETING");
        // An acceptance ends the session with the change still pending, while a refusal clears the
        // pending state so that the session can go on.
        EXPECT_EQ(session->GetLeaveThread(), accepted);
        EXPECT_EQ(session->IsDirectionChangePending(), accepted);
        EXPECT_EQ(fresh->IsEnabled(), !accepted);
    }
}

TEST_F(CClientRoutingTest, InputOptionsConnectionInformationAndUnknownTypes)
{
    // Only options 2 and 5 are named, both as 0. Options 1, 3 and 4 are absent from the command
    // and must stay true.
    auto options = PartnerCommand(51);
    const std::uint8_t no = 0;
    options->AddParam(2, &no, 1);
    options->AddParam(5, &no, 1);
    client->Received_KLCommand(options);
    const bool expected[] = {true, false, true, true, false};
    for (int number = 1; number <= 5; ++number)
    {
        EXPECT_EQ(client->GetInputOption(number), expected[number - 1]) << number;
    }

    // The value is 2 until the partner's information (type 7) arrives and 1 afterwards, although
    // the test puts nothing but a sender into that command. The sender also becomes the session's
    // participant identifier.
    EXPECT_EQ(client->GetWidgetSupport(1), 2);
    auto info = PartnerCommand(7);
    AddSender(*info, kRoutedPartner);
    client->Received_KLCommand(info);
    EXPECT_EQ(client->GetParticipantIdentifier(), kRoutedPartner);
    EXPECT_EQ(client->GetWidgetSupport(1), 1);

    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    for (const std::uint8_t type : {27, 68, 199})
    {
        client->Received_KLCommand(PartnerCommand(type));
    }
    EXPECT_EQ(log.CountContaining("CClient: Unknown commandtype"), 1u);
    EXPECT_TRUE(log.Contains("CClient: Unknown commandtype 199"));
}

TEST_F(CClientRoutingTest, AnOldPartnerCannotBeAskedToChangeSides)
{
    endpoint->SetConnectedPeerTypes(3);
    kltest::FakeMessageBoxInterface boxes(endpoint);
    boxes.ReceiveLocally();
    boxes.AnswerAtOnce(0);
    // The controller shares param and looks at the version when a change is started, so going from
    // 9 to 15 below takes effect without a new controller.
    param->partnerVersionMajor = 9;
    EXPECT_EQ(client->StartDirectionChange(true, kRoutedPartner.ToInt64()), 0);
    EXPECT_TRUE(SentOfType(9).empty());
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].GetParamString(19).second,
              L"IDS_REMOTESUPPORT_PARTNER_OLD_VERSION");
    param->partnerVersionMajor = 15;
    EXPECT_EQ(client->StartDirectionChange(true, kRoutedPartner.ToInt64()), 1);
    EXPECT_EQ(SentOfType(9).size(), 1u);
}

// A file-transfer window whose transfer runs.
class BusyRoutingTransferWindow : public CFileTransferWindowClient
{
public:
    bool IsOpen() const override { return true; }
    bool IsTransferRunning() const override { return true; }
    void Close() override {}
};

// A data-transceiver manager whose clipboard transfer (feature 4) runs with
// one participant.
class ClipboardBusyTransceiver : public IDataTransceiverManagerGUI
{
public:
    void SetBusyWith(ParticipantIdentifier busyWith) { m_busyWith = busyWith; }
    void InitializeSession(std::uint32_t, const std::shared_ptr<klshared::CParticipantManager>&,
                           klhelper::ISettings*, const std::weak_ptr<klshared::CConnectParam>&,
                           const std::shared_ptr<klshared::CPseudoSocket>&) override
    {
    }
    void SetupFileSharing(const std::shared_ptr<klshared::CConnectParam>&,
                          const std::shared_ptr<klshared::CPseudoSocket>&,
                          const std::shared_ptr<CServerClientBaseGUI>&) override
    {
    }
    void ConnectFileSharingToWidgets(const std::shared_ptr<CServerClientBaseGUI>&) override {}
    void ReceivedPartnerInformation(const BCommand&, const klclientbase::RCAccessControl&) override
    {
    }
    void SynchronizeParticipants(const std::vector<ParticipantIdentifier>&,
                                 const klclientbase::RCAccessControl&) override
    {
    }
    void ProcessCommand(const std::shared_ptr<BCommand>&) override {}
    void ForwardLegacyFileTransferCommand(const std::shared_ptr<BCommand>&, std::uint32_t) override
    {
    }
    bool ProcessCloudStorageCommand(const std::shared_ptr<BCommand>&) override { return false; }
    // The one query in this class that can report something running. Another kind or participant
    // gives false, so the refusal depends on being asked for feature 4 with the partner's own
    // identifier.
    bool IsFeatureRunning(std::uint32_t kind,
                          const ParticipantIdentifier& participant) const override
    {
        return kind == 4 && participant == m_busyWith;
    }
    bool IsTransferRunning(const ParticipantIdentifier&) const override { return false; }
    void StopTransfers(bool) override {}

private:
    ParticipantIdentifier m_busyWith;
};

TEST_F(CClientRoutingTest, ARunningTransferKeepsTheSidesAsTheyAre)
{
    endpoint->SetConnectedPeerTypes(3);
    kltest::FakeMessageBoxInterface boxes(endpoint);
    boxes.ReceiveLocally();
    boxes.AnswerAtOnce(0);
    param->partnerVersionMajor = 15;
    client->SetParticipantIdentifier(kRoutedPartner);

    client->SetFileTransferWindow(std::make_shared<BusyRoutingTransferWindow>());
    EXPECT_EQ(client->StartDirectionChange(true, kRoutedPartner.ToInt64()), 0);
    // Removed again, since its running transfer would also refuse the starts below and hide the
    // clipboard check.
    client->SetFileTransferWindow(nullptr);

    const auto transceiver = std::make_shared<ClipboardBusyTransceiver>();
    // The factory hands out the test's own object, so the busy participant can still be changed
    // after the controller has attached it.
    IDataTransceiverManagerGUI::SetFactory([transceiver](std::uint32_t) { return transceiver; });
    client->AttachDataTransceiverManager();
    // The factory is set through a static call and would outlast the test. The controller has
    // obtained its manager by now.
    IDataTransceiverManagerGUI::SetFactory(nullptr);
    // A clipboard transfer with another participant does not count.
    for (const auto& busyWith : {kRoutedPartner, ParticipantIdentifier(201, kRoutedSession)})
    {
        // The partner's round comes first because it is refused. The start with 201 busy is
        // accepted and leaves a change pending, which could affect a start after it.
        transceiver->SetBusyWith(busyWith);
        EXPECT_EQ(client->StartDirectionChange(true, kRoutedPartner.ToInt64()),
                  busyWith == kRoutedPartner ? 0 : 1);
    }
    EXPECT_EQ(SentOfType(9).size(), 1u);
    const auto requests = boxes.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].GetParamString(19).second, L"IDS_FILETRANSFERISRUNNING");
    EXPECT_EQ(requests[1].GetParamString(19).second, L"IDS_CLIPBOARD_TRANSFER_RUNNING");
    for (const BCommand& box : requests)
    {
        EXPECT_EQ(box.GetParamString(18).second, L"IDS_SWITCH_SIDES_CAPTION");
    }
}

TEST_F(CClientRoutingTest, TheConnectionHistoryHearsWhoStartedADirectionChange)
{
    std::vector<std::pair<std::uint32_t, bool>> told;
    ClientSessionHistoryServices history;
    history.directionChanged = [&told](std::uint32_t partnerID, bool initiatedHere)
    { told.emplace_back(partnerID, initiatedHere); };
    // The installed services are not tied to a controller and refer to told, so they are replaced
    // by empty ones before told goes out of scope.
    ClientSessionHistory::Install(history);
    param->partnerID = 4711;
    param->accessControl = klclientbase::RCAccessControl(3);
    param->accessControl.SetSwitchSides(klclientbase::AccessAllowed);

    auto asked = kltest::TestableClient::Make(param);
    asked->SetPseudoSocket(socket);
    auto request = PartnerCommand(9);
    request->AddParamUInt(0, 1);
    AddSender(*request, kRoutedPartner);
    asked->Received_KLCommand(request);

    // The other role needs a second controller with its own socket, because the accepted request
    // has disabled the fixture's socket.
    auto asking = kltest::TestableClient::Make(param);
    asking->SetPseudoSocket(klshared::CPseudoSocket::Create());
    asking->StartDirectionChange(false, kRoutedPartner.ToInt64());
    // The history hears of the change although the partner refuses it: the expected list still
    // holds the entry with true.
    auto refusal = PartnerCommand(9);
    refusal->AddParamUInt(0, 0);
    asking->Received_KLCommand(refusal);
    ClientSessionHistory::Install({});

    EXPECT_EQ(told, (std::vector<std::pair<std::uint32_t, bool>>{{4711, false}, {4711, true}}));
}

}  // namespace
}  // namespace klgui
