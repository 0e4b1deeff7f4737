// The first session password as the start-up makes it: the incoming-side
// object generates it, and the main window shows it once this computer is
// reachable.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/edition/mainwindow/MainWindowControllerBase.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerGUI.h"
#include "tests/gui/edition/MainWindowFixture.h"

namespace kltest
{
namespace
{

TEST(SessionPasswordStartupTest, TheFirstPasswordIsMadeAtStartAndShownOnceReachable)
{
    MainWindowFixture fixture;
    fixture.Set(L"Security_AcceptIncoming", true);
    fixture.Set(L"Security_PasswordStrength", 1);
    const auto server = klgui::CServerGUI::Create();
    klgui::SetServerGUI(server);
    server->Initialize();
    server->GenerateNewSessionPassword(0);
    fixture.m_queue.RunAll();

    const std::wstring password = fixture.m_settings.Settings().GetString(L"SessionPasswordText");
    EXPECT_EQ(password.size(), 6u);
    EXPECT_EQ(fixture.m_controller->GetPassword(), L"-");

    fixture.Set(L"ClientIdOfSession", 123456789);
    fixture.Set(L"Is_Logged_In", true);
    EXPECT_EQ(fixture.m_controller->GetPassword(), password);

    // A later start keeps the password it finds.
    server->GenerateNewSessionPassword(0);
    fixture.m_queue.RunAll();
    EXPECT_EQ(fixture.m_controller->GetPassword(), password);

    server->Shutdown();
    klgui::SetServerGUI(nullptr);
}

}  // namespace
}  // namespace kltest
