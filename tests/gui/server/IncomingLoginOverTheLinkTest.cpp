// The receiving side's partner login as the running application serves it:
// the incoming side registers its handler on the interface's real IPC
// endpoint, and a session start with the server-login flag from the network
// side starts a login that greets the partner through that link.
#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "gui/server/CServerGUI.h"
#include "ipc/InterProcessGUI.h"
#include "session/login/LoginCommands.h"
#include "session/login/LoginManager.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/ipc/ScriptedIpcService.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using kltest::ScriptedIpcService;
using namespace klinterprocessbase;

class InterfaceLink : public InterProcessGUI
{
public:
    explicit InterfaceLink(std::shared_ptr<klhelper::ISettings> settings)
        : InterProcessGUI(kProcessType, std::move(settings))
    {
    }
    using InterProcessBase::Disconnect;
    void TerminateProcess() override {}
};

TEST(IncomingLoginOverTheLinkTest, AServerLoginStartFromTheNetworkSideGreetsThePartner)
{
    constexpr std::uint32_t kSessionID = 7301;
    kltest::GuiSettingsFixture settings;
    const auto service = ScriptedIpcService::Create({});
    const auto server = service->GetIntraProcessServer();
    InterProcessGUI::SetIntraProcessServerSource([server] { return server; });
    const auto link = std::make_shared<InterfaceLink>(klshared::GetUserSettings());
    InterProcessBase::SetEndpoint(link);
    link->ConnectIntraProcess();
    ASSERT_EQ(link->GetState(), InterProcessBase::StateConnected);
    link->EnableCommandProcessing(true);

    const auto incomingSide = CServerGUI::Create();
    incomingSide->RegisterCommandHandler();

    BCommand start(1, ClassSessionManager, nullptr);
    start.AddParamUInt(252, kSessionID);
    start.AddParamUInt(1, 4711);
    start.AddParamUInt(14, 1);
    ASSERT_TRUE(service->Send(start));

    // The login's first words to the partner travel on the session's channel.
    EXPECT_TRUE(service->WaitForCommand(
        [](const BCommand& command)
        {
            return GetCommandClass(command) == ClassSession &&
                   command.GetParamUInt(252).second == kSessionID &&
                   klshared::login::IsLoginCommand(command, klshared::login::KLCmdNegotiateVersion);
        }));
    EXPECT_TRUE(klshared::LoginManager::GetInstance()->FindLogin(kSessionID));

    klshared::LoginManager::GetInstance()->EndAllLogins();
    InterProcessGUI::SetIntraProcessServerSource(nullptr);
    link->Disconnect(ReasonUserEnd);
    service->CloseConnections();
    link->JoinWorker();
    InterProcessBase::SetEndpoint(nullptr);
}

}  // namespace
}  // namespace klgui
