#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "datatransfer/gui/FileTransferWindowClient.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientRemoteState.h"
#include "gui/mainwindow/session/CFileTransferWindowClient.h"
#include "participants/AccessControlCommandHelpers.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeMessageBoxInterface.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klgui
{
namespace
{
using klclientbase::RCAccessControl;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using Sent = kltest::FakeIpcEndpoint::Sent;

constexpr std::uint32_t kAccessSession = 7640;
const ParticipantIdentifier kAsker(400, kAccessSession);

std::shared_ptr<BCommand> Confirmation(std::uint32_t subject)
{
    auto command = std::make_shared<BCommand>(BCommand(22, 4, nullptr));
    command->AddParamUInt(1, subject);
    kltest::AddSender(*command, kAsker);
    return command;
}

std::shared_ptr<BCommand> Answer(std::uint32_t subject, bool granted)
{
    auto answer = Confirmation(subject);
    const std::uint8_t byte = granted ? 1 : 0;
    answer->AddParam(2, &byte, 1);
    return answer;
}

class CClientAccessControlTest : public kltest::ClientFixture
{
protected:
    CClientAccessControlTest() : ClientFixture(kAccessSession), boxes(endpoint)
    {
        // The interface is this process and also reachable as a peer, as
        // the boxes of a session need.
        endpoint->SetConnectedPeerTypes(3);
        boxes.ReceiveLocally();
        param->accessControl = RCAccessControl(RCAccessControl::kCustomProfile);
        param->accessControl.SetSwitchSides(klclientbase::AccessAfterConfirmation);
        client = kltest::TestableClient::Make(param);
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(kAsker);
    }

    std::vector<BCommand> SentToPartner(std::uint8_t type)
    {
        std::vector<BCommand> found;
        for (const Sent& sent : endpoint->TakeSent())
        {
            // Answers to the partner's requests go out as participant
            // commands (class 1), everything else as session commands.
            const std::uint8_t commandClass = sent.command.GetParamUChar(254).second;
            if (sent.command.GetCommandType() == type && (commandClass == 4 || commandClass == 1))
            {
                found.push_back(sent.command);
            }
        }
        return found;
    }

    std::vector<std::wstring> BoxMessages()
    {
        std::vector<std::wstring> messages;
        for (const BCommand& request : boxes.Requests())
        {
            messages.push_back(request.GetParamString(19).second);
        }
        return messages;
    }

    kltest::FakeMessageBoxInterface boxes;
    std::shared_ptr<kltest::TestableClient> client;
};

TEST_F(CClientAccessControlTest, RequestsGoOutOnceAndAnswersActOnlyOnAPendingRequest)
{
    client->RequestRemoteControl();
    client->RequestRemoteControl();
    const auto requests = SentToPartner(22);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].GetParamUInt(1).second, 1u);
    EXPECT_TRUE(requests[0].HasParam(5));
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(requests[0].GetParam(247)), kAsker);

    // A refusal because of the partner's meeting leaves the request pending.
    auto forbidden = Answer(1, false);
    forbidden->AddParamUInt(4, 1);
    client->Received_KLCommand(forbidden);
    EXPECT_TRUE(client->IsAccessPending(1));
    EXPECT_TRUE(BoxMessages().empty());

    client->Received_KLCommand(Answer(1, true));
    EXPECT_FALSE(client->IsAccessPending(1));
    EXPECT_EQ(client->GetAccessControl().GetRemoteControl(), klclientbase::AccessAllowed);
    EXPECT_EQ(SentToPartner(23).size(), 1u);

    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    client->Received_KLCommand(Answer(1, true));
    EXPECT_TRUE(log.Contains("RemoteControlAccess: Unexpected Answer"));
    EXPECT_TRUE(SentToPartner(23).empty());
}

