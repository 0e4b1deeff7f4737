#pragma once

#include <cstdint>
#include <memory>
#include <new>

namespace klmultimedia
{

// An uncleared buffer of `count` 16-bit samples; a negative count throws
// std::bad_array_new_length (new[] would take it for a huge unsigned size).
inline std::shared_ptr<std::int16_t[]> AllocateSamples(std::int32_t count)
{
    if (count < 0)
    {
        throw std::bad_array_new_length();
    }
    return std::shared_ptr<std::int16_t[]>(new std::int16_t[static_cast<std::size_t>(count)]);
}

}  // namespace klmultimedia
