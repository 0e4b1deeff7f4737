#pragma once

#include <optional>
#include <string>

#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

// A rectangle as text, "{{x, y}, {width, height}}", the numbers in their
// shortest form ("{{10, 20.5}, {300, 200}}").
std::string StringFromRect(const klplatform::WindowFrame& rect);
// The rectangle of such a text, blanks allowed around every part; none for
// anything else (another shape, a number that is not finite, a negative
// size, text after the end). Reads outside text: never past its end.
std::optional<klplatform::WindowFrame> RectFromString(const std::string& text);

// Whether `outer` holds all of `inner` (edges may touch); an empty `inner`
// lies in nothing.
bool RectContainsRect(const klplatform::WindowFrame& outer, const klplatform::WindowFrame& inner);

}  // namespace klgui