TEST_F(CClientAccessControlTest, RefusalsShowTheSubjectsText)
{
    struct Case
    {
        std::uint32_t subject;
        bool pending;
        bool granted;
        std::wstring text;
        bool wrongAccess;
    };
    const Case cases[] = {
        {0, true, false, L"IDS_ACCESS_NOCONFIRMATION_TOSTARTFT", false},
        {3, false, true, L"IDS_ACCESS_NOCONFIRMATION_TOCHANGESIDES", false},
        {9, false, true, L"", true},
        {12, true, false, L"IDS_ACCESS_NOCONFIRMATION_PRINTONMYPRINTER_SERVER", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.subject);
        kltest::LogFileCapture log(klhelper::LogLevelError);
        const std::size_t before = boxes.Requests().size();
        client->SetAccessPending(c.subject, c.pending);
        client->Received_KLCommand(Answer(c.subject, c.granted));
        const auto messages = BoxMessages();
        ASSERT_EQ(messages.size(), before + 1);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), c.text);
        EXPECT_EQ(log.Contains("Wrong Access :"), c.wrongAccess);
    }
}

// The partner asks to change sides: the user's answer in the box decides,
// and only a granted answer lets the partner's change of sides through.
TEST_F(CClientAccessControlTest, ThePartnerChangesSidesOnlyAfterTheUserShowedTheScreen)
{
    for (const int button : {0, 1})
    {
        SCOPED_TRACE(button);
        // A controller that goes closes its socket: each its own.
        socket = klshared::CPseudoSocket::Create();
        socket->SetSocketID(kAccessSession);
        client = kltest::TestableClient::Make(param);
        client->SetPseudoSocket(socket);
        auto ask = Confirmation(3);
        ask->AddParamUInt(5, 15);
        client->Received_KLCommand(ask);
        const BCommand box = boxes.Requests().back();
        EXPECT_EQ(box.GetParamString(19).second, L"IDS_ACCESS_CONFIRMDIRCHANGE");
        EXPECT_EQ(box.GetParamUInt(10).second, 15u);
        EXPECT_EQ(box.GetParamUInt(11).second, 1u);
        endpoint->TakeSent();
        ASSERT_TRUE(boxes.Press(box, button));

        const auto answers = SentToPartner(22);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].GetParamUInt(1).second, 3u);
        EXPECT_EQ(answers[0].GetParamUChar(2).second, button == 0 ? 1 : 0);

        auto change = std::make_shared<BCommand>(BCommand(9, 4, nullptr));
        change->AddParamUInt(0, 1);
        change->AddParam(248, klhelper::SerializeParticipantIdentifier(kAsker));
        client->Received_KLCommand(change);
        const auto changes = SentToPartner(9);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].GetParamUInt(0).second, button == 0 ? 1u : 0u);
        EXPECT_EQ(client->GetLeaveThread(), button == 0);
    }
}

TEST_F(CClientAccessControlTest, TheSessionsRecordFollowsThePartnersSupport)
{
    param->accessControl = RCAccessControl(RCAccessControl::kCustomProfile);
    client->SetOwnAccessControl(
        RCAccessControl(RCAccessControl::kCustomProfile)
            .SetRemoteControl(klclientbase::AccessAllowed)
            .SetFileTransfer(klclientbase::AccessAllowed)
            .SetAllowPartnerViewDesktop(klclientbase::AccessAfterConfirmation));
    auto partner = std::make_shared<BCommand>(BCommand(23, 4, nullptr));
    klclientbase::KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(
        RCAccessControl(RCAccessControl::kCustomProfile)
            .SetRemoteControl(klclientbase::AccessAfterConfirmation)
            .SetFileTransfer(klclientbase::AccessAllowed),
        *partner);

    // With the partner's support: the stricter of both, and input follows.
    client->Received_KLCommand(partner);
    EXPECT_EQ(client->GetAccessControl().GetRemoteControl(), klclientbase::AccessAfterConfirmation);
    EXPECT_FALSE(client->IsInputAllowed());
    const auto sent = SentToPartner(23);
    ASSERT_EQ(sent.size(), 1u);
    RCAccessControl echoed;
    klclientbase::KLCommandAccessControlHelper::ApplyAccessControlFromKLCommand(echoed, sent[0]);
    EXPECT_EQ(echoed.GetRemoteControl(), klclientbase::AccessAfterConfirmation);

    // Without it: the own record alone, changing sides denied while this
    // machine takes no incoming sessions.
    settings->SetProperty(L"Security_AcceptIncoming", klhelper::PropertyValue(false), true,
                          klhelper::ChangedByLogic);
    client->GetClientRemoteState()->remoteAccessControlSupported().Set(false);
    client->UpdateConnectionAccess();
    EXPECT_EQ(client->GetAccessControl().GetRemoteControl(), klclientbase::AccessAllowed);
    EXPECT_EQ(client->GetAccessControl().GetSwitchSides(), klclientbase::AccessDenied);
}

