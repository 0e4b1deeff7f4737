#include "app/environment/StandardUserDefaults.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/text/TextConversion.h"
#include "platform/process/ProcessArguments.h"
#include "platform/user/PreferredLanguages.h"

namespace
{

std::string TrimEntry(const std::string& text)
{
    const char* ignored = " \t\r\n\"'";
    const std::size_t first = text.find_first_not_of(ignored);
    if (first == std::string::npos)
    {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(ignored);
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> StandardUserDefaults::ArgumentForKey(const std::string& key)
{
    const std::vector<std::string> arguments = klplatform::GetProcessArguments();
    std::optional<std::string> value;
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        if (argument.size() > 1 && argument[0] == '-' &&
            argument.compare(1, std::string::npos, key) == 0)
        {
            value = arguments[i + 1];
            ++i;
        }
    }
    return value;
}

std::optional<std::wstring> StandardUserDefaults::StringForKey(const std::string& key)
{
    const std::optional<std::string> value = ArgumentForKey(key);
    if (!value)
    {
        return std::nullopt;
    }
    return klhelper::Utf8ToWString(*value);
}

bool StandardUserDefaults::BoolForKey(const std::string& key)
{
    const std::optional<std::string> value = ArgumentForKey(key);
    if (!value)
    {
        return false;
    }
    const char* text = value->c_str();
    if (::strcasecmp(text, "YES") == 0 || ::strcasecmp(text, "true") == 0)
    {
        return true;
    }
    if (::strcasecmp(text, "NO") == 0 || ::strcasecmp(text, "false") == 0)
    {
        return false;
    }
    return std::strtol(text, nullptr, 10) != 0;
}

std::vector<std::wstring> StandardUserDefaults::ParseListText(const std::string& text)
{
    std::string inner = TrimEntry(text);
    if (!inner.empty() && inner.front() == '(')
    {
        inner.erase(0, 1);
        if (!inner.empty() && inner.back() == ')')
        {
            inner.pop_back();
        }
    }
    std::vector<std::wstring> entries;
    std::size_t start = 0;
    while (start <= inner.size())
    {
        std::size_t end = inner.find(',', start);
        if (end == std::string::npos)
        {
            end = inner.size();
        }
        // Emptiness counts after decoding: bytes that are no UTF-8 decode to
        // nothing, and an empty language must not be listed.
        const std::wstring entry =
            klhelper::Utf8ToWString(TrimEntry(inner.substr(start, end - start)));
        if (!entry.empty())
        {
            entries.push_back(entry);
        }
        start = end + 1;
    }
    return entries;
}

std::optional<std::vector<std::wstring>> StandardUserDefaults::AppleLanguages()
{
    if (const std::optional<std::string> argument = ArgumentForKey("AppleLanguages"))
    {
        return ParseListText(*argument);
    }
    const std::optional<std::vector<std::string>> languages = klplatform::PreferredLanguages();
    if (!languages)
    {
        return std::nullopt;
    }
    std::vector<std::wstring> result;
    for (const std::string& language : *languages)
    {
        result.push_back(klhelper::Utf8ToWString(language));
    }
    return result;
}
