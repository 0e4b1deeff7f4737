/*
 * Keeps web cookies in a mutex-guarded vector and moves them between that store and HTTP header
 * fields. On the way out, a request's address selects the matching cookies, which become header
 * fields; on the way back, a response's "Set-Cookie" values are parsed and stored in order. Both
 * directions meet in the single store that SharedCookieStorage returns, so a cookie received
 * through one KLWebViewCookieStorage is sent by another until a destructor clears the store.
 */
#include "gui/webview/KLWebViewCookieStorage.h"

#include <algorithm>

#include <boost/algorithm/string/predicate.hpp>

#include "platform/application/webview/HeadlessWebView.h"
#include "platform/application/webview/WebUrl.h"

namespace klgui
{
using klplatform::HttpCookie;

KLWebViewCookieStorageInternal::KLWebViewCookieStorageInternal(
    std::function<Clock::time_point()> now)
    : m_now(std::move(now))
{
}

void KLWebViewCookieStorageInternal::SetCookie(const HttpCookie& cookie)
{
    std::string domain = cookie.domain;
    std::transform(domain.begin(), domain.end(), domain.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto same = [&](const HttpCookie& stored)
    { return stored.name == cookie.name && stored.domain == domain && stored.path == cookie.path; };
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Erasing before appending moves a replaced cookie to the end, which also changes its place in
    // what CookiesForURL returns.
    m_storage.erase(std::remove_if(m_storage.begin(), m_storage.end(), same), m_storage.end());
    m_storage.push_back(cookie);
}

void KLWebViewCookieStorageInternal::DeleteCookie(const HttpCookie& cookie)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_storage.erase(std::remove(m_storage.begin(), m_storage.end(), cookie), m_storage.end());
}

std::vector<HttpCookie> KLWebViewCookieStorageInternal::Cookies() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_storage;
}

std::vector<HttpCookie> KLWebViewCookieStorageInternal::SortedCookies(
    const std::function<bool(const HttpCookie&, const HttpCookie&)>& before) const
{
    // Sorting works on a copy, so the store's own order stays as it was and `before` runs without
    // the lock held.
    std::vector<HttpCookie> cookies = Cookies();
    std::stable_sort(cookies.begin(), cookies.end(), before);
    return cookies;
}

void KLWebViewCookieStorageInternal::ClearCookies()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_storage.clear();
}

void KLWebViewCookieStorageInternal::SetCookies(const std::vector<HttpCookie>& cookies,
                                                const std::string&, const std::string&)
{
    // Held across the whole batch, so other threads see none or all of it; SetCookie locks again,
    // which is why the mutex must be recursive.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const HttpCookie& cookie : cookies)
    {
        SetCookie(cookie);
    }
}

std::vector<HttpCookie> KLWebViewCookieStorageInternal::CookiesForURL(const std::string& url)
{
    const auto parts = klplatform::WebUrl::Parse(url);
    if (!parts)
    {
        return {};
    }
    // Read once, so one call judges every cookie against the same instant.
    const Clock::time_point now = m_now();
    std::vector<HttpCookie> result;
    std::vector<HttpCookie> expired;
    for (const HttpCookie& cookie : Cookies())
    {
        // rfind with position 0 tests only the start of the path, so an empty cookie path matches
        // every path.
        if (!HostMatchesDomainWithURL(url, cookie.domain) || parts->path.rfind(cookie.path, 0) != 0)
        {
            continue;
        }
        // A cookie without an expiry time never lapses here, and one expiring exactly now is still
        // sent. This comes before the secure test, so an expired secure cookie is removed even on
        // a plain http request.
        if (cookie.expires && *cookie.expires < now)
        {
            expired.push_back(cookie);
            continue;
        }
        if (!cookie.secure || boost::iequals(parts->scheme, "https"))
        {
            result.push_back(cookie);
        }
    }
    for (const HttpCookie& cookie : expired)
    {
        // Removal is by equality, so a cookie that another thread has meanwhile replaced with an
        // unequal one stays.
        DeleteCookie(cookie);
    }
    return result;
}

bool KLWebViewCookieStorageInternal::HostMatchesDomainWithURL(const std::string& url,
                                                              const std::string& domain)
{
    const auto parts = klplatform::WebUrl::Parse(url);
    if (!parts)
    {
        return false;
    }
    const std::string& host = parts->host;
    const std::string bare = !domain.empty() && domain[0] == '.' ? domain.substr(1) : domain;
    if (host == bare)
    {
        return true;
    }
    // The dot keeps the match on a label boundary: for ".example.com", host "a.example.com" ends
    // with the suffix and matches, while "badexample.com" ends in "dexample.com" and does not.
    const std::string suffix = "." + bare;
    return host.size() > suffix.size() &&
           host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
}

KLWebViewCookieStorageInternal& SharedCookieStorage()
{
    // Initialisation of a local static is thread-safe, so first use may come from any thread.
    static KLWebViewCookieStorageInternal storage;
    return storage;
}

KLWebViewCookieStorage::~KLWebViewCookieStorage()
{
    SharedCookieStorage().ClearCookies();
}

void KLWebViewCookieStorage::HandleCookiesInRequest(klplatform::WebRequest& request) const
{
    const auto fields = klplatform::RequestHeaderFieldsWithCookies(
        SharedCookieStorage().CookiesForURL(request.url));
    request.shouldHandleCookies = false;
    for (const auto& field : fields)
    {
        request.SetHeaderField(field.first, field.second);
    }
}

void KLWebViewCookieStorage::HandleCookiesInResponse(const klplatform::WebResponse& response) const
{
    const auto url = klplatform::WebUrl::Parse(response.url);
    if (!url)
    {
        return;
    }
    // Clock::now is also the shared store's default clock, so expiry times computed here compare
    // correctly in CookiesForURL.
    SharedCookieStorage().SetCookies(
        klplatform::CookiesFromSetCookieFields(response.HeaderValues("Set-Cookie"), *url,
                                               HttpCookie::Clock::now()),
        response.url, std::string());
}

}  // namespace klgui
