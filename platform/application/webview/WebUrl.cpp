/*
 * Splits an absolute address into its parts and puts addresses together again. Parse cuts the text
 * from the left: scheme, then authority, then path and query, with the fragment dropped. Origin
 * joins scheme, host and port, and Resolve builds on Origin and the stored path to turn a page's
 * reference into a full address. Everything works on values, with no shared state.
 */
#include "platform/application/webview/WebUrl.h"

#include <algorithm>
#include <cctype>

namespace klplatform
{
namespace
{
std::string LowerCase(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 may have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
}  // namespace

std::optional<WebUrl> WebUrl::Parse(const std::string& text)
{
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0)
    {
        return std::nullopt;
    }
    WebUrl url;
    url.scheme = LowerCase(text.substr(0, schemeEnd));
    if (url.scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.") !=
        std::string::npos)
    {
        return std::nullopt;
    }
    const std::size_t authorityStart = schemeEnd + 3;
    const std::size_t authorityEnd = text.find_first_of("/?#", authorityStart);
    std::string authority = text.substr(authorityStart, authorityEnd == std::string::npos
                                                            ? std::string::npos
                                                            : authorityEnd - authorityStart);
    // The last "@" ends the user information, so in "a@b@host" the host is "host".
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos)
    {
        url.hasUserInfo = true;
        authority.erase(0, at + 1);
    }
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    // A colon inside the brackets belongs to an IPv6 literal. "[::1]" has its last colon before
    // "]" and keeps it; "[::1]:8080" has one after it, giving port "8080".
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket))
    {
        url.port = authority.substr(colon + 1);
        authority.erase(colon);
    }
    url.host = LowerCase(authority);
    if (url.host.empty())
    {
        return std::nullopt;
    }
    url.path = "/";
    if (authorityEnd != std::string::npos)
    {
        const std::size_t fragment = text.find('#', authorityEnd);
        const std::string rest =
            text.substr(authorityEnd, fragment == std::string::npos ? std::string::npos
                                                                    : fragment - authorityEnd);
        const std::size_t question = rest.find('?');
        const std::string path = rest.substr(0, question);
        if (!path.empty())
        {
            url.path = path;
        }
        if (question != std::string::npos)
        {
            url.query = rest.substr(question + 1);
        }
    }
    return url;
}

std::string WebUrl::Origin() const
{
    return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

std::string WebUrl::Resolve(const std::string& reference) const
{
    if (Parse(reference))
    {
        return reference;
    }
    if (reference.rfind("//", 0) == 0)
    {
        return scheme + ":" + reference;
    }
    if (!reference.empty() && reference[0] == '/')
    {
        return Origin() + reference;
    }
    if (!reference.empty() && reference[0] == '?')
    {
        return Origin() + path + reference;
    }
    // Keeps the path up to and including its last "/": from "/a/b.html", "c.png" gives "/a/c.png".
    return Origin() + path.substr(0, path.rfind('/') + 1) + reference;
}

}  // namespace klplatform
