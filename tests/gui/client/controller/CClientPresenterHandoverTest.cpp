#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/session/AskConfirmationCommand.h"
#include "gui/client/controller/AccessSubjects.h"
#include "gui/client/controller/CClient.h"
#include "network/meeting/MeetingCommands.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeMessageBoxInterface.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/RecordingSessionList.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;
using Sent = kltest::FakeIpcEndpoint::Sent;
namespace askconfirmation = klhelper::askconfirmation;
namespace messagebox = klhelper::ipccontrol::messagebox;
namespace meetingcommand = klnetwork::meetingcommand;

constexpr std::uint32_t kHandoverSession = 7860;
const ParticipantIdentifier kOwn(100, kHandoverSession);
const ParticipantIdentifier kPresenter(600, kHandoverSession);

class CClientPresenterHandoverTest : public kltest::ClientFixture
{
protected:
    CClientPresenterHandoverTest() : ClientFixture(kHandoverSession), boxes(endpoint)
    {
        endpoint->SetConnectedPeerTypes(3);
        boxes.ReceiveLocally();
        settings->SetProperty(L"ClientIdOfSession", klhelper::PropertyValue(100), true,
                              klhelper::ChangedByLogic);
        param->connectionMode = 9;
        client = CClient::Create(param);
        client->SetPseudoSocket(socket);
        client->StartParticipantManager();
        Script network(*endpoint, client->GetParticipantManager());
        network.Play(
            {Script::Participant(kOwn, 4, L"Me"), Script::Participant(kPresenter, 2, L"Ann")});
        network.Play(Script::SynchronizationComplete());
        endpoint->TakeSent();
    }

    std::vector<BCommand> SentOf(std::uint8_t type, std::uint8_t commandClass)
    {
        return TakeSentOf(type, commandClass);
    }

    BCommand Request(const ParticipantIdentifier& proposed)
    {
        BCommand request(askconfirmation::kType, 4, nullptr);
        request.AddParamUInt(askconfirmation::kParamSubject, SubjectPresenterHandover);
        kltest::AddSender(request, kPresenter);
        request.AddParam(askconfirmation::kParamTarget,
                         klhelper::SerializeParticipantIdentifier(proposed));
        return request;
    }

    BCommand Switch(const ParticipantIdentifier& presenter, const ParticipantIdentifier& named)
    {
        BCommand command(meetingcommand::kPresenterHandover, meetingcommand::kClass, nullptr);
        command.AddParam(meetingcommand::kParamSource,
                         klhelper::SerializeParticipantIdentifier(presenter));
        command.AddParam(meetingcommand::kParamTarget,
                         klhelper::SerializeParticipantIdentifier(named));
        command.AddParamUInt(meetingcommand::presenterhandover::kParamRoles, 4);
        return command;
    }

    kltest::FakeMessageBoxInterface boxes;
    std::shared_ptr<CClient> client;
};

TEST_F(CClientPresenterHandoverTest, ARequestNamingThisSideIsGrantedWithoutABox)
{
    EXPECT_EQ(client->ReceivedAskConfirmation(Request(kOwn)), 1);
    EXPECT_TRUE(boxes.Requests().empty());
    const auto answers = SentOf(askconfirmation::kType, 1);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers[0].GetParamUInt(askconfirmation::kParamSubject).second,
              SubjectPresenterHandover);
    EXPECT_EQ(answers[0].GetParamUChar(askconfirmation::kParamGranted).second, 1);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(
                  answers[0].GetParam(askconfirmation::kParamTarget)),
              kOwn);
    EXPECT_TRUE(client->GetHandoverAnswer());
}

