#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/controls/KLBackgroundView.h"
#include "gui/mainwindow/dialogs/KLWindowController.h"
#include "platform/application/loop/Application.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowStack.h"
#include "platform/application/windows/views/ButtonView.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/gui/support/GuiSettingsFixture.h"

namespace klgui
{
namespace
{

using klplatform::WindowFrame;

// Records which windows were kept from remote input.
struct BlockedWindows
{
    BlockedWindows()
    {
        KLWindowController::SetRemoteInputBlocker([this](std::int64_t number)
                                                  { numbers.push_back(number); });
    }
    ~BlockedWindows() { KLWindowController::SetRemoteInputBlocker(nullptr); }
    std::vector<std::int64_t> numbers;
};

TEST(KLWindowControllerPlacementTest, AtLoadTheButtonBarSitsInTheFooterOfTheBackground)
{
    const auto controller = std::make_shared<KLWindowController>("Placement Bar");
    const auto window = controller->GetWindow();
    window->SetFrame({0, 0, 400, 300});
    const auto content = window->GetContentView();
    const auto ok = std::make_shared<klplatform::ButtonView>("OK");
    ok->SetFrame({250, 12, 10, 32});
    ok->SetAutoresizingMask(klplatform::kViewMinXMargin);
    content->AddSubview(ok);
    controller->AwakeFromNib();

    const auto subviews = content->GetSubviews();
    ASSERT_EQ(subviews.size(), 2U);
    const auto background = std::dynamic_pointer_cast<KLBackgroundView>(subviews.front());
    ASSERT_TRUE(background);
    EXPECT_EQ(background->GetBackgroundID(), 2);
    EXPECT_EQ(background->GetFooterHeight(), 70);
    // 90 wide, 10 from the right edge, centred in the 70-point footer.
    EXPECT_EQ(ok->GetFrame(), (WindowFrame{300, 17.5, 90, 32}));
    // Centred on the screen.
    EXPECT_EQ(window->GetFrame(), (WindowFrame{520, 300, 400, 300}));
}

TEST(KLWindowControllerPlacementTest, WindowsHangBelowThePointerOrAViewInsideTheVisibleScreen)
{
    BlockedWindows blocked;
    const auto controller = std::make_shared<KLWindowController>("Placement Below");
    const auto window = controller->GetWindow();
    window->SetFrame({0, 0, 300, 200});
    klplatform::SetPointerLocation({500, 600});

    struct Case
    {
        klplatform::ViewPoint pointer;
        klplatform::ViewPoint offset;
        WindowFrame frame;
    };
    const std::vector<Case> cases = {
        {{500, 600}, {0, 0}, {500, 400, 300, 200}},
        {{500, 600}, {10, -5}, {510, 395, 300, 200}},
        // Sticking out on the right: moved left to the visible edge.
        {{1300, 600}, {0, 0}, {1140, 400, 300, 200}},
        // Below the bottom: lifted to it.
        {{100, 50}, {0, 0}, {100, 0, 300, 200}},
        // Beyond the left or top edge it stays.
        {{-50, 1000}, {0, 0}, {-50, 800, 300, 200}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.pointer.x) + "," + std::to_string(c.pointer.y));
        klplatform::SetPointerLocation(c.pointer);
        testing::internal::CaptureStdout();
        controller->ShowWindowBelowCursorPositionWithModifier(c.offset);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(window->GetFrame(), c.frame);
        EXPECT_TRUE(controller->IsVisible());
    }

    const auto anchorWindow = klplatform::HeadlessWindow::Create("Placement Anchor");
    anchorWindow->SetFrame({200, 300, 400, 300});
    const auto anchor = std::make_shared<klplatform::HeadlessView>();
    anchor->SetFrame({20, 250, 100, 30});
    anchorWindow->GetContentView()->AddSubview(anchor);
    testing::internal::CaptureStdout();
    controller->ShowWindowBelowView(*anchor, {0, 0});
    testing::internal::GetCapturedStdout();
    // Top edge at the view's lower edge on the screen (300 + 250).
    EXPECT_EQ(window->GetFrame(), (WindowFrame{220, 350, 300, 200}));
    EXPECT_EQ(blocked.numbers.back(), window->GetNumber());
    testing::internal::CaptureStdout();
    controller->Close();
    testing::internal::GetCapturedStdout();
}

TEST(KLWindowControllerPlacementTest, AlwaysOnlineBringsTheWindowToTheFront)
{
    BlockedWindows blocked;
    kltest::GuiSettingsFixture settings;
    ::KLUserDefaults::SetUserSettingsResolverFactory(
        [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
    ::KLUserDefaults::ResetKLUserDefaults();
    const auto controller = std::make_shared<KLWindowController>("Placement Front");
    const auto number = controller->WindowNumber();
    auto& application = klplatform::Application::Instance();

    struct Case
    {
        bool alwaysOnline;
        bool key;
        bool active;
    };
    for (const Case c : {Case{false, false, false}, Case{true, true, true}})
    {
        SCOPED_TRACE(c.alwaysOnline);
        settings.Set(L"Always_Online", c.alwaysOnline);
        klplatform::MakeKeyAndOrderFront(0);
        application.Deactivate();
        EXPECT_EQ(controller->ShouldBringToFront(), c.alwaysOnline);
        testing::internal::CaptureStdout();
        controller->ShowWindow();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(controller->IsVisible());
        EXPECT_EQ(controller->IsWindowKeyWindow(), c.key);
        EXPECT_EQ(application.IsActive(), c.active);
        EXPECT_EQ(blocked.numbers.back(), number);
    }
    ::KLUserDefaults::ResetKLUserDefaults();
    ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
    klplatform::SetMiniaturized(number, true);
    EXPECT_TRUE(controller->IsMiniaturized());
    testing::internal::CaptureStdout();
    controller->Close();
    testing::internal::GetCapturedStdout();
    // Miniaturised counts as visible.
    EXPECT_TRUE(controller->IsVisible());
    klplatform::SetMiniaturized(number, false);
    EXPECT_FALSE(controller->IsVisible());
}

}  // namespace
}  // namespace klgui
