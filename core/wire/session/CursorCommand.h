#pragma once

#include <cstdint>

// The cursor command (session class 4, type 12): the pointer's shape, in the
// layout of a Windows cursor, and its position, which the desktop side sends
// and the viewer draws; the session recorder keeps the last one that carried
// a shape. One home for the numbers: the desktop side, the viewer, the
// recorder and their tests use these names. The values are the wire format
// and must not change.
namespace klshared::cursorcommand
{
constexpr std::uint8_t kType = 12;

// The colour bitmap and the AND mask, each after its information header.
constexpr std::uint8_t kParamColourBits = 0;
constexpr std::uint8_t kParamColourHeader = 1;
constexpr std::uint8_t kParamMaskBits = 2;
constexpr std::uint8_t kParamMaskHeader = 3;
// The shape's hot spot (u32 each); a command with a shape carries it.
constexpr std::uint8_t kParamHotSpotX = 4;
constexpr std::uint8_t kParamHotSpotY = 5;
// The pointer's position on the whole desktop (u32 each).
constexpr std::uint8_t kParamPositionX = 6;
constexpr std::uint8_t kParamPositionY = 7;
// A flag, a value and a byte the viewer keeps with the shape.
constexpr std::uint8_t kParamKeptFlag8 = 8;
constexpr std::uint8_t kParamKeptValue9 = 9;
constexpr std::uint8_t kParamKeptByte10 = 10;
}  // namespace klshared::cursorcommand
