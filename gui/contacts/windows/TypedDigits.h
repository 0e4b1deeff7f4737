#pragma once

#include <cstdint>
#include <string>

namespace klgui
{

// A whole number a person typed: 1 to 9 digits, without sign or blanks
// (an account ID, a two-factor code). False for anything else.
inline bool ParseTypedDigits(const std::string& text, std::uint32_t& value)
{
    if (text.empty() || text.size() > 9)
    {
        return false;
    }
    std::uint32_t parsed = 0;
    for (const char digit : text)
    {
        if (digit < '0' || digit > '9')
        {
            return false;
        }
        parsed = parsed * 10 + static_cast<std::uint32_t>(digit - '0');
    }
    value = parsed;
    return true;
}

}  // namespace klgui
