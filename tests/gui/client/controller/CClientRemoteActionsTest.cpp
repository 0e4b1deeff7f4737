#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/SessionFigureNotices.h"
#include "core/wire/session/AskConfirmationCommand.h"
#include "core/wire/session/RemoteActionCommands.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "gui/client/controller/AccessSubjects.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientRemoteState.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeMessageBoxInterface.h"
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
namespace askconfirmation = klhelper::askconfirmation;
namespace remoteaction = klshared::remoteaction;
namespace remotepoint = klshared::remotescreen::point;

constexpr std::uint32_t kActionSession = 7750;
const ParticipantIdentifier kActionPartner(500, kActionSession);

class CClientRemoteActionsTest : public kltest::ClientFixture
{
protected:
    CClientRemoteActionsTest() : ClientFixture(kActionSession), boxes(endpoint)
    {
        endpoint->SetConnectedPeerTypes(3);
        boxes.ReceiveLocally();
        settings->SetProperty(L"MsgBoxDefaultTimeout", klhelper::PropertyValue(25), true,
                              klhelper::ChangedByLogic);
        param->accessControl = RCAccessControl(RCAccessControl::kCustomProfile);
        MakeClient();
    }

    // A fresh controller on a fresh connection.
    void MakeClient()
    {
        socket = klshared::CPseudoSocket::Create();
        socket->SetSocketID(kActionSession);
        client = CClient::Create(param);
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(kActionPartner);
        endpoint->TakeSent();
    }

    // The session commands to the partner and the session values reported,
    // in the order they left.
    std::vector<std::string> Taken()
    {
        std::vector<std::string> taken;
        for (const Sent& sent : endpoint->TakeSent())
        {
            const BCommand& c = sent.command;
            if (c.GetCommandType() == klhelper::sessionstatistics::kType &&
                c.GetParamUChar(254).second == 2)
            {
                taken.push_back(
                    "value " +
                    std::to_string(
                        c.GetParamUInt(klhelper::ipccontrol::statisticsvalue::kSlot).second));
            }
            else if (c.GetParamUChar(254).second == 4)
            {
                EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(c.GetParam(247)),
                          kActionPartner);
                taken.push_back("command " + std::to_string(c.GetCommandType()));
            }
        }
        return taken;
    }

    kltest::FakeMessageBoxInterface boxes;
    std::shared_ptr<CClient> client;
};

TEST_F(CClientRemoteActionsTest, EachActionReportsItsValueAndSendsItsCommand)
{
    struct Case
    {
        const char* name;
        std::function<bool(CClient&)> act;
        std::vector<std::string> taken;
    };
    const Case cases[] = {
        {"ctrl-alt-del",
         [](CClient& c) { return c.SendCtrlAltDelete(); },
         {"value 42", "command 16"}},
        {"lock", [](CClient& c) { return c.SendLockWorkstation(); }, {"value 78", "command 57"}},
        {"auto lock", [](CClient& c) { return c.SendAutoLockOnSessionEnd(true); }, {"command 80"}},
        {"reboot", [](CClient& c) { return c.SendRemoteReboot(); }, {"value 45", "command 28"}},
        {"log off", [](CClient& c) { return c.SendRemoteLogoff(); }, {"value 46", "command 29"}},
        {"safe reboot",
         [](CClient& c) { return c.SendRemoteSafeReboot(); },
         {"value 48", "command 30"}},
        {"update", [](CClient& c) { return c.SendRemoteUpdate(true); }, {"value 47", "command 35"}},
        {"ui event", [](CClient& c) { return c.SendWindowsUIEvent(3); }, {"command 78"}},
        {"leave single window",
         [](CClient& c) { return c.SendLeaveSingleWindow(); },
         {"command 14"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.act(*client));
        EXPECT_EQ(Taken(), c.taken);
    }
    EXPECT_TRUE(boxes.Requests().empty());
}

TEST_F(CClientRemoteActionsTest, ParametersOfTheActions)
{
    client->SendLeaveSingleWindow();
    client->SendRemoteReboot();
    client->SendAutoLockOnSessionEnd(true);
    std::vector<BCommand> commands;
    for (const Sent& sent : endpoint->TakeSent())
    {
        if (sent.command.GetParamUChar(254).second == 4)
        {
            commands.push_back(sent.command);
        }
    }
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].GetParamUInt(remotepoint::kParamX).second, 4294967295u);
    EXPECT_EQ(commands[0].GetParamUInt(remotepoint::kParamY).second, 4294967295u);
    EXPECT_FALSE(client->IsSelectingSingleWindow());
    EXPECT_EQ(commands[1].GetParamUInt(remoteaction::confirmed::kParamCountDown).second, 25u);
    EXPECT_EQ(commands[2].GetParamUChar(remoteaction::lockoptions::kParamAutoLock).second, 1);

    // Without local input, a user-interface event is dropped.
    param->connectionMode = 9;
    MakeClient();
    client->Init();
    EXPECT_FALSE(client->SendWindowsUIEvent(3));
    EXPECT_TRUE(Taken().empty());
}

