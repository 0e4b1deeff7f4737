#include "gui/edition/ServerGUIInterface.h"

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerGUI.h"
#include "gui/server/SessionManagerServer.h"
#include "gui/server/panel/ServerControlOSX.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

class ServerGUIInterfaceTest : public ::testing::Test
{
protected:
    ~ServerGUIInterfaceTest() override
    {
        // The process-wide session manager a test made goes with it: a later
        // test would otherwise find an incoming side.
        if (const auto manager = klgui::SessionManagerServer::Peek())
        {
            manager->Shutdown();
        }
        klgui::SetServerGUI(nullptr);
        klgui::CServerControl::SetInstance(nullptr);
    }

    std::shared_ptr<kltest::RecordingIpcEndpoint> m_endpoint =
        std::make_shared<kltest::RecordingIpcEndpoint>(2, 1 | 4);
    kltest::ScopedIpcEndpoint m_scope{m_endpoint};
    ServerGUIInterface m_facade;
};

TEST_F(ServerGUIInterfaceTest, WithoutTheIncomingSideEveryMethodIsANoOp)
{
    m_facade.BlockKolmarinthWindowForRemoteInput(3);
    m_facade.AddWindowToMeetingBlacklist(3);
    m_facade.RemoveWindowFromMeetingBlacklist(3);
    m_facade.EnforcePasswordSecurity(3);
    m_facade.GenerateNewSessionPassword(true);
    m_facade.RemoveAllServerThreads();
    EXPECT_FALSE(m_facade.AnyOutgoingConnections());
    EXPECT_TRUE(m_endpoint->TakeSent().empty());
}

TEST_F(ServerGUIInterfaceTest, AWindowBlockedTwiceIsSentOnce)
{
    const auto server = klgui::CServerGUI::Create();
    klgui::SetServerGUI(server);
    m_facade.BlockKolmarinthWindowForRemoteInput(3);
    m_facade.BlockKolmarinthWindowForRemoteInput(3);
    m_facade.BlockKolmarinthWindowForRemoteInput(-2);
    const auto sent = m_endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].mask, 4u);
    EXPECT_EQ(sent[0].command.GetCommandType(), 24);
    EXPECT_EQ(sent[0].command.GetParamUChar(254).second, 1);
    // The whole set, little-endian 8-byte identifiers, sign-extended.
    const std::vector<std::uint8_t> first = {3, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> both = {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                            3,    0,    0,    0,    0,    0,    0,    0};
    const auto bytes = [](const klhelper::BCommand& command)
    {
        const auto array = command.GetParamByteArray(1);
        return std::vector<std::uint8_t>(array.GetData(), array.GetData() + array.GetLength());
    };
    EXPECT_EQ(bytes(sent[0].command), first);
    EXPECT_EQ(bytes(sent[1].command), both);
}

std::shared_ptr<klgui::CServerControl> PanelOfMode(std::uint32_t mode)
{
    auto panel = std::make_shared<klgui::ServerControlOSX>();
    panel->SetConnectionMode(mode);
    return panel;
}

TEST_F(ServerGUIInterfaceTest, TheMeetingBlacklistIsSentOnlyWhileAMeetingIsServed)
{
    klgui::SetServerGUI(klgui::CServerGUI::Create());
    m_facade.AddWindowToMeetingBlacklist(5);
    klgui::CServerControl::SetInstance(PanelOfMode(1));
    m_facade.AddWindowToMeetingBlacklist(5);
    EXPECT_TRUE(m_endpoint->TakeSent().empty());

    klgui::CServerControl::SetInstance(PanelOfMode(9));
    m_facade.AddWindowToMeetingBlacklist(5);
    m_facade.RemoveWindowFromMeetingBlacklist(5);
    const auto sent = m_endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index)
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(sent[index].mask, 4u);
        EXPECT_EQ(sent[index].command.GetCommandType(), 20);
        EXPECT_EQ(sent[index].command.GetParamUInt(4).second, index == 0 ? 20u : 21u);
        EXPECT_EQ(sent[index].command.GetParamINT64(2).second, 5);
    }
}

TEST_F(ServerGUIInterfaceTest, ItForwardsToTheObjectsThatExist)
{
    const auto server = klgui::CServerGUI::Create();
    klgui::SetServerGUI(server);
    m_facade.EnforcePasswordSecurity(3);
    EXPECT_EQ(server->GetEnforcedPasswordSecurity(), 3);

    const auto manager = klgui::SessionManagerServer::GetInstance();
    const int before = manager->GetRemovals();
    m_facade.RemoveAllServerThreads();
    EXPECT_EQ(manager->GetRemovals(), before + 1);
    EXPECT_EQ(manager->GetLastRemovalReason(), 0);
}

}  // namespace
