#include "core/text/PrecomposedText.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <limits>
#include <string>

// ICU's own normaliser, without a locale: a locale of boost.locale's ICU
// backend builds collators, formatters and boundary rules as well, some 6 MB
// of a process for a text's normal form, and links its library into every
// program whether it normalises or not.
namespace klhelper
{
namespace
{

static_assert(sizeof(wchar_t) == sizeof(UChar32), "wide text is UTF-32 here, as on the Mac");

bool ToUtf16(const std::wstring& text, std::u16string& utf16)
{
    const auto* const source = reinterpret_cast<const UChar32*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t needed = 0;
    // A unit that is no code point (a surrogate, beyond U+10FFFF) fails.
    u_strFromUTF32(nullptr, 0, &needed, source, length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
    {
        return false;
    }
    utf16.resize(static_cast<std::size_t>(needed));
    status = U_ZERO_ERROR;
    u_strFromUTF32(reinterpret_cast<UChar*>(utf16.data()), needed, nullptr, source, length,
                   &status);
    return U_SUCCESS(status);
}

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

bool ToUtf32(const std::u16string& text, std::wstring& wide)
{
    const auto* const source = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t needed = 0;
    u_strToUTF32(nullptr, 0, &needed, source, length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
    {
        return false;
    }
    wide.resize(static_cast<std::size_t>(needed));
    status = U_ZERO_ERROR;
    u_strToUTF32(reinterpret_cast<UChar32*>(wide.data()), needed, nullptr, source, length, &status);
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
    std::u16string utf16;
    std::u16string normalised;
    std::wstring composed;
    if (!ToUtf16(text, utf16) || !Normalised(utf16, normalised) || !ToUtf32(normalised, composed))
    {
        return text;  // no Unicode text: keep the name as it is
    }
    return composed;
}

}  // namespace klhelper
