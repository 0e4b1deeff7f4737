#include "platform/machine/Utf8Validation.h"

#include <boost/locale/utf.hpp>

namespace klplatform
{

std::size_t DecodeUtf8Sequence(const char* bytes, std::size_t length, std::uint32_t& codePoint)
{
    const char* next = bytes;
    const boost::locale::utf::code_point code =
        boost::locale::utf::utf_traits<char>::decode(next, bytes + length);
    if (code == boost::locale::utf::illegal || code == boost::locale::utf::incomplete)
    {
        return 0;
    }
    codePoint = code;
    return static_cast<std::size_t>(next - bytes);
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
