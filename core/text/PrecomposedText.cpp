#include "core/text/PrecomposedText.h"

#include <unicode/unorm2.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "core/text/TextConversion.h"

// ICU's own normaliser, without a locale: a locale of boost.locale's ICU
// backend builds collators, formatters and boundary rules as well, some 6 MB
// of a process for a text's normal form, and links its library into every
// program whether it normalises or not.
namespace klhelper
{
namespace
{

bool Normalised(const std::u16string& text, std::u16string& normalised)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* const nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
    {
        return false;
    }
    const auto* const source = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    // Measured first, then filled.
    const std::int32_t needed = unorm2_normalize(nfc, source, length, nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
    {
        return false;
    }
    normalised.resize(static_cast<std::size_t>(needed));
    status = U_ZERO_ERROR;
    unorm2_normalize(nfc, source, length, reinterpret_cast<UChar*>(normalised.data()), needed,
                     &status);
    return U_SUCCESS(status);
}

}  // namespace

std::wstring ToPrecomposedText(const std::wstring& text)
{
    // ICU counts in 32-bit lengths, and a UTF-16 form may be twice as long.
    if (text.empty() ||
        text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2))
    {
        return text;
    }
    // A unit that is no code point (a surrogate, beyond U+10FFFF) makes it
    // no Unicode text: the name is kept as it is, not composed without it.
    const bool unicode =
        std::all_of(text.begin(), text.end(),
                    [](wchar_t character)
                    { return IsUnicodeScalarValue(static_cast<std::uint32_t>(character)); });
    std::u16string normalised;
    if (!unicode || !Normalised(WStringToUtf16(text), normalised))
    {
        return text;
    }
    return Utf16ToWString(normalised);
}

}  // namespace klhelper
