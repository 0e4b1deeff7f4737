#include <cctype>
#include <cstdlib>

#include "platform/user/Locale.h"
#include "platform/user/PreferredLanguages.h"

namespace klplatform
{

std::string LanguageTagOfLocale(const std::string& localeName)
{
    std::string tag;
    for (const char c : localeName)
    {
        if (c == '.' || c == '@')
        {
            break;
        }
        if (c == '_' || c == '-')
        {
            tag.push_back('-');
        }
        else if (std::isalnum(static_cast<unsigned char>(c)))
        {
            tag.push_back(c);
        }
        else
        {
            break;
        }
    }
    if (tag.empty() || !std::isalpha(static_cast<unsigned char>(tag[0])) || tag == "C" ||
        tag == "POSIX")
    {
        return std::string();
    }
    return tag;
}

std::optional<std::vector<std::string>> PreferredLanguages()
{
    std::vector<std::string> languages;
    const char* list = std::getenv("LANGUAGE");
    const std::string entries = list != nullptr ? list : "";
    std::size_t start = 0;
    while (start <= entries.size())
    {
        std::size_t end = entries.find(':', start);
        if (end == std::string::npos)
        {
            end = entries.size();
        }
        const std::string tag = LanguageTagOfLocale(entries.substr(start, end - start));
        if (!tag.empty())
        {
            languages.push_back(tag);
        }
        start = end + 1;
    }
    if (languages.empty())
    {
        const std::string tag = LanguageTagOfLocale(UserLocaleName());
        if (tag.empty())
        {
            return std::nullopt;
        }
        languages.push_back(tag);
    }
    return languages;
}

}  // namespace klplatform
