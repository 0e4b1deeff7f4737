#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/controls/KLThreeImageButton.h"
#include "gui/mainwindow/controls/ProductImages.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{

using klplatform::ImageRef;
using klplatform::WindowFrame;
using Look = KLThreeImageMouseOverButton::Look;
using Slot = KLThreeImageMouseOverButton::Slot;

std::vector<std::string> CellNames(const KLThreeImageCell& cell)
{
    return {cell.leftImage.name, cell.midImage.name, cell.rightImage.name};
}

// A shown window with one button at (10, 10); the pointer rests at `at`.
struct ButtonWindow
{
    explicit ButtonWindow(std::shared_ptr<KLThreeImageMouseOverButton> shown)
        : button(std::move(shown))
    {
        // Every name is a picture 6 x 26.
        SetProductImageLookup([](const std::string& name) { return ImageRef{name, 6, 26}; });
        window->SetFrame({100, 100, 400, 300});
        button->SetFrame({10, 10, 90, 32});
        window->GetContentView()->AddSubview(button);
        button->AwakeFromNib();
    }
    ~ButtonWindow() { SetProductImageLookup(nullptr); }
    void MoveTo(double x, double y) { window->GetContentView()->MovePointer({x, y}); }

    std::shared_ptr<klplatform::HeadlessWindow> window =
        klplatform::HeadlessWindow::Create("Three Images");
    std::shared_ptr<KLThreeImageMouseOverButton> button;
};

TEST(KLThreeImageButtonTest, ThePicturesFollowStateEnabledAndPointer)
{
    ButtonWindow fixture(MakeKLBlueButton("Connect"));
    auto& button = *fixture.button;
    const std::vector<std::string> normal{"blue_button_edge", "blue_button_center",
                                          "blue_button_edge"};
    const std::vector<std::string> hover{
        "blue_button_edge_mouseover", "blue_button_center_mouseover", "blue_button_edge_mouseover"};
    EXPECT_EQ(CellNames(button.GetThreeImageCell()), normal);
    EXPECT_EQ(CellNames(button.GetHighlightImageCell()),
              (std::vector<std::string>{"blue_button_edge_click", "blue_button_center_click",
                                        "blue_button_edge_click"}));
    // The active names default to the normal ones.
    button.SetState(1);
    EXPECT_EQ(CellNames(button.GetThreeImageCell()), normal);

    struct Step
    {
        bool enabled;
        double pointerX;
        std::vector<std::string> names;
        std::string printed;
    };
    const std::vector<Step> steps = {
        {true, 50, hover, "blue, hover, 90x32"},
        {false, 50, normal, "blue, active, disabled, 90x32"},
        {true, 200, normal, "blue, active, 90x32"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.printed);
        button.SetEnabled(step.enabled);
        fixture.MoveTo(step.pointerX, 20);
        EXPECT_EQ(CellNames(button.GetThreeImageCell()), step.names);
        EXPECT_EQ(button.PrintedLine()->first + ": " + button.PrintedLine()->second,
                  "Button Connect: " + step.printed);
    }
}

TEST(KLThreeImageButtonTest, OnlyNormalNamesLookTheSameInEveryStateUntilAHoverNameIsSet)
{
    const auto button = std::make_shared<KLThreeImageMouseOverButton>("Plain");
    for (const Slot slot : {Slot::Left, Slot::Center, Slot::Right})
    {
        button->SetImageName(slot, Look::Normal, "plain");
    }
    ButtonWindow fixture(button);
    for (const Look look : {Look::Active, Look::Hover, Look::PushedIn})
    {
        EXPECT_EQ(button->GetImageName(Slot::Center, look), "plain");
    }
    button->SetImageName(Slot::Center, Look::Hover, "plain_hover");
    fixture.MoveTo(50, 20);
    EXPECT_EQ(CellNames(button->GetThreeImageCell()),
              (std::vector<std::string>{"plain", "plain_hover", "plain"}));
    button->SetState(1);
    fixture.MoveTo(200, 20);
    EXPECT_EQ(CellNames(button->GetThreeImageCell()),
              (std::vector<std::string>{"plain", "plain", "plain"}));
}

TEST(KLThreeImageButtonTest, ShowingUnderARestingPointerHoversAtOnceAndHidingEndsIt)
{
    ButtonWindow fixture(MakeKLGreyButton("Later"));
    auto& button = *fixture.button;
    fixture.MoveTo(200, 200);
    button.SetHidden(true);
    // The pointer comes to rest where the hidden button is.
    klplatform::SetPointerLocation({100 + 50, 100 + 20});
    EXPECT_FALSE(button.IsMouseOver());
    button.SetHidden(false);
    EXPECT_TRUE(button.IsMouseOver());
    EXPECT_EQ(button.CurrentLook(), Look::Hover);
    button.SetHidden(true);
    EXPECT_FALSE(button.IsMouseOver());
}

