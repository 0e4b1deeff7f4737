// The stream manager against the router's meeting commands: registrations
// of own, remote, predefined and private streams, closes, the own
// participant's removal and leaving, the shared limits text, and the local
// participant's registration by the session control.
#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/legacy/CAESEncryption.h"
#include "network/meeting/MeetingCommandSender.h"
#include "network/meeting/MeetingCommands.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/datapath/DataCmdSender.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "participants/CParticipant.h"
#include "settings/classes/MachineSettings.h"
#include "tests/network/meeting/StreamWorld.h"
#include "tests/support/LogFileCapture.h"

namespace klnetwork
{
namespace streammanagertest
{

using namespace meetingcommand;
using klhelper::BCommand;
using kltest::ProductCommand;
using kltest::StreamEnd;

const klhelper::ParticipantIdentifier kSelf(1, 11);
const klhelper::ParticipantIdentifier kPartner(2, 22);

// A session end whose router commands that the stream manager does not
// consume are recorded as they pass the meeting-command receiver's default
// handler (no participant manager: the participant list is not the subject).
struct Meeting
{
    kltest::SessionEnvironmentDouble environment;
    StreamEnd end{kSelf, false};
    std::vector<klhelper::BCommand> passedOn;
    boost::signals2::scoped_connection recorder;
    Meeting()
    {
        end.session->participantManager.reset();
        recorder = end.session->setup->meetingCommandReceiver->GetPostSignal().connect(
            [this](klhelper::BCommand& command) { passedOn.push_back(command); });
    }
    kltest::ScriptedStreamManager& Manager() { return *end.manager; }
    std::vector<klhelper::BCommand> PassedOn(std::uint8_t type) const
    {
        std::vector<klhelper::BCommand> found;
        for (const auto& command : passedOn)
        {
            if (command.GetCommandType() == type)
            {
                found.push_back(command);
            }
        }
        return found;
    }
    // The plain payload bytes of every data packet (no key).
    std::vector<std::uint8_t> SentBytes()
    {
        std::vector<std::uint8_t> bytes;
        for (const auto& sent : Manager().DataPackets())
        {
            bytes.insert(bytes.end(), sent.packet.GetData() + 12,
                         sent.packet.GetData() + sent.packet.GetLength());
        }
        return bytes;
    }
};

std::vector<std::uint8_t> WireForm(const klhelper::BCommand& command)
{
    klhelper::BCommand copy(command);
    copy.RemoveInternalParams();
    const klhelper::ByteArrayTuple bytes = copy.Serialize();
    return std::vector<std::uint8_t>(bytes.Data(), bytes.Data() + bytes.Length());
}

klhelper::BCommand WithSelector(klhelper::BCommand command, std::uint32_t selector)
{
    command.AddParamUInt(BCommand::kParamRouting, selector);
    return command;
}

TEST(StreamManagerTest, RefusedRegistrationsAreLoggedAndConsumed)
{
    Meeting meeting;
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    meeting.end.Register(kPartner, 5, 2, 1);
    meeting.end.Register(kPartner, 5, 2, 1);
    EXPECT_EQ(log.CountContaining("StreamRegistered: stream with ID=5 already exists!"), 1U);
    meeting.end.Register(kSelf, 6, 2, 1);
    EXPECT_EQ(log.CountContaining("own stream, but answerToBCommand=0"), 1U);
    EXPECT_EQ(meeting.Manager().FindOwnStream(6), nullptr);
    meeting.end.Register(klhelper::ParticipantIdentifier(0, 3), 7, 2, 1);
    EXPECT_EQ(log.CountContaining("StreamRegistered(): source=[0,3]"), 1U);
    EXPECT_EQ(meeting.PassedOn(kRegisterStream).size(), 1U);

    klhelper::BCommand noError(kRegisterStream, kClass, nullptr);
    meeting.end.session->setup->meetingCommandReceiver->ReceivedCommand(noError);
    EXPECT_EQ(log.CountContaining("received MeetingCommand without error parameter"), 1U);
    klhelper::BCommand failed(kAddParticipant, kClass, nullptr);
    failed.AddParamUInt(kParamResult, 3);
    meeting.end.FromRouter(failed);
    EXPECT_EQ(log.CountContaining("received MeetingCommand with error 3, ignoring command 4"), 1U);
    EXPECT_TRUE(meeting.PassedOn(kAddParticipant).empty());
}

TEST(StreamManagerTest, APredefinedStreamRegistersOnceAndItsCommandsLeaveInOrder)
{
    Meeting meeting;
    const klhelper::BCommand commands[] = {ProductCommand(1, 10), ProductCommand(2, 20),
                                           ProductCommand(3, 30)};
    for (const auto& command : commands)
    {
        meeting.Manager().OutgoingKLCommand(WithSelector(command, 3));
    }
    const auto registrations = meeting.end.sender->OfType(kRegisterStream);
    ASSERT_EQ(registrations.size(), 1U);
    const klhelper::BCommand& request = registrations[0];
    EXPECT_EQ(request.GetParamUInt(registerstream::kParamStreamType).second, 2U);  // Screen
    EXPECT_EQ(request.GetParamUInt(registerstream::kParamCompression).second, 4U);
    EXPECT_EQ(request.GetParamUINT64(registerstream::kParamRequiredFeatures).second, 15U);
    EXPECT_EQ(request.GetParamUInt(registerstream::kParamPredefinedIndex).second, 3U);
    EXPECT_EQ(request.GetParamUChar(BCommand::kParamCommandClass).second, kClass);
    EXPECT_EQ(request.GetParticipantIdentifier(), klhelper::InvalidParticipantIdentifier);
    const std::uint32_t commandID = request.GetParamUInt(BCommand::kParamCommandId).second;
    ASSERT_NE(commandID, 0U);

    // The answer; plain bytes so that the order shows.
    meeting.end.Register(kSelf, 300, 2, 1, commandID);
    meeting.Manager().RunStrand();
    std::vector<std::uint8_t> expected;
    for (const auto& command : commands)
    {
        const auto wire = WireForm(command);
        expected.insert(expected.end(), wire.begin(), wire.end());
    }
    EXPECT_EQ(meeting.SentBytes(), expected);
    const auto passed = meeting.PassedOn(kRegisterStream);
    ASSERT_EQ(passed.size(), 1U);
    EXPECT_EQ(passed[0].GetParamUInt(registerstream::kParamSlot).second, 3U);
    EXPECT_FALSE(passed[0].HasParam(BCommand::kParamRequestId));

    // Once registered, a command goes straight into the stream.
    meeting.Manager().OutgoingKLCommand(WithSelector(ProductCommand(4, 5), 3));
    meeting.Manager().RunStrand();
    EXPECT_EQ(meeting.Manager().DataPackets().size(), 2U);
    EXPECT_EQ(meeting.end.sender->OfType(kRegisterStream).size(), 1U);

    // Closed by the router: the next command registers anew.
    klhelper::BCommand closed(kCloseStream, kClass, nullptr);
    closed.AddParamUInt(kParamStreamId, 300);
    meeting.end.FromRouter(closed);
    EXPECT_EQ(meeting.Manager().FindOwnStream(300), nullptr);
    meeting.Manager().OutgoingKLCommand(WithSelector(ProductCommand(5, 5), 3));
    EXPECT_EQ(meeting.end.sender->OfType(kRegisterStream).size(), 2U);
}

TEST(StreamManagerTest, APrivateStreamGoesToItsTargetAndItsAnswerIsNoSlots)
{
    Meeting meeting;
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    // Without a target and with no presenter known: dropped.
    meeting.Manager().OutgoingKLCommand(WithSelector(ProductCommand(1, 10), 1));
    EXPECT_EQ(log.CountContaining("Send command on private stream without defining target: 1"), 1U);
    EXPECT_EQ(log.CountContaining("target==0 && stdPresenterList.empty()"), 1U);
    EXPECT_TRUE(meeting.end.sender->OfType(kRegisterStream).empty());

    klhelper::BCommand first = WithSelector(ProductCommand(2, 10), 1);
    first.AddParam(BCommand::kParamTargetParticipant,
                   klhelper::SerializeParticipantIdentifier(kPartner));
    klhelper::BCommand second = WithSelector(ProductCommand(3, 10), 1);
    second.AddParam(BCommand::kParamTargetParticipant,
                    klhelper::SerializeParticipantIdentifier(kPartner));
    meeting.Manager().OutgoingKLCommand(first);
    meeting.Manager().OutgoingKLCommand(second);
    const auto registrations = meeting.end.sender->OfType(kRegisterStream);
    ASSERT_EQ(registrations.size(), 1U);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(registrations[0].GetParam(kParamTarget)),
              kPartner);
    EXPECT_EQ(registrations[0].GetParamUChar(registerstream::kParamPrivate).second, 1);
    EXPECT_EQ(registrations[0].GetParamUInt(registerstream::kParamStreamType).second, 1U);