TEST_F(CClientAccessControlTest, ThePartnersRecordAsksToSeeTheScreenOnceAndDisablesInputAsWanted)
{
    struct Case
    {
        const char* name;
        int viewDesktop;
        bool ownFlag;
        bool blackScreen;
        bool viewRequest;
        std::vector<std::uint32_t> inputPermissions;
    };
    const Case cases[] = {
        {"view after confirmation", klclientbase::AccessAfterConfirmation, false, false, true, {}},
        {"view allowed", klclientbase::AccessAllowed, false, false, false, {}},
        {"input off", klclientbase::AccessAllowed, true, false, false, {1, 1}},
        {"input off, black screen", klclientbase::AccessAllowed, true, true, false, {2, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        settings->SetProperty(L"Remote_BlackScreen", klhelper::PropertyValue(c.blackScreen), true,
                              klhelper::ChangedByLogic);
        // A session that ends closes its socket: each case has its own.
        auto caseSocket = klshared::CPseudoSocket::Create();
        caseSocket->SetSocketID(kAccessSession);
        auto session = kltest::TestableClient::Make(param);
        session->SetPseudoSocket(caseSocket);
        session->SetParticipantIdentifier(kAsker);
        session->GetClientRemoteState()->remoteAccessControl2Supported().Set(true);
        RCAccessControl own(RCAccessControl::kCustomProfile);
        own.SetAllowPartnerViewDesktop(c.viewDesktop)
            .SetAllowDisableRemoteInput(klclientbase::AccessAllowed);
        own.SetFlag(c.ownFlag);
        session->SetOwnAccessControl(own);
        auto partner = std::make_shared<BCommand>(BCommand(23, 4, nullptr));
        klclientbase::KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(
            RCAccessControl(RCAccessControl::kCustomProfile)
                .SetAllowPartnerViewDesktop(klclientbase::AccessAllowed)
                .SetAllowDisableRemoteInput(klclientbase::AccessAllowed),
            *partner);
        endpoint->TakeSent();
        const std::size_t boxesBefore = boxes.Requests().size();

        // The partner's record may come more than once.
        session->Received_KLCommand(partner);
        session->Received_KLCommand(std::make_shared<BCommand>(*partner));

        std::vector<std::uint32_t> viewRequests;
        std::vector<std::uint32_t> permissions;
        for (const Sent& sent : endpoint->TakeSent())
        {
            const BCommand& command = sent.command;
            if (command.GetParamUChar(254).second != 4)
            {
                continue;
            }
            if (command.GetCommandType() == 22)
            {
                viewRequests.push_back(command.GetParamUInt(1).second);
            }
            else if (command.GetCommandType() == 17)
            {
                permissions.push_back(command.GetParamUInt(0).second);
            }
        }
        EXPECT_EQ(viewRequests,
                  c.viewRequest ? std::vector<std::uint32_t>{6} : std::vector<std::uint32_t>{});
        EXPECT_EQ(session->IsAccessPending(6), c.viewRequest);
        EXPECT_EQ(permissions, c.inputPermissions);
        const auto requests = boxes.Requests();
        ASSERT_EQ(requests.size(), boxesBefore + (c.viewRequest ? 1 : 0));
        if (c.viewRequest)
        {
            EXPECT_EQ(requests.back().GetParamString(18).second,
                      L"IDS_ACCESS_ACCESSCONTROL_CAPTION");
            EXPECT_EQ(requests.back().GetParamString(19).second, L"IDS_ACCESS_WAITFORCONFIRMATION");
        }
        session->CloseAllMessageBoxes();
    }
}

}  // namespace
}  // namespace klgui