TEST(KLThreeImageButtonTest, SizingGivesExtraWidthAFixedHeightAndShrinksTheFontInHalfPoints)
{
    struct Case
    {
        bool blue;
        std::string title;
        double maximumWidth;
        double fontSize;
        WindowFrame frame;
    };
    const std::vector<Case> cases = {
        // 14 + 30 is under 90.
        {false, "OK", 0, 13, {10, 10, 90, 26}},
        {true, "OK", 0, 13, {10, 10, 90, 32}},
        {false, "Connect to partner", 0, 13, {10, 10, 126 + 30, 26}},
        // 84 points at 13: 13, 12.5 ... 10.5, where 84 x 10.5 / 13 + 30 fits.
        {false, "Connect here", 100, 10.5, {10, 10, 84 * 10.5 / 13 + 30, 26}},
        // Too long for 100 points at any size: the shrinking stops at 8,
        // with the frame of the last fitting (8.5 points).
        {false, std::string(30, 'x'), 100, 8, {10, 10, 210 * 8.5 / 13 + 30, 26}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        const auto button = c.blue ? MakeKLBlueButton(c.title) : MakeKLGreyButton(c.title);
        button->SetFrame({10, 10, 1, 1});
        button->SetMaximumWidth(c.maximumWidth);
        button->SizeToFitButton();
        EXPECT_EQ(button->GetFontSize(), c.fontSize);
        EXPECT_EQ(button->GetFrame(), c.frame);
    }
    const auto button = MakeKLGreyButton("OK");
    EXPECT_EQ(button->IntrinsicContentSize(), (std::pair<double, double>{44, 26}));
}

TEST(KLThreeImageButtonTest, FittingAtLoadShrinksTheTitleToTheMaximumLessTheExtraWidth)
{
    const auto button = MakeKLGreyButton("Connect here");
    button->SetMaximumWidth(100);
    button->AwakeFromNib();
    // 84 x size / 13 <= 70 first at 10.5.
    EXPECT_EQ(button->GetFontSize(), 10.5);
}

TEST(KLThreeImageButtonTest, AnImageAndATitleSitFivePointsApart)
{
    const auto button = MakeKLBlueButton("Call");
    button->SetImage({"phone", 12, 12});
    button->SetFrame({0, 0, 120, 32});
    button->AwakeFromNib();
    auto drawing = button->DrawRect();
    ASSERT_TRUE(drawing.imageRect && drawing.titleRect);
    EXPECT_EQ(*drawing.imageRect, (WindowFrame{5, 0, 12, 32}));
    EXPECT_EQ(drawing.titleRect->x, 22);
    EXPECT_FALSE(drawing.highlightCell);
    EXPECT_EQ(drawing.background.right, (WindowFrame{114, 0, 6, 32}));
    button->SetHighlighted(true);
    EXPECT_TRUE(button->DrawRect().highlightCell);
    button->SetImageOnly(true);
    EXPECT_FALSE(button->DrawRect().imageRect);
}

TEST(KLThreeImageButtonTest, SettingTheTitleRecoloursItAndTheColourAloneDoesNot)
{
    const auto button = MakeKLBlueButton("Connect");
    EXPECT_EQ(button->GetTitleColor().name, "white");
    button->SetTextColor({"red", 255, 0, 0, 255});
    EXPECT_EQ(button->GetTitleColor().name, "white");
    button->SetTitle("Connect");
    EXPECT_EQ(button->GetTitleColor().name, "red");
}

TEST(KLThreeImageButtonTest, TheCellDrawsCapsAtTheEndsOfTheWholePointFrame)
{
    KLThreeImageCell cell;
    cell.leftImage = {"left", 6, 26};
    cell.midImage = {"mid", 1, 26};
    cell.rightImage = {"right", 8, 26};
    KLThreeImageCell copy = cell;
    cell = KLThreeImageCell{};
    const auto drawing = copy.DrawInteriorWithFrame({0.5, 0.25, 99.2, 25.5});
    EXPECT_EQ(drawing.left, (WindowFrame{0, 0, 6, 26}));
    EXPECT_EQ(drawing.middle, (WindowFrame{6, 0, 86, 26}));
    EXPECT_EQ(drawing.right, (WindowFrame{92, 0, 8, 26}));
    EXPECT_EQ(copy.midImage.name, "mid");
}

}  // namespace
}  // namespace klgui
