#include "core/text/DecimalText.h"

namespace klhelper
{

std::optional<std::uint32_t> ParseDecimalDigits(std::wstring_view text, std::uint32_t maximum)
{
    if (text.empty())
    {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const wchar_t character : text)
    {
        if (character < L'0' || character > L'9')
        {
            return std::nullopt;
        }
        // Checked at every digit, so the value never exceeds 10 * maximum + 9.
        value = value * 10 + static_cast<std::uint64_t>(character - L'0');
        if (value > maximum)
        {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace klhelper
