#include "gui/widgets/JitterRecord.h"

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
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
    {
        buffer[1 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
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
    return "\n" + std::string(ShortName(type)) + "\t" + std::to_string(value) + "\t" +
           std::to_string(timeStamp) + "\t";
}

}  // namespace klgui
