#pragma once

#include <optional>
#include <string>
#include <vector>

namespace klplatform
{

// The user's preferred interface languages, most preferred first, as
// language tags ("de-DE", "en"): the entries of LANGUAGE (a colon-separated
// list), else the language of the locale (LC_ALL, LC_MESSAGES, LANG). None
// when the environment names no language ("C" and "POSIX" name none). Any
// thread.
std::optional<std::vector<std::string>> PreferredLanguages();

// The tag of one locale name: "de_DE.UTF-8@euro" gives "de-DE"; empty for
// "C", "POSIX" and names that do not start with a letter.
std::string LanguageTagOfLocale(const std::string& localeName);

}  // namespace klplatform
