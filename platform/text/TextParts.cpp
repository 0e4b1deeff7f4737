#include "platform/text/TextParts.h"

namespace klplatform
{

std::vector<std::string> SplitText(const std::string& text, const std::string& separator)
{
    if (separator.empty())
    {
        return {text};
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator, start); at != std::string::npos;
         at = text.find(separator, start))
    {
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string JoinText(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
        {
            text += separator;
        }
        text += parts[i];
    }
    return text;
}

}  // namespace klplatform