    // The callback takes the answer; no predefined slot (slot 0 among them)
    // gets the private stream.
    meeting.end.Register(kSelf, 400, 1, 1,
                         registrations[0].GetParamUInt(BCommand::kParamCommandId).second);
    meeting.Manager().RunStrand();
    const auto passed = meeting.PassedOn(kRegisterStream);
    ASSERT_EQ(passed.size(), 1U);
    EXPECT_FALSE(passed[0].HasParam(registerstream::kParamSlot));
    std::vector<std::uint8_t> expected = WireForm(first);
    const auto wire = WireForm(second);
    expected.insert(expected.end(), wire.begin(), wire.end());
    EXPECT_EQ(meeting.SentBytes(), expected);

    // Later private commands for the target use the stream at once.
    meeting.Manager().OutgoingKLCommand(first);
    meeting.Manager().RunStrand();
    EXPECT_EQ(meeting.Manager().DataPackets().size(), 2U);
}

// This side names its partner with the partner's ID and this session's ID
// until the meeting says who the partner is; the partner names itself with
// its own session ID. A private command to that first name goes to the
// partner of the meeting, and waits for the partner's join.
TEST(StreamManagerTest, APrivateCommandToThePartnersLocalNameGoesToThePartnerOfTheMeeting)
{
    Meeting meeting;
    const klhelper::ParticipantIdentifier localName(2, meeting.end.session->sessionID);
    const klhelper::ParticipantIdentifier stranger(3, 33);
    const auto toward = [](const klhelper::ParticipantIdentifier& target, std::uint8_t type)
    {
        klhelper::BCommand command = WithSelector(ProductCommand(type, 10), 1);
        command.AddParam(BCommand::kParamTargetParticipant,
                         klhelper::SerializeParticipantIdentifier(target));
        return command;
    };
    const auto targets = [&]
    {
        std::vector<klhelper::ParticipantIdentifier> named;
        for (const auto& registration : meeting.end.sender->OfType(kRegisterStream))
        {
            named.push_back(
                klhelper::DeserializeParticipantIdentifier(registration.GetParam(kParamTarget)));
        }
        return named;
    };
    using Targets = std::vector<klhelper::ParticipantIdentifier>;

    meeting.Manager().OutgoingKLCommand(toward(localName, 2));
    meeting.Manager().OutgoingKLCommand(toward(localName, 3));
    EXPECT_EQ(targets(), Targets{});

    klhelper::BCommand partner(kAddParticipant, kClass, nullptr);
    partner.AddParam(kParamSource, klhelper::SerializeParticipantIdentifier(kPartner));
    meeting.end.FromRouter(partner);
    ASSERT_EQ(targets(), Targets{kPartner});

    // A name of another session is taken as it is.
    meeting.Manager().OutgoingKLCommand(toward(stranger, 4));
    EXPECT_EQ(targets(), (Targets{kPartner, stranger}));

    // Both waiting commands leave on the partner's stream, in order, and a
    // later one to the local name takes the same stream.
    meeting.end.Register(kSelf, 400, 1, 1,
                         meeting.end.sender->OfType(kRegisterStream)[0]
                             .GetParamUInt(BCommand::kParamCommandId)
                             .second);
    // Without a partner ID (a direct LAN connection) the local name is
    // [0, own session ID], and names the partner too.
    const klhelper::ParticipantIdentifier withoutPartnerID(0, meeting.end.session->sessionID);
    meeting.Manager().OutgoingKLCommand(toward(localName, 5));
    meeting.Manager().OutgoingKLCommand(toward(withoutPartnerID, 6));
    meeting.Manager().RunStrand();
    std::vector<std::uint8_t> expected;
    for (const auto& sent : {toward(localName, 2), toward(localName, 3), toward(localName, 5),
                             toward(withoutPartnerID, 6)})
    {
        const auto wire = WireForm(sent);
        expected.insert(expected.end(), wire.begin(), wire.end());
    }
    EXPECT_EQ(meeting.SentBytes(), expected);
    EXPECT_EQ(targets().size(), 2U);
}

TEST(StreamManagerTest, AfterTheOwnRemoveParticipantNothingLeaves)
{
    Meeting meeting;
    meeting.end.Register(kSelf, 500, 1, 1, 9);
    meeting.Manager().RunStrand();
    // The own RemoveParticipant leaves through the session's meeting-command
    // sender, whose post-signal tells the manager.
    klhelper::BCommand leave(kRemoveParticipant, kClass, nullptr);
    meeting.end.session->setup->meetingCommandSender->ReceivedCommand(leave);
    ASSERT_EQ(meeting.end.sender->OfType(kRemoveParticipant).size(), 1U);
    EXPECT_TRUE(meeting.Manager().IsLeaving());
    EXPECT_TRUE(meeting.Manager().FilterOutgoingMeetingCommand());
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(leave.GetParam(kParamSource)), kSelf);
    const std::size_t before = meeting.end.sender->Sent().size();
    // The sender's filter holds back the meeting commands of the other
    // members too.
    klhelper::BCommand role(kChangeRole, kClass, nullptr);
    role.AddParamUInt(kParamResult, 0);
    meeting.end.session->setup->meetingCommandSender->ReceivedCommand(role);
    meeting.end.SendOnStream(500, ProductCommand(1, 10));
    meeting.Manager().OutgoingKLCommand(WithSelector(ProductCommand(1, 10), 4));
    meeting.Manager().CloseOwnScreenStreams();
    meeting.Manager().CloseStreamsOfProcesses(6);
    meeting.Manager().RunStrand();
    EXPECT_TRUE(meeting.Manager().DataPackets().empty());
    EXPECT_EQ(meeting.end.sender->Sent().size(), before);

