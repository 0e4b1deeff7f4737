#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/controls/BuddyWindowStatusButton.h"
#include "gui/mainwindow/controls/KLBackgroundView.h"
#include "gui/mainwindow/controls/MouseOverButtons.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klgui
{
namespace
{

using klplatform::HeadlessWindow;
using klplatform::ImageRef;

const ImageRef kMute{"mute", 24, 24};
const ImageRef kMuteOver{"mute_over", 24, 24};

std::string PrintedLine(const klplatform::HeadlessView& view)
{
    const auto line = view.PrintedLine();
    return line ? line->first + ": " + line->second : "";
}

// Runs what is queued on the loop so far.
void RunQueued(klplatform::MainLoop& loop)
{
    loop.Post([&loop] { loop.Stop(); });
    loop.Run();
}

struct ImageButtonWindow
{
    ImageButtonWindow()
    {
        window->SetFrame({200, 100, 300, 200});
        button->SetToolTip("Mute");
        button->SetFrame({10, 10, 24, 24});
        window->GetContentView()->AddSubview(button);
        window->Show();
    }
    ~ImageButtonWindow() { window->Hide(); }

    std::unique_ptr<klplatform::MainLoop> loop = klplatform::MainLoop::Create();
    std::shared_ptr<HeadlessWindow> window = HeadlessWindow::Create("Mouse Over");
    std::shared_ptr<MouseOverImageButton> button =
        std::make_shared<MouseOverImageButton>(kMute, kMuteOver, *loop);
};

TEST(MouseOverControlsTest, TheImageButtonFollowsThePointerAndLosesItsStateWhenDisabled)
{
    ImageButtonWindow fixture;
    auto& button = *fixture.button;
    testing::internal::CaptureStdout();
    EXPECT_EQ(PrintedLine(button), "Image button Mute: default image");
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("move Mouse Over 20 20"));
    EXPECT_EQ(PrintedLine(button), "Image button Mute: mouse-over image");
    EXPECT_EQ(button.GetImage(), kMuteOver);

    // Disabled under the pointer: the default image, and enabling again does
    // not bring the mouse-over image back.
    button.SetEnabled(false);
    EXPECT_FALSE(button.IsMouseOverShown());
    EXPECT_EQ(button.GetImage(), kMute);
    button.SetEnabled(true);
    EXPECT_EQ(PrintedLine(button), "Image button Mute: default image");
    // ... until the pointer re-enters, or the check runs.
    button.VerifyMouseIsOverControl();
    EXPECT_FALSE(button.IsMouseOverShown());
    RunQueued(*fixture.loop);
    EXPECT_TRUE(button.IsMouseOverShown());
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("move Mouse Over 100 100"));
    EXPECT_EQ(PrintedLine(button), "Image button Mute: default image");
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("move Mouse Over 20 20"));
    EXPECT_EQ(PrintedLine(button), "Image button Mute: mouse-over image");

    // Moved away from a resting pointer.
    button.SetFrameOrigin(100, 100);
    button.VerifyMouseIsOverControl();
    RunQueued(*fixture.loop);
    EXPECT_EQ(PrintedLine(button), "Image button Mute: default image");
    testing::internal::GetCapturedStdout();
}

TEST(MouseOverControlsTest, AHiddenImageButtonKeepsItsImageWhenItsImagesChange)
{
    ImageButtonWindow fixture;
    auto& button = *fixture.button;
    button.SetHidden(true);
    button.SetDefaultImage({"unmute", 24, 24});
    EXPECT_EQ(button.GetImage(), kMute);
    button.SetHidden(false);
    button.SetMouseOverShown(false);
    EXPECT_EQ(button.GetImage(), (ImageRef{"unmute", 24, 24}));
}

TEST(MouseOverControlsTest, TheStateButtonPrintsHoverWhileThePointerIsOverIt)
{
    const auto window = HeadlessWindow::Create("State Button");
    window->SetFrame({0, 0, 300, 200});
    const auto button = std::make_shared<MouseOverStateButton>("Connect");
    button->SetFrame({10, 10, 90, 32});
    window->GetContentView()->AddSubview(button);
    window->GetContentView()->MovePointer({50, 20});
    EXPECT_EQ(PrintedLine(*button), "Button Connect: hover, 90x32");
    window->GetContentView()->MovePointer({150, 20});
    EXPECT_EQ(PrintedLine(*button), "Button Connect: 90x32");
}

