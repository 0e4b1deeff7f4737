#include "gui/client/window/ClientWindowCompanions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/text/TextConversion.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/window/ClientWindowBase.h"
#include "gui/client/window/ConnectionInfoController.h"
#include "gui/client/window/WaitingRoomController.h"
#include "gui/client/window/comment/SessionCommentViewController.h"
#include "gui/client/window/controllers/ClientWindowController.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/client/window/tabs/ClientTab.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/support/ManualTimerSource.h"

namespace klgui
{
namespace
{

using namespace std::chrono_literals;

constexpr std::uint32_t kCompanionsSession = 7640;
const klhelper::ParticipantIdentifier kCompanionsPartner(640, kCompanionsSession);

// One outgoing remote-control session shown in its window, with the
// companion windows installed as the application installs them; the test
// is the main thread.
class ClientWindowCompanionsTest : public kltest::ClientFixture
{
protected:
    ClientWindowCompanionsTest() : ClientFixture(kCompanionsSession)
    {
        testing::internal::CaptureStdout();
        ClientWindowBase::SetFactory(nullptr);
        ClientWindowMediator::SetMainThreadPoster([](std::function<void()> work) { work(); });
        InstallClientWindowCompanions(timers);
        param->partnerIDText = L"123 456 789";
        param->clientGUID = L"{c0ffee}";
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(kCompanionsPartner);
        client->SetSessionInfo(9999, 12345, L"LAN (direct)");
        client->EnsureRemoteDesktop(3, 1);
    }
    ~ClientWindowCompanionsTest() override
    {
        for (const auto& window : ClientWindowBase::GetAllWindows())
        {
            for (const auto& tab : window->GetTabs())
            {
                tab->Close(0);
            }
        }
        RemoveClientWindowCompanions();
        ClientWindowMediator::SetMainThreadPoster(nullptr);
        testing::internal::GetCapturedStdout();
    }

    void ShowPartnerScreen()
    {
        auto parameters = kltest::PartnerCommand(1);
        parameters->AddParamUInt(0, 640);
        parameters->AddParamUInt(1, 400);
        parameters->AddParamUInt(2, 32);
        parameters->AddParamUInt(3, 1);
        parameters->AddParamUInt(246, 3);
        client->Received_KLCommand(parameters);
    }
    std::shared_ptr<ClientWindowMediator> Mediator() const
    {
        const auto desktop = client->FindRemoteDesktop(3);
        const auto tab =
            std::dynamic_pointer_cast<ClientTab>(desktop ? desktop->GetClientTab() : nullptr);
        return tab ? tab->GetMediator() : nullptr;
    }
    std::shared_ptr<klplatform::HeadlessWindow> RemoteControlWindow() const
    {
        return Mediator()->GetClientWindowController()->GetWindow();
    }
    bool Act(const std::string& verb, const std::shared_ptr<klplatform::HeadlessWindow>& window,
             const std::string& rest = "")
    {
        return klplatform::HandleWindowCommandLine(verb + " " +
                                                   std::to_string(window->GetNumber()) + rest)
            .acted;
    }

