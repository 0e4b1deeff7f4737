// The incoming side on the interface's real service link: the network side
// in the same process announces a session (class 2, type 5) through the
// link's own dispatch, as it does in the running application, and the
// control panel prints.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerGUI.h"
#include "gui/server/SessionManagerServer.h"
#include "ipc/InterProcessGUI.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"

namespace kltest
{
namespace
{

class InterfaceLink : public klgui::InterProcessGUI
{
public:
    explicit InterfaceLink(std::shared_ptr<klhelper::ISettings> settings)
        : InterProcessGUI(kProcessType, std::move(settings))
    {
    }
    using InterProcessBase::Disconnect;
    void TerminateProcess() override {}
};

class IncomingServiceLinkTest : public ::testing::Test
{
protected:
    IncomingServiceLinkTest()
    {
        klshared::SetUserSettings(m_settings);
        klinterprocessbase::InterProcessBase::SetEndpoint(m_link);
    }
    ~IncomingServiceLinkTest() override
    {
        if (const auto manager = klgui::SessionManagerServer::Peek())
        {
            manager->Shutdown();
        }
        klgui::SetServerGUI(nullptr);
        klgui::CServerControl::SetInstance(nullptr);
        m_link->Disconnect(klinterprocessbase::ReasonUserEnd);
        m_link->JoinWorker();
        klinterprocessbase::InterProcessBase::SetEndpoint(nullptr);
        klshared::SetUserSettings(nullptr);
    }

    SettingsTestHome m_home;
    std::shared_ptr<klgui::UserSettingsGUI> m_settings = klgui::CreateUserSettingsGUI().first;
    std::shared_ptr<InterfaceLink> m_link = std::make_shared<InterfaceLink>(m_settings);
};

TEST_F(IncomingServiceLinkTest, AnAnnouncedSessionReachesTheManagerAndThePanelPrints)
{
    // As the start-up does it: the managers after the link, then the
    // incoming-side object with its first session password.
    if (const auto stale = klgui::SessionManagerServer::Peek())
    {
        stale->Shutdown();
    }
    const auto manager = klgui::SessionManagerServer::GetInstance();
    const auto server = klgui::CServerGUI::Create();
    klgui::SetServerGUI(server);
    server->RegisterCommandHandler();
    server->Initialize();
    server->GenerateNewSessionPassword(0);
    EXPECT_FALSE(m_settings->GetString(klshared::UserSettingsKeys::SessionPasswordText).empty());

    namespace sessioninformation = klhelper::incomingservice::sessioninformation;
    klhelper::BCommand announcement(sessioninformation::kType, sessioninformation::kClass, nullptr);
    announcement.AddParamUInt(klhelper::ipclink::ParamSessionId, 4711);
    announcement.AddParamUInt(sessioninformation::kConnectionMode, 1);
    announcement.AddParamUInt(sessioninformation::kPartnerId, 123456789);
    m_link->SendCommand(announcement, klgui::InterProcessGUI::kProcessType);

    ASSERT_TRUE(WaitUntil([&] { return manager->FindServerThreadInfo(4711) != nullptr; }));
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            const auto control = klgui::CServerControl::GetInstance();
            return control && control->IsShown();
        }));
    const auto window = klplatform::HeadlessWindow::Find(
        std::to_string(klgui::CServerControl::GetInstance()->GetWindowNumber()));
    ASSERT_TRUE(window);
    EXPECT_GT(window->GetPrintCount(), 0);
}

}  // namespace
}  // namespace kltest