    // Removing another participant does not make this one leave.
    Meeting other;
    klhelper::BCommand removeOther(kRemoveParticipant, kClass, nullptr);
    removeOther.AddParam(removeparticipant::kParamParticipant,
                         klhelper::SerializeParticipantIdentifier(kPartner));
    other.Manager().OnMeetingCommandSent(removeOther);
    EXPECT_FALSE(other.Manager().IsLeaving());
}

TEST(StreamManagerTest, TheOwnParticipantRemovedClosesTheSession)
{
    struct Case
    {
        bool withReason;
        std::uint32_t reason;
        int closedWith;
    };
    const Case cases[] = {{false, 0, 23}, {true, 0, 23}, {true, 11, 11}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        Meeting meeting;
        klhelper::BCommand removed(kRemoveParticipant, kClass, nullptr);
        removed.AddParam(kParamSource, klhelper::SerializeParticipantIdentifier(kSelf));
        if (c.withReason)
        {
            removed.AddParamUInt(removeparticipant::kParamReason, c.reason);
        }
        meeting.end.FromRouter(removed);
        EXPECT_EQ(meeting.end.control->closeReasons, (std::vector<int>{c.closedWith}));
        EXPECT_EQ(meeting.PassedOn(kRemoveParticipant).size(), 1U);
    }
    Meeting meeting;
    klhelper::BCommand removed(kRemoveParticipant, kClass, nullptr);
    removed.AddParam(kParamSource, klhelper::SerializeParticipantIdentifier(kPartner));
    meeting.end.FromRouter(removed);
    EXPECT_TRUE(meeting.end.control->closeReasons.empty());
}

