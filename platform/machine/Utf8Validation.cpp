#include "platform/machine/Utf8Validation.h"

namespace klplatform
{

std::size_t DecodeUtf8Sequence(const char* bytes, std::size_t length, std::uint32_t& codePoint)
{
    if (length == 0)
    {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t extra = 0;
    std::uint32_t minimum = 0;
    std::uint32_t code = 0;
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        minimum = 0x80;
        code = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        minimum = 0x800;
        code = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        minimum = 0x10000;
        code = lead & 0x07;
    }
    else
    {
        return 0;
    }
    if (extra >= length)
    {
        return 0;
    }
    for (std::size_t k = 1; k <= extra; ++k)
    {
        const auto next = static_cast<unsigned char>(bytes[k]);
        if ((next & 0xC0) != 0x80)
        {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    {
        return 0;
    }
    codePoint = code;
    return extra + 1;
}

bool IsValidUtf8(const char* bytes, std::size_t length)
{
    std::size_t i = 0;
    while (i < length)
    {
        std::uint32_t codePoint = 0;
        const std::size_t sequence = DecodeUtf8Sequence(bytes + i, length - i, codePoint);
        if (sequence == 0)
        {
            return false;
        }
        i += sequence;
    }
    return true;
}

}  // namespace klplatform
