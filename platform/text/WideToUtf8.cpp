#include "platform/text/WideToUtf8.h"

#include <boost/locale/encoding_utf.hpp>
#include <cstdint>

namespace klplatform
{

std::string WideToUtf8(const std::wstring& text)
{
    std::wstring substituted = text;
    for (wchar_t& character : substituted)
    {
        const auto code = static_cast<std::uint32_t>(character);
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        {
            character = static_cast<wchar_t>(0xFFFD);
        }
    }
    return boost::locale::conv::utf_to_utf<char>(substituted);
}

}  // namespace klplatform