TEST_F(CClientPresenterHandoverTest, ARequestForAnotherPresenterAsksTheUser)
{
    const ParticipantIdentifier other(700, kHandoverSession);
    EXPECT_EQ(client->ReceivedAskConfirmation(Request(other)), 1);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    const BCommand box = boxes.Requests()[0];
    EXPECT_EQ(box.GetParamString(messagebox::kTitleId).second, L"IDS_REQUEST_TO_BECOME_PRESENTER");
    EXPECT_EQ(box.GetParamString(messagebox::kMessageId).second, L"IDS_CONFIRM_PRESENTER_HANDOVER");
    EXPECT_TRUE(SentOf(askconfirmation::kType, 1).empty());
    ASSERT_TRUE(boxes.Press(box, 1));
    const auto answers = SentOf(askconfirmation::kType, 1);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers[0].GetParamUChar(askconfirmation::kParamGranted).second, 0);
    EXPECT_FALSE(client->GetHandoverAnswer());
}

TEST_F(CClientPresenterHandoverTest, TheSwitchIsAnsweredOnlyAfterAConfirmedHandover)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    EXPECT_FALSE(client->SendSwitchPresenterAnswer(Switch(kPresenter, kOwn)));
    EXPECT_TRUE(log.Contains("destination invalid or not confirmed"));
    EXPECT_TRUE(SentOf(meetingcommand::kPresenterHandover, meetingcommand::kClass).empty());

    client->ReceivedAskConfirmation(Request(kOwn));
    endpoint->TakeSent();
    client->Received_SwitchPresenter(std::make_shared<BCommand>(Switch(kPresenter, kOwn)));
    EXPECT_TRUE(client->GetLeaveThread());
    const auto answers = SentOf(meetingcommand::kPresenterHandover, meetingcommand::kClass);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].GetParamUChar(meetingcommand::presenterhandover::kParamConfirmed).second,
              1);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(
                  answers[0].GetParam(meetingcommand::kParamTarget)),
              kPresenter);
    EXPECT_EQ(answers[0].GetParamUInt(meetingcommand::kParamResult).second, 0u);
    EXPECT_FALSE(socket->IsEnabled());
    EXPECT_EQ(settings->GetInt(L"Current_Session_State"), 3);
}

TEST_F(CClientPresenterHandoverTest, AMeetingThatForbidsTheHandoverLetsTheSessionGoOn)
{
    socket->SetEnabled(false);
    BCommand refusal(askconfirmation::kType, 4, nullptr);
    refusal.AddParamUInt(askconfirmation::kParamSubject, SubjectPresenterHandover);
    const std::uint8_t no = 0;
    refusal.AddParam(askconfirmation::kParamGranted, &no, 1);
    refusal.AddParamUInt(askconfirmation::kParamReason, askconfirmation::kReasonMeetingForbids);
    EXPECT_EQ(client->ReceivedAskConfirmation(refusal), 1);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].GetParamString(messagebox::kMessageId).second,
              L"IDS_OUTGOING_CONNECTION_ON_MEETING_FORBIDDEN");
    EXPECT_TRUE(socket->IsEnabled());
}

// Any other answer to this side's request closes the session's participant
// list's boxes of that request (their number is the socket's ID) and stops
// its nomination timer; the nomination is over.
TEST_F(CClientPresenterHandoverTest, AnAnswerEndsTheListsNomination)
{
    kltest::RecordingSessionListFactory lists;
    const auto list = lists.Make(client);
    ASSERT_TRUE(list);
    settings->SetProperty(L"ParticipantNominatedAsPresenter",
                          klhelper::PropertyValue(kPresenter.ToInt64()), false,
                          klhelper::ChangedByLogic);
    BCommand refusal(askconfirmation::kType, 4, nullptr);
    refusal.AddParamUInt(askconfirmation::kParamSubject, SubjectPresenterHandover);
    const std::uint8_t no = 0;
    refusal.AddParam(askconfirmation::kParamGranted, &no, 1);
    client->ReceivedAskConfirmation(refusal);
    EXPECT_EQ(list->stops, 1);
    EXPECT_EQ(settings->GetInt64(L"ParticipantNominatedAsPresenter"),
              klhelper::InvalidParticipantIdentifier.ToInt64());
}

}  // namespace
}  // namespace klgui
