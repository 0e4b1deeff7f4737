#include "session/helpers/ConferenceCallType.h"

namespace klshared
{

std::int32_t EncodeConferenceCallType(std::int32_t index, std::int32_t mode)
{
    if (mode == 0)
    {
        return 0;
    }
    if (mode == 2)
    {
        return 1;
    }
    constexpr std::int32_t kCodeOfIndex[] = {0, 2, 3, 1};
    return index >= 0 && index <= 3 ? kCodeOfIndex[index] : 4;
}

std::int32_t DecodeConferenceCallType(std::int32_t code, std::int32_t& mode)
{
    switch (code)
    {
        case 0:
            mode = 0;
            return 0;
        case 1:
            mode = 2;
            return 0;
        case 2:
            mode = 1;
            return 1;
        case 3:
            mode = 1;
            return 2;
        case 4:
            mode = 1;
            return 3;
        default:
            return 3;
    }
}

}  // namespace klshared
