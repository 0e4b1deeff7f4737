#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/dispatch/MainThreadCall.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/window/ClientWindowBase.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/client/window/tabs/ClientTab.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/client/ClientTestSupport.h"

namespace klgui
{
// Named, not anonymous: the test binary's unity batches share one scope.
namespace tablinktest
{

constexpr std::uint32_t kLinkSession = 7720;

// One outgoing session whose remote screen has its tab and window; the
// test's thread is the main thread.
class ClientTabRemoteDesktopLinkTest : public kltest::ClientFixture
{
protected:
    ClientTabRemoteDesktopLinkTest() : ClientFixture(kLinkSession)
    {
        ClientWindowBase::SetFactory(nullptr);
        ClientWindowMediator::SetMainThreadPoster([](std::function<void()> work) { work(); });
        SetMainThreadCall(main.call);
        client->SetPseudoSocket(socket);
        client->EnsureRemoteDesktop(3, 1);
    }
    ~ClientTabRemoteDesktopLinkTest() override
    {
        for (const auto& window : ClientWindowBase::GetAllWindows())
        {
            for (const auto& tab : window->GetTabs())
            {
                tab->Close(0);
            }
        }
        SetMainThreadCall(nullptr);
        ClientWindowMediator::SetMainThreadPoster(nullptr);
    }

    std::shared_ptr<CRemoteDesktop> Desktop() const { return client->FindRemoteDesktop(3); }
    std::shared_ptr<ClientTab> Tab() const
    {
        const auto desktop = Desktop();
        return std::dynamic_pointer_cast<ClientTab>(desktop ? desktop->GetClientTab() : nullptr);
    }

    kltest::MainThreadTestLoop main;
    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
};

TEST_F(ClientTabRemoteDesktopLinkTest, ATabSetsUpItsLinkWithItselfAndItsPanel)
{
    const auto tab = Tab();
    ASSERT_TRUE(tab);
    ClientTabRemoteDesktopLink* const link = tab->GetRemoteDesktopLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetClientTab(), tab);
    ASSERT_TRUE(link->GetPanel());
    EXPECT_EQ(link->GetPanel(), tab->GetRemoteDesktopPanel());
    EXPECT_EQ(link->GetPanel()->GetRemoteDesktop(), Desktop());
}

TEST_F(ClientTabRemoteDesktopLinkTest, TakingTheTabTiesThePanelsScreenToTheLinksTab)
{
    const auto tab = Tab();
    ASSERT_TRUE(tab);
    ClientTabRemoteDesktopLink* const link = tab->GetRemoteDesktopLink();
    const auto desktop = Desktop();
    desktop->SetClientTab(std::weak_ptr<ClientTabBase>());

    link->TakeTab();
    EXPECT_EQ(desktop->GetClientTab(), tab);

    // A tab replaced in the link is the one the screen is given.
    auto other = std::make_shared<ClientTab>(ClientTab::kRemoteControl, client,
                                             std::weak_ptr<ClientWindowBase>());
    link->SetClientTab(other);
    link->TakeTab();
    EXPECT_EQ(desktop->GetClientTab(), other);

    // Without a tab (gone) or without a panel the screen keeps its tab.
    other.reset();
    link->TakeTab();
    EXPECT_EQ(desktop->GetClientTab(), nullptr);
    link->SetClientTab(tab);
    const auto panel = link->GetPanel();
    link->SetPanel(nullptr);
    link->TakeTab();
    EXPECT_EQ(desktop->GetClientTab(), nullptr);
    link->SetPanel(panel);
    link->TakeTab();
    EXPECT_EQ(desktop->GetClientTab(), tab);
}

TEST_F(ClientTabRemoteDesktopLinkTest, AClosedTabsLinkLetsGoOfThePanel)
{
    const auto tab = Tab();
    ASSERT_TRUE(tab);
    ClientTabRemoteDesktopLink* const link = tab->GetRemoteDesktopLink();
    tab->OnWindowClosed(false);
    EXPECT_EQ(link->GetPanel(), nullptr);
    link->TakeTab();
    EXPECT_EQ(Desktop() ? Desktop()->GetClientTab() : nullptr, nullptr);
}

}  // namespace tablinktest
}  // namespace klgui
