#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/controls/KLBackgroundView.h"
#include "gui/mainwindow/controls/ProductImages.h"
#include "gui/mainwindow/controls/ViewLayout.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ToolbarView.h"

namespace klgui
{
namespace
{

using klplatform::ButtonView;
using klplatform::ImageRef;
using klplatform::WindowFrame;

// A bordered button whose fitted width is `width`: title, image and bezel.
std::shared_ptr<ButtonView> BarButton(const std::string& title, double imageWidth, double x,
                                      double y, int mask)
{
    auto button = std::make_shared<ButtonView>(title);
    if (imageWidth > 0)
    {
        button->SetImage({"icon", imageWidth, 16});
    }
    button->SetFrame({x, y, 10, 32});
    button->SetAutoresizingMask(mask);
    return button;
}

TEST(ViewLayoutTest, SizingGivesTitledBorderedButtonsPaddingAndAMinimumWidth)
{
    struct Case
    {
        std::string title;
        double imageWidth;
        bool bordered;
        double width;
    };
    const std::vector<Case> cases = {
        // Fitted 50 (14 + 20 + 4 + 12) and 75 (21 + 38 + 4 + 12).
        {"ab", 20, true, 90},
        {"abc", 38, true, 95},
        {"ab", 20, false, 38},
        {"", 38, true, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title + " " + std::to_string(c.imageWidth));
        const auto button = BarButton(c.title, c.imageWidth, 0, 0, 0);
        button->SetBordered(c.bordered);
        SizeButton(*button);
        EXPECT_EQ(button->GetFrame().width, c.width);
    }
}

TEST(ViewLayoutTest, TheButtonBarLinesUpFromBothEdgesInTheFooter)
{
    SetProductImageLookup(
        [](const std::string& name) {
            return ImageRef{name, 16, name == "control_footer" ? 8.0 : 200.0};
        });
    const auto view = std::make_shared<klplatform::HeadlessView>();
    view->SetFrame({0, 0, 400, 300});
    KLBackgroundView::BackgroundWithID(2, view, true);
    // Left group: no flexible left margin; right group: only the flexible
    // left margin (1); both margins flexible (1 | 4): stays.
    const auto cancel = BarButton("Cancel", 22, 150, 10, 0);  // 100 wide, the right one
    const auto ok = BarButton("OK", 0, 20, 10, 0);            // 90 wide, the left one
    const auto help = BarButton("Help", 0, 300, 10, 1);       // 90 wide, the rightmost
    const auto accept = BarButton("Accept", 22, 250, 10, 1);  // 100 wide
    const auto centred = BarButton("Both", 0, 170, 12, 5);
    const auto low = BarButton("Low", 0, 5, 0, 0);
    const auto high = BarButton("High", 0, 5, 30, 0);
    const auto hidden = BarButton("Hidden", 0, 5, 10, 0);
    hidden->SetHidden(true);
    for (const auto& button : {cancel, ok, help, accept, centred, low, high, hidden})
    {
        view->AddSubview(button);
    }
    OrganizeButtonBar(*view);

    struct Expected
    {
        std::shared_ptr<ButtonView> button;
        WindowFrame frame;
    };
    const std::vector<Expected> expected = {
        {ok, {10, 6.5, 90, 32}},       {cancel, {100, 6.5, 100, 32}}, {help, {300, 6.5, 90, 32}},
        {accept, {200, 6.5, 100, 32}}, {centred, {170, 12, 10, 32}},  {low, {5, 0, 10, 32}},
        {high, {5, 30, 10, 32}},       {hidden, {5, 10, 10, 32}},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.button->GetTitle());
        EXPECT_EQ(e.button->GetFrame(), e.frame);
    }
    SetProductImageLookup(nullptr);
}

TEST(ViewLayoutTest, WithoutABackgroundTheBarButtonsKeepTheirHeight)
{
    const auto view = std::make_shared<klplatform::HeadlessView>();
    view->SetFrame({0, 0, 400, 300});
    const auto ok = BarButton("OK", 0, 20, 10, 0);
    view->AddSubview(ok);
    OrganizeButtonBar(*view);
    EXPECT_EQ(ok->GetFrame(), (WindowFrame{10, 10, 90, 32}));
}

TEST(ViewLayoutTest, ButtonsAtOneOriginEndWithOneCommonSize)
{
    EXPECT_EQ(KLMaxSize({80, 32}, {120, 28}), (std::pair<double, double>{120, 32}));
    const auto view = std::make_shared<klplatform::HeadlessView>();
    const auto connect = BarButton("", 68, 10, 10, 0);  // fitted 80 x 32
    const auto abort = BarButton("", 108, 10, 10, 0);   // fitted 120 x 32
    abort->SetBordered(false);
    abort->SetImage({"icon", 120, 28});  // borderless: 120 x 28
    const auto other = BarButton("", 20, 200, 10, 0);
    const auto excluded = BarButton("", 20, 10, 10, 0);
    for (const auto& button : {connect, abort, other, excluded})
    {
        view->AddSubview(button);
    }
    SizeButtons(*view, {excluded});
    EXPECT_EQ(connect->GetFrame(), (WindowFrame{10, 10, 120, 32}));
    EXPECT_EQ(abort->GetFrame(), (WindowFrame{10, 10, 120, 32}));
    EXPECT_EQ(other->GetFrame(), (WindowFrame{200, 10, 32, 32}));
    EXPECT_EQ(excluded->GetFrame(), (WindowFrame{10, 10, 10, 32}));
}

TEST(ViewLayoutTest, TheToolbarMenuLosesTextOnlyAndCustomisation)
{
    klplatform::ToolbarView toolbar;
    CustomizeToolbarMenu(&toolbar);
    std::vector<std::string> titles;
    for (const auto& item : toolbar.GetContextMenu())
    {
        titles.push_back(item.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Icon and Text", "Icon Only", "Use Small Size"}));
    SetToolbarMenuItemsEnable(&toolbar, true);
    for (const auto& item : toolbar.GetContextMenu())
    {
        EXPECT_TRUE(item.hidden);
    }
    CustomizeToolbarMenu(nullptr);
}

TEST(ViewLayoutTest, TheGreyOfAColourIsItsMeanWithItsAlpha)
{
    EXPECT_EQ(GrayScaleColor({"c", 30, 60, 90, 128}), (Color{"c grey", 60, 60, 60, 128}));
    EXPECT_EQ(GrayScaleColor({"c", 255, 0, 1, 255}), (Color{"c grey", 85, 85, 85, 255}));
}

}  // namespace
}  // namespace klgui
