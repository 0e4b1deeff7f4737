#include "gui/widgets/shared/JitterRecord.h"

#include <cinttypes>
#include <cstdio>

namespace klgui
{

const char* JitterRecord::ShortName(std::uint8_t type)
{
    switch (type)
    {
        case 0:
            return "Ud";
        case 1:
            return "Put";
        case 2:
            return "On";
        case 3:
            return "Off";
        case 4:
            return "PRe";
        case 5:
            return "PMi";
        case 6:
            return "PDu";
        case 7:
            return "Mu";
        case 100:
            return "TFe";
        case 101:
            return "TRe";
        default:
            return "Na";
    }
}

std::size_t JitterRecord::Serialize(std::uint8_t* buffer, std::size_t size) const
{
    if (buffer == nullptr || size < kSerializedSize)
    {
        return 0;
    }
    buffer[0] = type;
    for (int i = 0; i < 4; ++i)
    {
        buffer[1 + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    const auto stamp = static_cast<std::uint64_t>(timeStamp);
    for (int i = 0; i < 8; ++i)
    {
        buffer[5 + i] = static_cast<std::uint8_t>(stamp >> (8 * i));
    }
    return kSerializedSize;
}

std::string JitterRecord::ToText() const
{
    // Room for the widest line: 4 + 10 + 20 characters of fields, 4 of
    // separators and the terminating zero.
    char line[48];
    const int length = std::snprintf(line, sizeof line, "\n%4s\t%10" PRIu32 "\t%18" PRId64 "\t",
                                     ShortName(type), value, timeStamp);
    return std::string(line, static_cast<std::size_t>(length));
}

}  // namespace klgui
