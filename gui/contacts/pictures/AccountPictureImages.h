#pragma once

#include <string>

#include "app/ui/Images.h"

// The pictures that stand beside account pictures: the placeholder shown
// while an account has no picture and the border laid over a picture, one
// of each for the sizes 16, 64, 128 and 256 points. Any other size has
// neither (an empty name, an image without pixels). The catalogue holds
// each as an SVG of that name for the desktop view; the images here are
// drawn to the same shapes, so that a window without the desktop view has
// the pixels too. Any thread.
namespace klgui
{

std::string AccountPicturePlaceholderName(int size);
std::string AccountPictureBorderName(int size);

// At `scale` pixels per point (the screen's backing scale factor).
klui::Image AccountPicturePlaceholderForSize(int size, double scale = 1);
klui::Image AccountPictureBorderForSize(int size, double scale = 1);
// The placeholder with the border over it.
klui::Image BorderedAccountPicturePlaceholderForSize(int size, double scale = 1);
// The image with the border of the size laid over it, both centred (the
// overlay of app/ui/Images.h); the image itself for a size without border.
klui::Image ImageByAddingAccountPictureBorderForSize(const klui::Image& image, int size);

}  // namespace klgui