    std::shared_ptr<kltest::ManualTimerSource> timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
};

TEST_F(ClientWindowCompanionsTest, ConnectionInformationLivesAboveTheWindowUntilItCloses)
{
    ShowPartnerScreen();
    const auto mediator = Mediator();
    const auto parent = RemoteControlWindow();
    ASSERT_TRUE(Act("choose", parent, " Extras > Connection information"));
    const auto info = CompanionConnectionInfo(mediator);
    ASSERT_TRUE(info);
    const auto window = info->GetWindow();
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(parent->GetChildWindows(), std::vector<std::int64_t>{window->GetNumber()});
    EXPECT_EQ(window->GetLabel("Traffic"), "12 kB / 9999 Bytes");
    client->SetSessionInfo(20000, 30000, L"Router");
    timers->Advance(1s);
    EXPECT_EQ(window->GetLabel("Traffic"), "30 kB / 20 kB");

    // Chosen again: the same window.
    ASSERT_TRUE(Act("choose", parent, " Extras > Connection information"));
    EXPECT_EQ(CompanionConnectionInfo(mediator), info);

    // The user closes it: the remote-control window lets it go, and the
    // next choice opens a new one.
    ASSERT_TRUE(Act("close", window));
    EXPECT_FALSE(CompanionConnectionInfo(mediator));
    EXPECT_TRUE(parent->GetChildWindows().empty());
    ASSERT_TRUE(Act("choose", parent, " Extras > Connection information"));
    const auto second = CompanionConnectionInfo(mediator);
    ASSERT_TRUE(second);
    ASSERT_NE(second, info);

    // Closing the remote-control window closes it and stops its refresh.
    ASSERT_TRUE(Act("close", parent));
    EXPECT_FALSE(second->GetWindow()->IsVisible());
    EXPECT_FALSE(CompanionConnectionInfo(mediator));
    EXPECT_EQ(timers->Pending(), 0u);
}

TEST_F(ClientWindowCompanionsTest, TheCommentItemOpensTheCommentOfTheSession)
{
    ShowPartnerScreen();
    const auto mediator = Mediator();
    mediator->GetClientWindowController()->ToolbarClicked(
        ClientWindowController::kSessionCommentTag);
    const auto comment = CompanionSessionComment(mediator);
    ASSERT_TRUE(comment);
    const auto window = comment->GetWindow();
    EXPECT_TRUE(window->IsVisible());
    ASSERT_TRUE(comment->GetTargetURL());
    EXPECT_NE(comment->GetTargetURL()->find(L"clientguid=%7bc0ffee%7d&"), std::wstring::npos)
        << klhelper::WStringToUtf8(*comment->GetTargetURL());

    // The page asks to be closed; the item then makes a new one.
    comment->LoadAddress(SessionCommentViewController::kCloseAddress);
    EXPECT_FALSE(window->IsVisible());
    mediator->OpenSessionComment();
    const auto again = CompanionSessionComment(mediator);
    ASSERT_TRUE(again);
    EXPECT_NE(again, comment);
    EXPECT_TRUE(again->GetWindow()->IsVisible());

    // The remote-control window closes: so does the comment.
    ASSERT_TRUE(Act("close", RemoteControlWindow()));
    EXPECT_FALSE(again->GetWindow()->IsVisible());
    EXPECT_FALSE(CompanionSessionComment(mediator));
}

TEST_F(ClientWindowCompanionsTest, ASessionWithoutACommentPageOpensNothing)
{
    // Kept out of the history, or unknown to the console.
    const std::function<void()> cases[] = {[this] { param->lanConnection = true; },
                                           [this] { param->clientGUID.clear(); }};
    for (const auto& setUp : cases)
    {
        setUp();
        Mediator()->OpenSessionComment();
        EXPECT_FALSE(CompanionSessionComment(Mediator()));
    }
}

TEST_F(ClientWindowCompanionsTest, TheWaitingRoomShowsWhileConnectingAndAsksTheMediatorToClose)
{
    const auto mediator = Mediator();
    mediator->SetDisplayMode(ClientWindowMediator::kDisplayWaitingRoom);
    const auto room = CompanionWaitingRoom(mediator);
    ASSERT_TRUE(room);
    const auto window = room->GetWindow();
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(window->GetLabel("Status"), "Connecting to 123 456 789");
    EXPECT_FALSE(RemoteControlWindow()->IsVisible());

    mediator->SetDisplayMode(ClientWindowMediator::kDisplayClientWindow);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(RemoteControlWindow()->IsVisible());
    // Kept for the session.
    EXPECT_EQ(CompanionWaitingRoom(mediator), room);

    // The user closes the waiting room: the session's windows close.
    mediator->SetDisplayMode(ClientWindowMediator::kDisplayWaitingRoom);
    EXPECT_TRUE(window->IsVisible());
    ASSERT_TRUE(Act("close", window));
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(mediator->IsClosing());
    EXPECT_FALSE(CompanionWaitingRoom(mediator));
}

}  // namespace
}  // namespace klgui