TEST(StreamManagerTest, ScreenAndProcessStreamsAreClosedThroughTheRouter)
{
    Meeting meeting;
    // A registration asked for by the desktop process (mask 4), which the
    // meeting-command sender passes on.
    klhelper::BCommand request(kRegisterStream, kClass, nullptr);
    request.AddParamUInt(klhelper::ipclink::ParamSenderType, 4);
    request.AddParamUInt(BCommand::kParamCommandId, 88);
    meeting.end.session->setup->meetingCommandSender->ReceivedCommand(request);
    meeting.end.Register(kSelf, 610, 5, 1, 88);   // Chat, for the desktop process
    meeting.end.Register(kSelf, 620, 2, 1, 89);   // Screen
    meeting.end.Register(kSelf, 630, 10, 1, 90);  // ScreenVideo
    meeting.Manager().CloseOwnScreenStreams();
    std::vector<std::uint32_t> closed;
    for (const auto& command : meeting.end.sender->OfType(kCloseStream))
    {
        closed.push_back(command.GetParamUInt(kParamStreamId).second);
    }
    EXPECT_EQ(closed, (std::vector<std::uint32_t>{620, 630}));
    meeting.end.session->setup->sessionControl->RemoveSubscriberProcesses(4);
    EXPECT_EQ(meeting.end.sender->OfType(kCloseStream).size(), 3U);
    EXPECT_EQ(meeting.end.sender->OfType(kCloseStream)[2].GetParamUInt(kParamStreamId).second,
              610U);
}