TEST(MouseOverControlsTest, TheStatusCellDrawsImageTextAndAccessoryByState)
{
    const auto window = HeadlessWindow::Create("Status Button");
    window->SetFrame({0, 0, 300, 200});
    const auto status = std::make_shared<BuddyWindowStatusButton>();
    const Color grey{"grey", 128, 128, 128};
    const Color blue{"blue", 0, 0, 255};
    const Color dark{"dark", 0, 0, 64};
    // No mouse-over image: the default image shows under the pointer.
    status->SetLook({grey, grey, {"online", 16, 16}}, {blue, blue, {}},
                    {dark, dark, {"online_push", 16, 16}});
    status->SetAccessoryImage({"arrow", 8, 6});
    status->SetStatusText("Available");
    status->SetFrame({10, 10, 160, 24});
    status->SetMenu(std::make_shared<klplatform::HeadlessMenu>(
        klplatform::HeadlessMenu{"Status", {"Online", "Busy", "Away"}}));
    window->GetContentView()->AddSubview(status);

    EXPECT_EQ(PrintedLine(*status), "Status: [online] Available ▾");
    auto drawing = status->DrawInterior(160, 24);
    EXPECT_EQ(drawing.look.background, grey);
    ASSERT_TRUE(drawing.imageRect && drawing.accessoryRect && drawing.textRect);
    EXPECT_EQ(*drawing.imageRect, (klplatform::WindowFrame{2, 4, 16, 16}));
    EXPECT_EQ(*drawing.accessoryRect, (klplatform::WindowFrame{147, 9, 8, 6}));
    EXPECT_EQ(drawing.textRect->x, 25);

    window->GetContentView()->MovePointer({20, 20});
    drawing = status->DrawInterior(160, 24);
    EXPECT_EQ(drawing.look.background, blue);
    EXPECT_EQ(drawing.look.image, (ImageRef{"online", 16, 16}));
    EXPECT_EQ(PrintedLine(*status), "Status: [online] Available ▾, hover");

    // Too long for the 122 points between image and accessory: cut in the
    // middle to 16 characters and the ellipsis.
    status->SetStatusText("Available for a support session now");
    drawing = status->DrawInterior(160, 24);
    EXPECT_EQ(drawing.text, "Availabl…sion now");

    // A right click on a disabled button does nothing; on an enabled one it
    // opens the menu as a left click does.
    status->SetEnabled(false);
    EXPECT_FALSE(status->RightMouseDown());
    EXPECT_FALSE(status->IsMenuOpen());
    status->SetEnabled(true);
    EXPECT_TRUE(status->RightMouseDown());
    EXPECT_TRUE(status->IsMenuOpen());
    EXPECT_EQ(status->DrawInterior(160, 24).look.image, (ImageRef{"online_push", 16, 16}));
}

