// The "Set-Cookie" fields of a web page's server (one field a line): every
// cookie the parser keeps has a name, a path that begins with "/" and a
// domain the responding host domain-matches; the store sends a stored
// cookie only to a host its domain matches. Any text is a cookie date or
// none, without a crash.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "gui/webview/KLWebViewCookieStorage.h"
#include "platform/application/webview/HttpCookie.h"
#include "platform/application/webview/WebUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n');; end = text.find('\n', start))
    {
        fields.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
        {
            break;
        }
        start = end + 1;
    }
    static const auto url = klplatform::WebUrl::Parse("https://www.shop.example:8443/a/b?q=1");
    const auto now = klplatform::HttpCookie::Clock::now();
    const auto cookies = klplatform::CookiesFromSetCookieFields(fields, *url, now);
    klgui::KLWebViewCookieStorageInternal store([now] { return now; });
    for (const auto& cookie : cookies)
    {
        Require(!cookie.name.empty());
        Require(!cookie.path.empty() && cookie.path[0] == '/');
        Require(klgui::KLWebViewCookieStorageInternal::HostMatchesDomainWithURL(
            "https://www.shop.example/", cookie.domain));
        store.SetCookie(cookie);
    }
    for (const auto& cookie : store.CookiesForURL("https://other.example/a/b"))
    {
        Require(cookie.domain.empty());
    }
    klplatform::ParseCookieDate(text);
    return 0;
}
