/*
 * Derives a lower-case language code from the user's locale name, falling back to English.
 */
#include "core/PreferredLanguage.h"

#include <cctype>

#include "core/TextConversion.h"
#include "platform/Locale.h"

namespace klhelper
{

std::wstring LanguageOfLocale(const std::string& localeName)
{
    std::string language;
    for (const char c : localeName)
    {
        // Stops at the first non-letter, so "de_DE.UTF-8" gives "de". The cast is needed because
        // isalpha is undefined for negative char values.
        if (!std::isalpha(static_cast<unsigned char>(c)))
        {
            break;
        }
        language.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    // "C.UTF-8" has been cut to "c" by now, so it is caught as well.
    if (language.empty() || language == "c" || language == "posix")
    {
        return std::wstring();
    }
    return Utf8ToWString(language);
}

std::wstring GetPreferredLanguage()
{
    const std::wstring language = LanguageOfLocale(klplatform::UserLocaleName());
    return language.empty() ? std::wstring(L"en") : language;
}

}  // namespace klhelper
