#include "platform/application/pasteboard/FileUriList.h"

#include <cstring>

#include "platform/text/ControlCharacterEscape.h"

namespace klplatform
{
namespace
{

constexpr const char* kFileScheme = "file://";
constexpr const char* kLocalHost = "localhost";
constexpr const char* kHexDigits = "0123456789ABCDEF";

bool IsKeptInPath(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || (byte != 0 && std::strchr("-._~/", byte) != nullptr);
}

// The characters a URL may hold unescaped (RFC 3986), less "?" and "#":
// a file URL of this side names a path only.
bool IsPathUrlCharacter(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') ||
           (byte != 0 && std::strchr("-._~:/[]@!$&'()*+,;=", byte) != nullptr);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::string> DecodePath(const std::string& text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '%')
        {
            const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0)
            {
                return std::nullopt;
            }
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        }
        else if (IsPathUrlCharacter(byte))
        {
            decoded.push_back(static_cast<char>(byte));
        }
        else
        {
            return std::nullopt;
        }
    }
    return decoded;
}

}  // namespace

std::string FileUrlFromPath(const std::string& path)
{
    std::string url = kFileScheme;
    url.reserve(url.size() + path.size());
    for (const char c : path)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (IsKeptInPath(byte))
        {
            url.push_back(c);
        }
        else
        {
            url.push_back('%');
            url.push_back(kHexDigits[byte >> 4]);
            url.push_back(kHexDigits[byte & 0xf]);
        }
    }
    return url;
}

std::optional<std::string> PathFromFileUrl(const std::string& url)
{
    const std::size_t schemeLength = std::strlen(kFileScheme);
    if (url.compare(0, schemeLength, kFileScheme) != 0)
    {
        return std::nullopt;
    }
    std::string rest = url.substr(schemeLength);
    const std::size_t hostLength = std::strlen(kLocalHost);
    if (rest.compare(0, hostLength, kLocalHost) == 0)
    {
        rest.erase(0, hostLength);
    }
    // Anything between "//" and the path's first "/" is a host.
    if (rest.empty() || rest.front() != '/')
    {
        return std::nullopt;
    }
    const auto path = DecodePath(rest);
    if (!path || HasControlCharacter(*path))
    {
        return std::nullopt;
    }
    return path;
}

std::string FileUriListOf(const std::vector<std::string>& paths)
{
    std::string list;
    for (const std::string& path : paths)
    {
        list += FileUrlFromPath(path) + "\r\n";
    }
    return list;
}

std::optional<std::vector<std::string>> ParseFileUriList(const std::string& list)
{
    if (list.size() > kMaxFileUriListBytes)
    {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < list.size())
    {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos)
        {
            end = list.size();  // the last line may go without its end
        }
        std::string line = list.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#')
        {
            continue;
        }
        auto path = PathFromFileUrl(line);
        if (!path)
        {
            return std::nullopt;
        }
        paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace klplatform
