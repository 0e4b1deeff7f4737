#include "core/text/dates/TimeMicroseconds.h"

#include <chrono>

namespace klhelper
{

std::int64_t GetTimeMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace klhelper