TEST(StreamManagerTest, TheChatStreamAndTheSharedLimitsFollowParticipants)
{
    Meeting meeting;
    meeting.end.session->connectionMode = 9;
    klhelper::BCommand self(kAddParticipant, kClass, nullptr);
    self.AddParam(kParamSource, klhelper::SerializeParticipantIdentifier(kSelf));
    meeting.end.FromRouter(self);
    meeting.end.FromRouter(self);
    const auto registrations = meeting.end.sender->OfType(kRegisterStream);
    ASSERT_EQ(registrations.size(), 1U);
    EXPECT_EQ(registrations[0].GetParamUInt(registerstream::kParamStreamType).second, 5U);
    EXPECT_EQ(registrations[0].GetParamUChar(registerstream::kParamCommandStart).second, 1);

    klhelper::BCommand partner(kAddParticipant, kClass, nullptr);
    partner.AddParam(kParamSource, klhelper::SerializeParticipantIdentifier(kPartner));
    meeting.end.FromRouter(partner);
    EXPECT_TRUE(meeting.end.sender->OfType(kLimitedStreams).empty());
    meeting.Manager().SetLimitedStreams(L"4:9000", true, true);
    meeting.end.FromRouter(partner);
    const auto shared = meeting.end.sender->OfType(kLimitedStreams);
    ASSERT_EQ(shared.size(), 1U);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(shared[0].GetParam(kParamTarget)),
              kPartner);
    EXPECT_EQ(shared[0].GetParamString(limitedstreams::kParamLimits).second, L"4:9000");
    EXPECT_EQ(meeting.PassedOn(kAddParticipant).size(), 4U);

    // The router's own limits text (type 20) replaces it.
    klhelper::BCommand limits(kLimitedStreams, kClass, nullptr);
    limits.AddParam(limitedstreams::kParamLimits, std::wstring(L"8:100"));
    meeting.end.FromRouter(limits);
    EXPECT_EQ(meeting.Manager().GetRateLimits().GetText(), L"8:100");
}

