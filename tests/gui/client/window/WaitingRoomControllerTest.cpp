#include "gui/client/window/WaitingRoomController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{

using klplatform::WindowFrame;

class WaitingRoomControllerTest : public ::testing::Test
{
protected:
    WaitingRoomControllerTest() { testing::internal::CaptureStdout(); }
    ~WaitingRoomControllerTest() override { testing::internal::GetCapturedStdout(); }

    bool UserCloses(const WaitingRoomController& room)
    {
        return klplatform::HandleWindowCommandLine("close " +
                                                   std::to_string(room.GetWindow()->GetNumber()))
            .acted;
    }
};

TEST_F(WaitingRoomControllerTest,
       TheRemoteControlContentShowsTheStatusAndProgressAndAsksBeforeClosing)
{
    bool allowed = false;
    int closed = 0;
    auto content = std::make_shared<RemoteControlWaitingRoomViewController>(
        [&allowed] { return allowed; }, [&closed] { ++closed; });
    content->SetConnectingTo(L"Ann");
    content->SetProgressText(L"Establishing the route");
    auto room = std::make_shared<WaitingRoomController>(content);
    room->ShowWindow();
    const auto window = room->GetWindow();
    EXPECT_EQ(window->GetLabel("Status"), "Connecting to Ann");
    EXPECT_EQ(window->GetLabel("Progress"), "Establishing the route");
    content->SetProgressText(L"Authenticating");
    room->UpdateContent();
    EXPECT_EQ(window->GetLabel("Progress"), "Authenticating");

    EXPECT_TRUE(UserCloses(*room));
    EXPECT_TRUE(window->IsVisible()) << "the mediator said no";
    EXPECT_EQ(closed, 0);
    allowed = true;
    EXPECT_TRUE(UserCloses(*room));
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(closed, 1);

    // Content without a mediator closes freely.
    auto free = std::make_shared<WaitingRoomController>(
        std::make_shared<RemoteControlWaitingRoomViewController>());
    free->ShowWindow();
    EXPECT_TRUE(UserCloses(*free));
    EXPECT_FALSE(free->GetWindow()->IsVisible());
}

TEST_F(WaitingRoomControllerTest, ThePlacementFollowsTheRemoteControlWindow)
{
    const WindowFrame minimum = WaitingRoomController::MinimumSize();
    const WindowFrame screen = klplatform::MainScreenFrame();
    struct Case
    {
        const char* name;
        WindowFrame sibling;
        WindowFrame expected;
    };
    const WindowFrame kept{11, 22, 600, 500};
    const Case cases[] = {
        {"an empty frame changes nothing", {100, 100, 0, 0}, kept},
        {"a large sibling lends its frame", {50, 60, 1024, 768}, {50, 60, 1024, 768}},
        {"exactly the minimum",
         {5, 6, minimum.width, minimum.height},
         {5, 6, minimum.width, minimum.height}},
        {"too narrow: the minimum at its left edge, tops level",
         {70, 300, 200, 500},
         {70, 300 + 500 - minimum.height, minimum.width, minimum.height}},
        {"too low on the screen: centred",
         {70, 10, 200, 100},
         {(screen.width - minimum.width) / 2, (screen.height - minimum.height) / 2, minimum.width,
          minimum.height}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WaitingRoomController room(std::make_shared<RemoteControlWaitingRoomViewController>());
        room.GetWindow()->SetFrame(kept);
        room.UpdateFrameForSiblingFrame(c.sibling);
        EXPECT_EQ(room.GetWindow()->GetFrame(), c.expected);
    }
}

}  // namespace
}  // namespace klgui
