#pragma once

#include <cwchar>
#include <string>
#include <vector>

namespace klmultimedia
{

// printf-style formatting into a wide string, for the statistics reports,
// whose texts are fixed printf formats ("%0.1lf%%", "%2.2lf"). Wide
// arguments take "%ls". Independent of the locale as long as the process
// keeps the "C" numeric locale (it never sets another).
template <typename... Args>
std::wstring PrintfText(const wchar_t* format, Args... args)
{
    std::vector<wchar_t> buffer(256);
    for (;;)
    {
        const int length = std::swprintf(buffer.data(), buffer.size(), format, args...);
        if (length >= 0 && static_cast<std::size_t>(length) < buffer.size())
        {
            return std::wstring(buffer.data(), static_cast<std::size_t>(length));
        }
        // swprintf reports a short buffer as an error, like a bad format:
        // grow a few times, then give up on a format that never fits.
        if (buffer.size() >= (std::size_t{1} << 20))
        {
            return std::wstring();
        }
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace klmultimedia
