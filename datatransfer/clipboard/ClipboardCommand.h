#pragma once

#include <cstdint>

namespace kldatatransceiver
{

// The clipboard command (type 11, class 4) and how clipboard messages go out
// on the session channel.
namespace ClipboardCommand
{
constexpr std::uint8_t kType = 11;
constexpr std::uint8_t kClass = 4;
// Parameters: the legacy text, the extended content description, the
// registered stream's ID.
constexpr std::uint8_t kParamLegacyText = 0;
constexpr std::uint8_t kParamContent = 1;
constexpr std::uint32_t kChannelFlags = 136;
constexpr std::uint32_t kDestinationMask = 1;
}  // namespace ClipboardCommand

}  // namespace kldatatransceiver
