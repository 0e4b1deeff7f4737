#pragma once

#include <memory>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"

namespace klgui
{

// The margin between a dialog's edge and its views.
inline constexpr double kDialogMargin = 20;

// A vertical stack over the whole content of the window, `margin` in from
// its edges and following its size, as the content of a dialog whose views
// the desktop view lays out one below the other. The window's buttons stay
// the window's own row below it. Call after the window has its frame.
std::shared_ptr<klplatform::StackView> AddDialogStack(klplatform::HeadlessWindow& window,
                                                      double spacing = 8,
                                                      double margin = kDialogMargin);

}  // namespace klgui
