#pragma once

#include <array>
#include <cstdint>

namespace klbuddytypes
{

// The connection properties that every contact-list item and the group,
// entry and machine records carry: eleven values, one per parameter number
// of the contact-list commands (57 to 64 and 68 to 70). The tree only stores
// and copies them. Plain value.
struct ConnectionProperties
{
    // The parameter numbers in the order of the stored values.
    static constexpr std::array<std::uint8_t, 11> kParameters = {57, 58, 60, 61, 62, 70,
                                                                 63, 64, 68, 69, 59};

    // The position of a parameter's value; -1 for a number that is no
    // connection property.
    static int IndexOf(std::uint8_t parameter)
    {
        for (std::size_t i = 0; i < kParameters.size(); ++i)
        {
            if (kParameters[i] == parameter)
            {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    static bool IsConnectionProperty(std::uint8_t parameter) { return IndexOf(parameter) >= 0; }

    // The value of a parameter; 0 for a number that is no connection property.
    std::uint32_t Get(std::uint8_t parameter) const
    {
        const int index = IndexOf(parameter);
        return index < 0 ? 0 : values[static_cast<std::size_t>(index)];
    }
    // Stores the value of a parameter; false (and nothing stored) for a
    // number that is no connection property.
    bool Set(std::uint8_t parameter, std::uint32_t value)
    {
        const int index = IndexOf(parameter);
        if (index < 0)
        {
            return false;
        }
        values[static_cast<std::size_t>(index)] = value;
        return true;
    }

    bool operator==(const ConnectionProperties& other) const { return values == other.values; }
    bool operator!=(const ConnectionProperties& other) const { return !(*this == other); }

    std::array<std::uint32_t, 11> values{};
};

}  // namespace klbuddytypes
