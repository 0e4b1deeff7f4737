#include "gui/server/recording/SessionPlayerViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/window/ClientWindowBase.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/client/window/tabs/ClientTab.h"
#include "platform/application/windows/HeadlessView.h"
#include "tests/gui/client/ClientTestSupport.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kPlayerSession = 7152;

// A played-back session with its remote screen: tab, window mediator and
// the player's view controller over the real mediator. The test is the
// main thread.
class SessionPlayerViewControllerTest : public kltest::ClientFixture
{
protected:
    SessionPlayerViewControllerTest() : ClientFixture(kPlayerSession)
    {
        param->connectionMode = ClientWindowMediator::kSessionPlayerMode;
        ClientWindowBase::SetFactory(nullptr);
        ClientWindowMediator::SetMainThreadPoster([](std::function<void()> work) { work(); });
        client->SetPseudoSocket(socket);
        client->EnsureRemoteDesktop(3, 1);
        ShowRecordedScreen(1920, 1080);
    }
    ~SessionPlayerViewControllerTest() override
    {
        controller.reset();
        for (const auto& window : ClientWindowBase::GetAllWindows())
        {
            for (const auto& tab : window->GetTabs())
            {
                tab->Close(0);
            }
        }
        ClientWindowMediator::SetMainThreadPoster(nullptr);
    }

    // The recording's display parameters: a bitmap of half the real size,
    // as a partner that scales its picture sends it.
    void ShowRecordedScreen(std::uint32_t realWidth, std::uint32_t realHeight)
    {
        // A session command (class 4) of type 1.
        auto parameters = std::make_shared<klhelper::BCommand>(klhelper::BCommand(1, 4, nullptr));
        parameters->AddParamUInt(0, realWidth / 2);
        parameters->AddParamUInt(1, realHeight / 2);
        parameters->AddParamUInt(2, 32);
        parameters->AddParamUInt(3, 1);
        parameters->AddParamUInt(7, 0);
        parameters->AddParamUInt(25, realWidth);
        parameters->AddParamUInt(26, realHeight);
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

    // Every change told to an observer of the two derived key paths.
    void Observe()
    {
        for (const char* key : {SessionPlayerViewController::kAuxiliaryAreaWidthKey,
                                SessionPlayerViewController::kMaximumSizeKey})
        {
            controller->AddObserver(key, [this](const std::string& keyPath, const BoundValue& value)
                                    { told.push_back(keyPath + "=" + StringValue(value)); });
        }
    }

    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
    std::unique_ptr<SessionPlayerViewController> controller;
    std::vector<std::string> told;
};

TEST_F(SessionPlayerViewControllerTest, TheVideoAreaWidensTheMaximumSizeOnlyWhileItIsShown)
{
    ASSERT_TRUE(Mediator());
    const struct
    {
        const char* name;
        std::optional<bool> hidden;  // none: no video area
        double auxiliary;
    } cases[] = {{"missing", std::nullopt, 0}, {"hidden", true, 0}, {"shown", false, 240}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        controller = std::make_unique<SessionPlayerViewController>(Mediator());
        EXPECT_EQ(controller->GetNibName(), "SessionPlayerView");
        std::shared_ptr<klplatform::HeadlessView> area;
        if (c.hidden)
        {
            area = std::make_shared<klplatform::HeadlessView>("View", "Video area");
            area->SetFrame({0, 0, 240, 1080});
            area->SetHidden(*c.hidden);
            controller->SetClientWindowVideoAreaView(area);
        }
        EXPECT_EQ(controller->AuxiliaryAreaWidth(), c.auxiliary);
        // The recording's real resolution, not its scaled bitmap.
        EXPECT_EQ(controller->MaximumSize(),
                  (SessionPlayerViewState::Size{1920 + c.auxiliary, 1080}));
    }
}

TEST_F(SessionPlayerViewControllerTest, ObserversHearTheDerivedSizesWhenAnInputChanges)
{
    controller = std::make_unique<SessionPlayerViewController>(Mediator());
    auto area = std::make_shared<klplatform::HeadlessView>("View", "Video area");
    area->SetFrame({0, 0, 240, 1080});
    Observe();

    // A new area counts as a change of its hidden flag.
    controller->SetClientWindowVideoAreaView(area);
    EXPECT_EQ(told, (std::vector<std::string>{"auxiliaryAreaWidth=240", "maximumSize=2160x1080"}));
    told.clear();
    controller->SetVideoAreaHidden(true);
    EXPECT_TRUE(area->IsHidden());
    EXPECT_EQ(told, (std::vector<std::string>{"auxiliaryAreaWidth=0", "maximumSize=1920x1080"}));
    told.clear();
    // Hiding what is hidden changes nothing.
    controller->SetVideoAreaHidden(true);
    EXPECT_TRUE(told.empty());

    // The recorded screen changes its resolution: only the maximum size
    // depends on it. The same parameters again are no change.
    ShowRecordedScreen(1280, 800);
    EXPECT_EQ(told, (std::vector<std::string>{"maximumSize=1280x800"}));
    told.clear();
    ShowRecordedScreen(1280, 800);
    EXPECT_TRUE(told.empty());

    // Once the window let go of its mediator the screen is not followed.
    controller->ResetMediator();
    ShowRecordedScreen(1920, 1080);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(controller->MaximumSize(), (SessionPlayerViewState::Size{0, 0}));
}

TEST_F(SessionPlayerViewControllerTest, AChangeTheControllerOutlivesIsNotTold)
{
    // A resolution change posted to the main thread arrives after the
    // window closed its player view.
    std::vector<std::function<void()>> posted;
    ClientWindowMediator::SetMainThreadPoster([&posted](std::function<void()> work)
                                              { posted.push_back(std::move(work)); });
    controller = std::make_unique<SessionPlayerViewController>(Mediator());
    Observe();
    ShowRecordedScreen(1280, 800);
    controller.reset();
    ClientWindowMediator::SetMainThreadPoster([](std::function<void()> work) { work(); });
    for (const auto& work : posted)
    {
        work();
    }
    EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace klgui
