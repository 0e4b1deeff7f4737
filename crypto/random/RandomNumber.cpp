#include "crypto/random/RandomNumber.h"

#include <utility>

#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klhelper
{

std::uint32_t GetRandomNumber(std::uint32_t minimum, std::uint32_t maximum)
{
    if (minimum > maximum)
    {
        // The pool's range generator would wrap around and answer values
        // outside both bounds.
        std::swap(minimum, maximum);
    }
    KLAutoSeededRandomPool pool(false, 32);
    return pool.GenerateWord32(minimum, maximum);
}

}  // namespace klhelper
