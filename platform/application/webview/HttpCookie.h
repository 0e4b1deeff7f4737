#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace klplatform
{

struct WebUrl;

// One cookie as the platform's HTTP layer hands it around: what a
// "Set-Cookie" field of a response set, ready to be stored and sent back.
// A plain value; any thread.
struct HttpCookie
{
    using Clock = std::chrono::system_clock;

    std::string name;
    std::string value;
    // Lower case. A "Domain" attribute gives ".example.com" (the host and
    // every host below it); without one it is the responding host.
    std::string domain;
    std::string path;
    // None: a session cookie, which never expires on its own.
    std::optional<Clock::time_point> expires;
    bool secure = false;
    bool httpOnly = false;

    bool operator==(const HttpCookie& other) const;
    bool operator!=(const HttpCookie& other) const { return !(*this == other); }
};

// The platform's cookie parser: the cookies that the "Set-Cookie" field
// values of a response from `url` set (RFC 6265, 5.2 and 5.3), in order.
// A field without "=" in its first part, with an empty name, or whose
// "Domain" does not domain-match the responding host (or is a top-level
// domain) sets nothing. "Max-Age"
// wins over "Expires"; a "Max-Age" of 0 or less, or an "Expires" in the
// past, gives a cookie that is already expired (it deletes a stored one when
// stored). Without a "Path" (or with one not starting with "/") the path is
// the folder of the address's path.
std::vector<HttpCookie> CookiesFromSetCookieFields(const std::vector<std::string>& fieldValues,
                                                   const WebUrl& url,
                                                   HttpCookie::Clock::time_point now);

// An RFC 6265 cookie date (5.1.1), in UTC; nothing when it is none.
std::optional<HttpCookie::Clock::time_point> ParseCookieDate(const std::string& text);

// The platform's cookie-header function: one "Cookie" field with
// "name=value" of each cookie, in order, joined by "; "; no field for no
// cookies.
std::vector<std::pair<std::string, std::string>> RequestHeaderFieldsWithCookies(
    const std::vector<HttpCookie>& cookies);

}  // namespace klplatform
