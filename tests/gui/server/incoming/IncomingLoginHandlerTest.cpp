#include "gui/server/incoming/IncomingLoginHandler.h"

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/SessionStartNotice.h"
#include "session/login/LoginCommands.h"
#include "session/login/LoginManager.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeNetworkSide.h"
#include "tests/support/LoginTestSupport.h"
#include "tests/support/SettingsTestHome.h"

namespace klgui
{
namespace
{

klhelper::BCommand SessionStart(std::uint32_t sessionID, bool serverLogin)
{
    klhelper::BCommand start(klhelper::sessionstart::kType, klhelper::sessionstart::kClass,
                             nullptr);
    start.AddParamUInt(252, sessionID);
    start.AddParamUInt(klhelper::sessionstart::kPartner, 4711);
    if (serverLogin)
    {
        start.AddParamUInt(klhelper::sessionstart::kLoginInInterface, 1);
    }
    return start;
}

TEST(IncomingLoginHandlerTest, OnlyServerLoginStartsRunALoginOncePerSession)
{
    kltest::SettingsTestHome home;
    const auto network = std::make_shared<kltest::FakeNetworkSide>();
    kltest::ScopedSessionEndpoint scope{network};
    const auto handler =
        std::make_shared<IncomingLoginHandler>(std::make_shared<kltest::LoginClientSettings>());
    klinterprocessbase::CommandMap commands;
    handler->GetCommands(commands);
    EXPECT_EQ(commands[2][klinterprocessbase::PriorityIncomingSessions],
              klinterprocessbase::CommandTypeSet{1});

    const auto registry = klshared::LoginManager::GetInstance();
    // Incoming support sessions start no login in this program.
    EXPECT_FALSE(
        handler->HandleCommand(std::make_shared<klhelper::BCommand>(SessionStart(6101, false))));
    EXPECT_FALSE(registry->FindLogin(6101));

    network->Pair(6102, 16102);
    kltest::ScriptedPartner partner(16102);
    const auto start = std::make_shared<klhelper::BCommand>(SessionStart(6102, true));
    EXPECT_TRUE(handler->HandleCommand(start));
    const auto login = registry->FindLogin(6102);
    ASSERT_TRUE(login);
    // The login greets the partner with its version.
    const auto version = partner.Read();
    ASSERT_TRUE(version);
    EXPECT_TRUE(klshared::login::IsLoginCommand(*version, klshared::login::KLCmdNegotiateVersion));
    EXPECT_TRUE(handler->HandleCommand(start));
    EXPECT_EQ(registry->FindLogin(6102), login);
    registry->EndAllLogins();
}

}  // namespace
}  // namespace klgui
