/*
 * Lays out buttons by position and resizing mask, and adjusts toolbar menus and colors. The button
 * bar is built by collecting the visible buttons near the view's bottom, splitting them into a
 * left and a right group, and then sizing, centering and placing each one while a running edge
 * carries the position to the next.
 */
#include "gui/mainwindow/controls/ViewLayout.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "gui/mainwindow/controls/KLBackgroundView.h"

namespace klgui
{

using klplatform::ButtonView;
using klplatform::HeadlessView;

namespace
{
constexpr double kBarEdge = 10;
constexpr double kBarTop = 30;
constexpr double kTitlePadding = 20;
constexpr double kMinimumButtonWidth = 90;
}  // namespace

std::pair<double, double> KLMaxSize(const std::pair<double, double>& a,
                                    const std::pair<double, double>& b)
{
    return {std::max(a.first, b.first), std::max(a.second, b.second)};
}

// Starts from the fitted size, so repeated calls do not add the padding again. For a bordered
// button with a title, a fitted width of 60 gives 90 (80 is below the minimum) and 100 gives 120.
void SizeButton(ButtonView& button)
{
    button.SizeToFit();
    if (!button.GetTitle().empty() && button.IsBordered())
    {
        const auto frame = button.GetFrame();
        button.SetFrameSize(std::max(frame.width + kTitlePadding, kMinimumButtonWidth),
                            frame.height);
    }
}

double PlaceLeftButton(ButtonView& button, double currentLeftEdge)
{
    const auto frame = button.GetFrame();
    button.SetFrameOrigin(currentLeftEdge, frame.y);
    return currentLeftEdge + frame.width;
}

// The edge is a distance from the view's right side. With width 400, edge 10 and a 90 wide button,
// x becomes 300 and 100 is returned for the next button to its left.
double PlaceRightButton(ButtonView& button, double currentRightEdge, double width)
{
    const auto frame = button.GetFrame();
    const double edge = currentRightEdge + frame.width;
    button.SetFrameOrigin(width - edge, frame.y);
    return edge;
}

void CenterButtonInFooter(ButtonView& button, double footerHeight)
{
    if (footerHeight <= 0)
    {
        return;
    }
    const auto frame = button.GetFrame();
    // A 20 high button in a 40 high footer gets y 8.5, which is 1.5 below the exact middle.
    button.SetFrameOrigin(frame.x, (footerHeight - frame.height) * 0.5 - 1.5);
}

void OrganizeButtonBar(HeadlessView& view)
{
    double footerHeight = 0;
    std::vector<std::shared_ptr<ButtonView>> left;
    std::vector<std::shared_ptr<ButtonView>> right;
    for (const auto& subview : view.GetSubviews())
    {
        if (const auto background = std::dynamic_pointer_cast<KLBackgroundView>(subview))
        {
            // Used only after the loop, so the background may come anywhere among the subviews.
            // Without one the height stays 0 and the buttons keep their y.
            footerHeight = background->GetFooterHeight();
            continue;
        }
        const auto button = std::dynamic_pointer_cast<ButtonView>(subview);
        if (!button || button->IsHidden())
        {
            continue;
        }
        const auto frame = button->GetFrame();
        if (frame.y <= 0 || frame.y >= kBarTop)
        {
            continue;
        }
        const int mask = button->GetAutoresizingMask();
        // A fixed left margin puts a button in the left group, a flexible left with a fixed right
        // margin in the right group. Buttons with both margins flexible are not touched.
        if ((mask & klplatform::kViewMinXMargin) == 0)
        {
            left.push_back(button);
        }
        else if ((mask & klplatform::kViewMaxXMargin) == 0)
        {
            right.push_back(button);
        }
    }
    const auto byXDescending = [](const auto& a, const auto& b)
    { return a->GetFrame().x > b->GetFrame().x; };
    std::sort(left.begin(), left.end(), byXDescending);
    std::sort(right.begin(), right.end(), byXDescending);

    double edge = kBarEdge;
    // Both groups are sorted from right to left. The left one is walked backwards so that placing
    // starts at the leftmost button; the right one starts at the rightmost. Either way the buttons
    // keep their order.
    for (auto it = left.rbegin(); it != left.rend(); ++it)
    {
        SizeButton(**it);
        CenterButtonInFooter(**it, footerHeight);
        edge = PlaceLeftButton(**it, edge);
    }
    edge = kBarEdge;
    const double width = view.GetFrame().width;
    for (const auto& button : right)
    {
        SizeButton(*button);
        CenterButtonInFooter(*button, footerHeight);
        edge = PlaceRightButton(*button, edge, width);
    }
}

void SizeButtons(HeadlessView& view, const std::vector<std::shared_ptr<ButtonView>>& excluded)
{
    std::vector<std::shared_ptr<ButtonView>> buttons;
    for (const auto& subview : view.GetSubviews())
    {
        const auto button = std::dynamic_pointer_cast<ButtonView>(subview);
        if (button && std::find(excluded.begin(), excluded.end(), button) == excluded.end())
        {
            buttons.push_back(button);
        }
    }
    // Buttons with exactly the same origin share one size, the largest width and height among
    // them: 90 by 32 and 120 by 28 both become 120 by 32. The sizes are applied in a second pass
    // because a later button can still raise the maximum.
    std::map<std::pair<double, double>, std::pair<double, double>> sizes;
    for (const auto& button : buttons)
    {
        SizeButton(*button);
        const auto frame = button->GetFrame();
        const std::pair<double, double> origin{frame.x, frame.y};
        const std::pair<double, double> size{frame.width, frame.height};
        const auto found = sizes.find(origin);
        sizes[origin] = found == sizes.end() ? size : KLMaxSize(found->second, size);
    }
    for (const auto& button : buttons)
    {
        const auto frame = button->GetFrame();
        const auto size = sizes[{frame.x, frame.y}];
        button->SetFrameSize(size.first, size.second);
    }
}

void SetToolbarMenuItemsEnable(klplatform::ToolbarView* toolbar, bool hidden)
{
    if (!toolbar)
    {
        return;
    }
    // The edited menu is a copy and takes effect only when handed back below.
    auto menu = toolbar->GetContextMenu();
    for (auto& item : menu)
    {
        item.hidden = hidden;
    }
    toolbar->SetContextMenu(std::move(menu));
}

void CustomizeToolbarMenu(klplatform::ToolbarView* toolbar)
{
    if (!toolbar)
    {
        return;
    }
    auto menu = toolbar->GetContextMenu();
    menu.erase(
        std::remove_if(menu.begin(), menu.end(),
                       [](const klplatform::ToolbarView::ContextMenuItem& item)
                       {
                           return (item.action == "changeToolbarDisplayMode:" && item.tag == 3) ||
                                  item.action == "runToolbarCustomizationPalette:";
                       }),
        menu.end());
    toolbar->SetContextMenu(std::move(menu));
}

Color GrayScaleColor(const Color& color)
{
    const float white = (static_cast<float>(color.red) + static_cast<float>(color.green) +
                         static_cast<float>(color.blue)) /
                        3.0f;
    // The plain mean of the three channels, rounded: 10, 20 and 22 give 17. For channels from 0 to
    // 255 it stays within a byte.
    const auto level = static_cast<std::uint8_t>(std::lround(white));
    return {color.name + " grey", level, level, level, color.alpha};
}

}  // namespace klgui