TEST(StreamManagerTest, TheLocalParticipantJoinsWithTheSessionKey)
{
    kltest::SessionEnvironmentDouble environment;
    const auto session = KLSessionInformationManager::GetInstance().CreateSession(0);
    auto sender = std::make_shared<kltest::MeetingCommandRecorder>(*session);
    session->setup->commandSender = sender;
    session->setup->partnerCanMeetingCommands = true;
    session->participantIdentifier = kSelf;
    session->interfaceTarget = IPCHandler::kMaskDesktop;
    session->connectionMode = 9;
    session->sessionEncryption = std::make_shared<klhelper::CAESEncryption>();
    session->sessionEncryption->CreateNewKeys();
    session->setup->sessionControl->RegisterLocalParticipant();
    EXPECT_TRUE(session->setup->participantRegistered);
    EXPECT_EQ(session->setup->currentDataSender.load(), session->setup->streamedDataSender.get());
    // The record's own stream manager sent it.
    const auto joined = sender->OfType(kAddParticipant);
    ASSERT_EQ(joined.size(), 1U);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(joined[0].GetParam(kParamSource)), kSelf);
    EXPECT_EQ(joined[0].GetParamUInt(100).second, 7U);  // spectator, presenter, organizer
    EXPECT_EQ(joined[0].GetParamUChar(102).second, 1);
    EXPECT_EQ(joined[0].GetParamUInt(kParamResult).second, 0U);
}

// The own record carries the default rights: what this client supports per
// stream type, the screen's tiled encodings only while tiles are on.
TEST(StreamManagerTest, TheLocalParticipantCarriesTheDefaultRights)
{
    struct Case
    {
        int tileSize;
        std::uint64_t screenRights;
    };
    for (const Case& test : {Case{64, 15}, Case{0, 5}})
    {
        SCOPED_TRACE(test.tileSize);
        kltest::SessionEnvironmentDouble environment;
        auto settings = std::make_shared<MachineSettings>();
        settings->SetProperty(L"Tile_Size2", test.tileSize, true, klhelper::ChangedByUser);
        environment.settings = settings;
        const auto session = KLSessionInformationManager::GetInstance().CreateSession(0);
        auto sender = std::make_shared<kltest::MeetingCommandRecorder>(*session);
        session->setup->commandSender = sender;
        session->setup->partnerCanMeetingCommands = true;
        session->participantIdentifier = kSelf;
        session->interfaceTarget = IPCHandler::kMaskDesktop;
        session->connectionMode = 9;
        session->sessionEncryption = std::make_shared<klhelper::CAESEncryption>();
        session->sessionEncryption->CreateNewKeys();
        session->setup->sessionControl->RegisterLocalParticipant();
        const auto joined = sender->OfType(kAddParticipant);
        ASSERT_EQ(joined.size(), 1U);
        std::vector<std::uint64_t> expected(27, 1);
        expected[0] = expected[7] = expected[9] = expected[13] = 0;
        expected[2] = test.screenRights;
        expected[10] = 15;
        EXPECT_EQ(klhelper::DeserializeCapabilityWords(joined[0].GetParam(105)), expected);
        // The record as partners read it.
        EXPECT_EQ(klhelper::CParticipant(joined[0]).GetCapabilityWord(2), test.screenRights);
    }
}

}  // namespace streammanagertest
}  // namespace klnetwork
