#pragma once

#include <cstdint>

#include "platform/desktop/ScreenCaptureX11.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// The pointer's shape as the cursor command (type 12) carries it, in the
// layout of a Windows cursor: a 32-bit colour bitmap of non-premultiplied
// ARGB pixels and a 1-bit AND mask (set where the shape is transparent),
// each after its information header, rows bottom-up; and its hot spot.
// Shapes larger than the side a partner takes are cut.
void WritePointerShape(klhelper::BCommand& command, const klplatform::PointerShape& shape);

// The pointer's position on the whole desktop.
void WritePointerPosition(klhelper::BCommand& command, std::int32_t x, std::int32_t y);

}  // namespace klshared