TEST(MouseOverControlsTest, TruncationInTheMiddleKeepsBothEnds)
{
    struct Case
    {
        std::string text;
        double width;
        std::string cut;
    };
    const std::vector<Case> cases = {
        {"Available", 63, "Available"}, {"Available", 62, "Avai…ble"}, {"Available", 14, "A…"},
        {"Available", 0, "…"},          {"äöüß", 21, "ä…ß"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
        EXPECT_EQ(TruncateMiddle(c.text, c.width), c.cut);
    }
}

TEST(MouseOverControlsTest, BackgroundsByIDAddTheirPicturesBelowTheOtherViews)
{
    struct Case
    {
        int id;
        std::vector<std::string> pictures;
        float footerHeight;
        bool added;
    };
    const std::vector<Case> cases = {
        {0, {}, 0, false},
        {1, {}, 0, true},
        {2, {"buddy_background_stretch", "control_footer"}, 70, true},
        {3, {}, 0, true},
        {5, {"buddy_background_stretch"}, 0, true},
        {6, {"buddy_background_stretch", "control_footer"}, 70, true},
        {7, {}, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        const auto window = HeadlessWindow::Create("Background");
        window->SetFrame({0, 0, 400, 300});
        const auto content = window->GetContentView();
        const auto button = std::make_shared<klplatform::ButtonView>("OK");
        content->AddSubview(button);
        const auto background = KLBackgroundView::BackgroundWithID(c.id, content, false);
        ASSERT_EQ(background != nullptr, c.added);
        if (!background)
        {
            EXPECT_EQ(content->GetSubviews().size(), 1U);
            continue;
        }
        EXPECT_EQ(content->GetSubviews().front(), background);
        std::vector<std::string> pictures;
        for (const auto& view : background->GetSubviews())
        {
            pictures.push_back(std::static_pointer_cast<ImageView>(view)->GetImage().name);
        }
        EXPECT_EQ(pictures, c.pictures);
        EXPECT_EQ(background->GetFooterHeight(), c.footerHeight);
        EXPECT_EQ(PrintedLine(*background), "Background: ID " + std::to_string(c.id) + ", footer " +
                                                std::to_string(static_cast<int>(c.footerHeight)));
    }
}

TEST(MouseOverControlsTest, TheFooterIsInsetAndRaisedAndTheBackgroundStretchedOnlyWhenScaled)
{
    const auto footer = KLBackgroundView::ViewFor(2, 1, {0, 0, 400, 300}, false, false);
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->GetFrame(), (klplatform::WindowFrame{10, 40, 380, 30}));
    const auto fixed = KLBackgroundView::ViewFor(2, 0, {5, 5, 400, 300}, false, false);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->GetFrame(), (klplatform::WindowFrame{5, 5, 400, 256}));
    EXPECT_EQ(fixed->GetAutoresizingMask(), 2);
    const auto scaled = KLBackgroundView::ViewFor(2, 0, {0, 0, 400, 300}, true, false);
    EXPECT_EQ(scaled->GetFrame(), (klplatform::WindowFrame{0, 0, 400, 300}));
    EXPECT_EQ(scaled->GetAutoresizingMask(), 18);
    EXPECT_FALSE(KLBackgroundView::ViewFor(2, 2, {0, 0, 400, 300}, true, false));
    EXPECT_FALSE(KLBackgroundView::ViewFor(0, 0, {0, 0, 400, 300}, true, false));
}

TEST(MouseOverControlsTest, ACustomisedModulesColourReplacesTheBackgroundPictures)
{
    KLBackgroundView::SetCustomColorSource([] { return Color{"custom", 10, 20, 30, 255}; });
    const auto window = HeadlessWindow::Create("Custom Background");
    window->SetFrame({0, 0, 400, 300});
    EXPECT_FALSE(KLBackgroundView::BackgroundWithID(2, window->GetContentView(), false, true));
    // No background picture: one box of the module's colour behind it all.
    const auto subviews = window->GetContentView()->GetSubviews();
    ASSERT_EQ(subviews.size(), 1u);
    EXPECT_FALSE(std::dynamic_pointer_cast<KLBackgroundView>(subviews[0]));
    const klplatform::ViewDescription box = subviews[0]->DescribeTree();
    EXPECT_EQ(box.kind, klplatform::ViewKind::ColourBox);
    EXPECT_EQ(box.fill, "custom");
    ASSERT_TRUE(box.frame);
    EXPECT_EQ(box.frame->width, 400);
    EXPECT_EQ(window->GetLabel("Background colour"), "custom");
    const auto tinted = KLBackgroundView::ViewFor(2, 1, {0, 0, 400, 300}, false, true);
    ASSERT_TRUE(tinted);
    EXPECT_EQ(tinted->GetImage().name, "control_footer tinted custom");
    KLBackgroundView::SetCustomColorSource(nullptr);
    EXPECT_EQ(KLBackgroundView::ViewFor(2, 1, {0, 0, 400, 300}, false, true)->GetImage().name,
              "control_footer");
}

}  // namespace
}  // namespace klgui