TEST_F(CClientRemoteActionsTest, AMultiUserPartnerConfirmsBeforeARebootGoesOut)
{
    param->historyFlag = true;
    param->partnerID = 123;
    param->historyValue1 = 456;
    MakeClient();
    boxes.AnswerAtOnce(1);
    EXPECT_FALSE(client->SendRemoteReboot());
    EXPECT_TRUE(Taken().empty());
    boxes.AnswerAtOnce(0);
    EXPECT_TRUE(client->SendRemoteReboot());
    EXPECT_EQ(Taken(), (std::vector<std::string>{"value 45", "command 28"}));
    const auto requests = boxes.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].GetParamString(19).second, L"IDS_REMOTE_REBOOT_MULTIUSER_WARNING");
    EXPECT_EQ(requests[1].GetParamVectorOfString(20).second.front(), L"123");
}

TEST_F(CClientRemoteActionsTest, DisablingThePartnersInputFollowsTheConsentRules)
{
    struct Case
    {
        const char* name;
        int disableInput;
        bool accessControl;
        bool granted;
        std::uint32_t permission;
        std::vector<std::string> taken;
        bool box;
    };
    const Case cases[] = {
        {"enable again, no check",
         klclientbase::AccessDenied,
         true,
         false,
         0,
         {"command 17"},
         false},
        {"allowed", klclientbase::AccessAllowed, true, false, 2, {"command 17"}, false},
        {"after confirmation asks",
         klclientbase::AccessAfterConfirmation,
         true,
         false,
         1,
         {"command 22"},
         false},
        // The partner's consent disables its input at once.
        {"after confirmation, consent arrives",
         klclientbase::AccessAfterConfirmation,
         true,
         true,
         1,
         {"command 23", "command 17"},
         false},
        {"after confirmation, old partner",
         klclientbase::AccessAfterConfirmation,
         false,
         false,
         1,
         {"command 17"},
         false},
        {"denied", klclientbase::AccessDenied, true, false, 1, {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        param->accessControl = RCAccessControl(RCAccessControl::kCustomProfile);
        param->accessControl.SetAllowDisableRemoteInput(c.disableInput);
        MakeClient();
        client->GetClientRemoteState()->remoteAccessControlSupported().Set(c.accessControl);
        if (c.granted)
        {
            client->SetAccessPending(2, true);
            auto answer = std::make_shared<BCommand>(BCommand(askconfirmation::kType, 4, nullptr));
            answer->AddParamUInt(askconfirmation::kParamSubject, SubjectDisableInput);
            const std::uint8_t yes = 1;
            answer->AddParam(askconfirmation::kParamGranted, &yes, 1);
            client->ReceivedAskConfirmation(*answer);
        }
        const std::size_t boxesBefore = boxes.Requests().size();
        if (!c.granted)
        {
            client->DisableServerInput(c.permission);
        }
        EXPECT_EQ(Taken(), c.taken);
        EXPECT_EQ(boxes.Requests().size() - boxesBefore, c.box ? 1u : 0u);
    }
}

TEST_F(CClientRemoteActionsTest, DuplicateRequestsAreSuppressedForTrackedSubjects)
{
    EXPECT_TRUE(client->RequestAccess(11));
    EXPECT_FALSE(client->RequestAccess(11));
    EXPECT_TRUE(client->RequestAccess(3));
    EXPECT_TRUE(client->RequestAccess(3));
    EXPECT_EQ(Taken(), (std::vector<std::string>{"command 22", "command 22", "command 22"}));
}

}  // namespace
}  // namespace klgui