namespace klgui
{
namespace
{

// The session's real file-transfer window: the data transceiver of the
// session and the window logic are made as the application makes them.
class CClientFileTransferTest : public CClientAccessControlTest
{
protected:
    CClientFileTransferTest()
    {
        IDataTransceiverManagerGUI::SetFactory(&DataTransceiverManagerGUI::Create);
        CFileTransferWindowClient::SetFactory(
            [this](const std::weak_ptr<CServerClientBaseGUI>& session)
            {
                FileTransferWindowClient::Environment environment;
                environment.questions = [](const FileTransferQuestion&) { return -1; };
                environment.progressTimer = false;
                made.push_back(FileTransferWindowClient::CreateWith(session, environment));
                return made.back();
            });
    }
    ~CClientFileTransferTest() override
    {
        for (const auto& window : made)
        {
            window->Close();
        }
        CFileTransferWindowClient::SetFactory(nullptr);
        IDataTransceiverManagerGUI::SetFactory(nullptr);
    }

    std::shared_ptr<kltest::TestableClient> ClientWithFileTransfer(int access)
    {
        param->accessControl.SetFileTransfer(access);
        auto controller = kltest::TestableClient::Make(param);
        controller->SetPseudoSocket(socket);
        controller->SetParticipantIdentifier(kAsker);
        controller->AttachDataTransceiverManager();
        return controller;
    }

    // The window's client thread asks the partner for a session (200).
    bool AsksForASession()
    {
        return kltest::WaitUntil([this] { return !SentToPartner(200).empty(); });
    }

    std::vector<std::shared_ptr<FileTransferWindowClient>> made;
};

TEST_F(CClientFileTransferTest, TheWindowOpensByTheFileTransferValueAndComesForwardAfterwards)
{
    // Allowed: opened at once, its thread asks the partner for a session,
    // and the next call brings the same window forward.
    auto allowed = ClientWithFileTransfer(klclientbase::AccessAllowed);
    EXPECT_EQ(allowed->OpenFileTransfer(), 1);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0]->IsWindowVisible());
    EXPECT_TRUE(AsksForASession());
    made[0]->GetWindow()->Hide();
    EXPECT_EQ(allowed->OpenFileTransfer(), 1);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0]->IsWindowVisible());
    EXPECT_EQ(allowed->GetFileTransferWindow(), made[0]);
    made[0]->Close();

    // Denied: the refusal box without traffic, no window.
    endpoint->TakeSent();
    auto denied = ClientWithFileTransfer(klclientbase::AccessDenied);
    EXPECT_EQ(denied->OpenFileTransfer(), 0);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_TRUE(SentToPartner(22).empty());
    EXPECT_FALSE(BoxMessages().empty());

    // After confirmation: the partner is asked; its grant opens the window.
    auto asking = ClientWithFileTransfer(klclientbase::AccessAfterConfirmation);
    EXPECT_EQ(asking->OpenFileTransfer(), 0);
    const auto requests = SentToPartner(22);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].GetParamUInt(1).second, 0u);
    EXPECT_EQ(made.size(), 1u);
    asking->Received_KLCommand(Answer(0, true));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(made[1]->IsWindowVisible());
    EXPECT_TRUE(AsksForASession());
}

}  // namespace
}  // namespace klgui
