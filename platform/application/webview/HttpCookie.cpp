#include "platform/application/webview/HttpCookie.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

#include "platform/application/webview/WebUrl.h"

namespace klplatform
{
namespace
{
std::string TrimmedCookieText(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
    {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string LowerCookieText(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsDateDelimiter(unsigned char c)
{
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
           (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Leading digits of a date token: `minimum` to `maximum` of them, the rest
// of the token ignored.
std::optional<int> DateDigits(const std::string& token, std::size_t minimum, std::size_t maximum)
{
    std::size_t count = 0;
    while (count < token.size() && std::isdigit(static_cast<unsigned char>(token[count])))
    {
        ++count;
    }
    if (count < minimum || count > maximum)
    {
        return std::nullopt;
    }
    return std::atoi(token.substr(0, count).c_str());
}

// "hh:mm:ss" with one or two digits each.
bool DateTime(const std::string& token, int& hour, int& minute, int& second)
{
    int values[3] = {0, 0, 0};
    std::size_t position = 0;
    for (int index = 0; index < 3; ++index)
    {
        std::size_t digits = 0;
        while (position + digits < token.size() &&
               std::isdigit(static_cast<unsigned char>(token[position + digits])))
        {
            ++digits;
        }
        if (digits < 1 || digits > 2)
        {
            return false;
        }
        values[index] = std::atoi(token.substr(position, digits).c_str());
        position += digits;
        if (index < 2)
        {
            if (position >= token.size() || token[position] != ':')
            {
                return false;
            }
            ++position;
        }
    }
    hour = values[0];
    minute = values[1];
    second = values[2];
    return true;
}

// The next token of a cookie date from `position` on, past the delimiters
// before it; `position` moves behind it. Empty at the end of the text.
std::string NextDateToken(const std::string& text, std::size_t& position)
{
    while (position < text.size() && IsDateDelimiter(static_cast<unsigned char>(text[position])))
    {
        ++position;
    }
    std::size_t end = position;
    while (end < text.size() && !IsDateDelimiter(static_cast<unsigned char>(text[end])))
    {
        ++end;
    }
    const std::string token = text.substr(position, end - position);
    position = end;
    return token;
}

// The month (1 to 12) a date token's first three letters name.
std::optional<int> DateMonth(const std::string& token)
{
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3)
    {
        return std::nullopt;
    }
    const std::string name = LowerCookieText(token.substr(0, 3));
    const auto found = std::find_if(std::begin(kMonths), std::end(kMonths),
                                    [&](const char* candidate) { return name == candidate; });
    if (found == std::end(kMonths))
    {
        return std::nullopt;
    }
    return static_cast<int>(found - std::begin(kMonths) + 1);
}

// "Domain" matching of RFC 6265, 5.1.3, for the attribute's check.
bool CookieDomainMatches(const std::string& host, const std::string& domain)
{
    if (host == domain)
    {
        return true;
    }
    const bool isAddress = host.find_first_not_of("0123456789.") == std::string::npos ||
                           host.find(':') != std::string::npos;
    return !isAddress && host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

// The clock counts its ticks (nanoseconds) in 64 bits, from 1677 to 2262: a
// cookie time beyond either end is that end, which the store treats alike
// (never expired, long expired). Nothing for a time within the range.
constexpr long long kClockLastSecond =
    std::chrono::duration_cast<std::chrono::seconds>(HttpCookie::Clock::duration::max()).count();

std::optional<HttpCookie::Clock::time_point> ClockEnd(long long secondsSince1970)
{
    if (secondsSince1970 >= kClockLastSecond)
    {
        return HttpCookie::Clock::time_point::max();
    }
    if (secondsSince1970 <= -kClockLastSecond)
    {
        return HttpCookie::Clock::time_point::min();
    }
    return std::nullopt;
}

std::string DefaultCookiePath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
    {
        return "/";
    }
    const std::size_t last = path.rfind('/');
    return last == 0 ? "/" : path.substr(0, last);
}

// The attributes of one Set-Cookie field that decide its lifetime and
// place; Secure and HttpOnly go to the cookie itself.
struct CookieAttributes
{
    std::optional<HttpCookie::Clock::time_point> expires;
    std::optional<HttpCookie::Clock::time_point> maxAge;
    std::string domain;  // lower case, without a leading dot
    std::string path;
};

// The end a Max-Age value gives the cookie; nothing for a value that is not
// a number of seconds.
std::optional<HttpCookie::Clock::time_point> MaxAgeEnd(const std::string& attributeValue,
                                                       HttpCookie::Clock::time_point now)
{
    const bool negative = !attributeValue.empty() && attributeValue[0] == '-';
    const std::string digits = attributeValue.substr(negative ? 1 : 0);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    {
        return std::nullopt;
    }
    // More than ten digits is longer than any cookie lives.
    const long long seconds = digits.size() > 10 ? 9999999999LL : std::atoll(digits.c_str());
    // From 1970 at the earliest: a time before it would let the sum leave
    // the clock below.
    const long long nowSeconds = std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
    const auto end = ClockEnd(nowSeconds + seconds);
    return negative || seconds == 0 ? HttpCookie::Clock::time_point::min()
           : end                    ? *end
                                    : now + std::chrono::seconds(seconds);
}

// The attributes after the name and value, which end at `firstEnd`.
CookieAttributes ReadCookieAttributes(const std::string& field, std::size_t firstEnd,
                                      HttpCookie::Clock::time_point now, HttpCookie& cookie)
{
    CookieAttributes attributes;
    std::size_t position = firstEnd;
    while (position != std::string::npos)
    {
        const std::size_t next = field.find(';', position + 1);
        const std::string attribute = field.substr(
            position + 1, next == std::string::npos ? std::string::npos : next - position - 1);
        position = next;
        const std::size_t attributeEquals = attribute.find('=');
        const std::string attributeName =
            LowerCookieText(TrimmedCookieText(attribute.substr(0, attributeEquals)));
        const std::string attributeValue =
            attributeEquals == std::string::npos
                ? std::string()
                : TrimmedCookieText(attribute.substr(attributeEquals + 1));
        if (attributeName == "expires")
        {
            if (const auto date = ParseCookieDate(attributeValue))
            {
                attributes.expires = date;
            }
        }
        else if (attributeName == "max-age")
        {
            if (const auto end = MaxAgeEnd(attributeValue, now))
            {
                attributes.maxAge = end;
            }
        }
        else if (attributeName == "domain")
        {
            attributes.domain = LowerCookieText(attributeValue);
            if (!attributes.domain.empty() && attributes.domain[0] == '.')
            {
                attributes.domain.erase(0, 1);
            }
        }
        else if (attributeName == "path")
        {
            attributes.path = attributeValue;
        }
        else if (attributeName == "secure")
        {
            cookie.secure = true;
        }
        else if (attributeName == "httponly")
        {
            cookie.httpOnly = true;
        }
    }
    return attributes;
}
}  // namespace

bool HttpCookie::operator==(const HttpCookie& other) const
{
    return name == other.name && value == other.value && domain == other.domain &&
           path == other.path && expires == other.expires && secure == other.secure &&
           httpOnly == other.httpOnly;
}

std::optional<HttpCookie::Clock::time_point> ParseCookieDate(const std::string& text)
{
    bool haveTime = false;
    bool haveDay = false;
    bool haveMonth = false;
    bool haveYear = false;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int day = 0;
    int month = 0;
    int year = 0;
    std::size_t position = 0;
    while (position < text.size())
    {
        const std::string token = NextDateToken(text, position);
        if (token.empty())
        {
            continue;
        }
        if (!haveTime && DateTime(token, hour, minute, second))
        {
            haveTime = true;
        }
        else if (const auto digits = DateDigits(token, 1, 2); !haveDay && digits)
        {
            haveDay = true;
            day = *digits;
        }
        else if (const auto monthNumber = DateMonth(token); !haveMonth && monthNumber)
        {
            month = *monthNumber;
            haveMonth = true;
        }
        else if (const auto yearDigits = DateDigits(token, 2, 4); !haveYear && yearDigits)
        {
            haveYear = true;
            year = *yearDigits;
        }
    }
    if (haveYear && year >= 70 && year <= 99)
    {
        year += 1900;
    }
    else if (haveYear && year >= 0 && year <= 69)
    {
        year += 2000;
    }
    if (!haveTime || !haveDay || !haveMonth || !haveYear || day < 1 || day > 31 || year < 1601 ||
        hour > 23 || minute > 59 || second > 59)
    {
        return std::nullopt;
    }
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    const std::time_t seconds = timegm(&fields);
    if (const auto end = ClockEnd(seconds))
    {
        return end;
    }
    return HttpCookie::Clock::from_time_t(seconds);
}

std::vector<HttpCookie> CookiesFromSetCookieFields(const std::vector<std::string>& fieldValues,
                                                   const WebUrl& url,
                                                   HttpCookie::Clock::time_point now)
{
    std::vector<HttpCookie> cookies;
    for (const std::string& field : fieldValues)
    {
        const std::size_t firstEnd = field.find(';');
        const std::string pair = field.substr(0, firstEnd);
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos)
        {
            continue;
        }
        HttpCookie cookie;
        cookie.name = TrimmedCookieText(pair.substr(0, equals));
        cookie.value = TrimmedCookieText(pair.substr(equals + 1));
        if (cookie.name.empty())
        {
            continue;
        }
        const CookieAttributes attributes = ReadCookieAttributes(field, firstEnd, now, cookie);
        cookie.expires = attributes.maxAge ? attributes.maxAge : attributes.expires;
        if (!attributes.domain.empty())
        {
            // A server may set cookies only for itself and the domains above
            // it, never for a whole top-level domain.
            if (!CookieDomainMatches(url.host, attributes.domain) ||
                (attributes.domain.find('.') == std::string::npos && attributes.domain != url.host))
            {
                continue;
            }
            cookie.domain = "." + attributes.domain;
        }
        else
        {
            cookie.domain = url.host;
        }
        cookie.path = !attributes.path.empty() && attributes.path[0] == '/'
                          ? attributes.path
                          : DefaultCookiePath(url.path);
        cookies.push_back(cookie);
    }
    return cookies;
}

std::vector<std::pair<std::string, std::string>> RequestHeaderFieldsWithCookies(
    const std::vector<HttpCookie>& cookies)
{
    if (cookies.empty())
    {
        return {};
    }
    std::string value;
    for (const HttpCookie& cookie : cookies)
    {
        value += (value.empty() ? "" : "; ") + cookie.name + "=" + cookie.value;
    }
    return {{"Cookie", value}};
}

}  // namespace klplatform
