#pragma once

#include <cstdint>

namespace klhelper
{

class BCommand;

// Removes parameter `number` from the command; nothing happens when the
// command lacks it. Every other parameter keeps its number and bytes (also a
// present, empty one), and the command type stays.
void RemoveParam(BCommand& command, std::uint8_t number);

}  // namespace klhelper
