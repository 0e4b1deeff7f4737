#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/mainwindow/colors/KLColor.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ToolbarView.h"

namespace klgui
{

// The layout functions the program's windows share: the button bar at the
// bottom of a dialog, common sizes for stacked buttons, the toolbar's
// trimmed context menu and a grey version of a colour. Main thread.

// A size that holds both: the larger width and the larger height.
std::pair<double, double> KLMaxSize(const std::pair<double, double>& a,
                                    const std::pair<double, double>& b);

// Fits the button to its content; a bordered button with a title then grows
// by 20 points, to at least 90.
void SizeButton(klplatform::ButtonView& button);

// Sets the button's x to the edge; returns the edge after it.
double PlaceLeftButton(klplatform::ButtonView& button, double currentLeftEdge);
// Places the button so that its right side is `currentRightEdge` from the
// right side of a view `width` wide; returns the edge after it (counted
// from the right).
double PlaceRightButton(klplatform::ButtonView& button, double currentRightEdge, double width);
// With a footer, centres the button in it (1.5 points lower); else nothing.
void CenterButtonInFooter(klplatform::ButtonView& button, double footerHeight);

// Lays out the bar buttons of the view: shown buttons with 0 < y < 30; those
// without a flexible left margin line up from the left edge, those with
// only a flexible left margin from the right edge (10 points in each), each
// sized and centred in the product background's footer; buttons with both
// margins flexible keep their place.
void OrganizeButtonBar(klplatform::HeadlessView& view);

// Sizes every button subview not in `excluded`; buttons at one origin end
// with one common size (KLMaxSize of theirs).
void SizeButtons(klplatform::HeadlessView& view,
                 const std::vector<std::shared_ptr<klplatform::ButtonView>>& excluded = {});

// The toolbar's context menu: hides or shows every item; trims the entries
// the product does not offer (text-only display mode and the customisation
// palette). Nothing without a toolbar.
void SetToolbarMenuItemsEnable(klplatform::ToolbarView* toolbar, bool hidden);
void CustomizeToolbarMenu(klplatform::ToolbarView* toolbar);

// A grey of the colour's mean brightness, with its alpha.
Color GrayScaleColor(const Color& color);

}  // namespace klgui
