#pragma once

#include <string>

namespace klhelper
{

// The user's preferred interface language as a language code ("de", "en"):
// the language part of the user's locale, "en" when no locale names one.
std::wstring GetPreferredLanguage();

// The language code of a locale name such as "de_DE.UTF-8@euro"; empty for
// "C", "POSIX" and names without a language.
std::wstring LanguageOfLocale(const std::string& localeName);

}  // namespace klhelper
