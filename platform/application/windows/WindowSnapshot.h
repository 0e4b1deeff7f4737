#pragma once

#include <string>

#include "platform/application/windows/views/PicturePixels.h"

namespace klplatform
{

struct ViewDescription;
struct WindowState;

// The picture of a window as the model alone can draw it, at one pixel a
// point: the window's white background (at its background opacity) and,
// over it, the pixels of every shown PixelPicture view at its frame
// (scaled over it, alpha blended). Views without a frame, and everything
// below them, are laid out only by a desktop view and are left out, and so
// are pictures by name. Empty for a window without a size. Any thread.
PicturePixels DrawWindowSnapshot(const WindowState& window);

// The pictures of one view and its subviews as DrawWindowSnapshot draws
// them, over the view's own bounds (its frame's size) and transparent where
// none lies. Empty for a hidden view, one without a frame and one of no size
// or a larger one than any screen. Any thread.
PicturePixels DrawViewSnapshot(const ViewDescription& view);

// Writes the pixels as an 8-bit RGBA PNG file, replacing the file at
// `path`. False when the pixels are not whole or the file cannot be written
// (a partly written file is removed), with the reason in words a person
// reads. Any thread.
bool WritePicturePng(const PicturePixels& pixels, const std::string& path, std::string& why);

}  // namespace klplatform
