#include "app/url/Url.h"

#include "core/text/PercentEncoding.h"

std::optional<Url> Url::FromString(const std::string& text)
{
    if (text.empty() || !klhelper::IsUrlText(text))
    {
        return std::nullopt;
    }
    return Url(text);
}

std::string Url::Scheme() const
{
    return klhelper::UrlScheme(m_text);
}
