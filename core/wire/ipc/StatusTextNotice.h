#pragma once

#include <cstdint>
#include <string>

namespace klhelper
{
class BCommand;

// A status line the network side asks the interface to show (class 1,
// type 7).
namespace statustext
{
constexpr std::uint8_t kType = 7;
constexpr std::uint8_t kClass = 1;
// The text's identifier in the program's table.
constexpr std::uint8_t kParamTextId = 1;
// The kind, 4 bytes: 0 a message, 2 an error.
constexpr std::uint8_t kParamKind = 2;
// The texts that replace the text's first and second place holder.
constexpr std::uint8_t kParamFirst = 3;
constexpr std::uint8_t kParamSecond = 4;

// The kinds.
constexpr std::uint32_t kKindMessage = 0;
constexpr std::uint32_t kKindError = 2;

// The command: the text `textId` of `kind` with its place holders' texts.
BCommand MakeCommand(std::uint32_t kind, const std::wstring& textId, const std::wstring& first,
                     const std::wstring& second);
}  // namespace statustext
}  // namespace klhelper
