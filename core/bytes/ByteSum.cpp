#include "core/bytes/ByteSum.h"

namespace klhelper
{

std::int32_t ByteSum(const std::uint8_t* bytes, std::size_t length)
{
    std::uint32_t sum = 0;  // unsigned, so that the sum wraps without overflow
    for (std::size_t i = 0; bytes != nullptr && i < length; ++i)
    {
        sum += bytes[i];
    }
    return static_cast<std::int32_t>(sum);
}

}  // namespace klhelper
