#pragma once

#include <cstdint>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

class BCommand;

// Reads optional parameters of a command into existing variables: each
// TryGet writes its output and answers true only when the parameter is
// there with a usable value, and leaves the output untouched otherwise.
// The command must outlive the reader.
class BCommandReader
{
public:
    explicit BCommandReader(const BCommand* command) : m_command(command) {}

    // A parameter of at least one byte.
    bool TryGet(std::uint8_t number, ByteArrayTuple& value) const;
    // A parameter of exactly the type's width.
    bool TryGet(std::uint8_t number, bool& value) const;
    bool TryGet(std::uint8_t number, std::int32_t& value) const;
    bool TryGet(std::uint8_t number, std::uint32_t& value) const;
    // A text parameter that decodes to a non-empty text.
    bool TryGet(std::uint8_t number, std::wstring& value) const;

private:
    const BCommand* m_command;
};

}  // namespace klhelper
