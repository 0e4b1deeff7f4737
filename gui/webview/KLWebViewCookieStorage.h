#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/application/webview/HttpCookie.h"

namespace klplatform
{
struct WebRequest;
struct WebResponse;
}  // namespace klplatform

namespace klgui
{

// The cookies of the embedded web pages, kept only in the process's memory:
// the pages' cookies never reach a persistent cookie jar, and they are gone
// when the process ends or a web window closes.
//
// Any thread: every change and the copy `Cookies` takes hold the store's
// recursive lock; `CookiesForURL` walks a copy and takes the lock again
// for each removal.
class KLWebViewCookieStorageInternal
{
public:
    using Clock = klplatform::HttpCookie::Clock;

    // A store with its own clock (tests); the process's store reads the
    // system clock.
    explicit KLWebViewCookieStorageInternal(std::function<Clock::time_point()> now = Clock::now);

    // A stored cookie with the same name, domain (in lower case) and path
    // goes; the new one is appended.
    void SetCookie(const klplatform::HttpCookie& cookie);
    // Removes every stored cookie equal to the given one.
    void DeleteCookie(const klplatform::HttpCookie& cookie);
    std::vector<klplatform::HttpCookie> Cookies() const;
    std::vector<klplatform::HttpCookie> SortedCookies(
        const std::function<bool(const klplatform::HttpCookie&, const klplatform::HttpCookie&)>&
            before) const;
    void ClearCookies();
    // SetCookie for each cookie in order; the addresses are not checked
    // against the cookies.
    void SetCookies(const std::vector<klplatform::HttpCookie>& cookies, const std::string& url,
                    const std::string& mainDocumentURL);
    // The cookies to send to `url`, in the store's order: host and domain
    // match, the path begins with the cookie's path (a plain prefix test), a
    // secure cookie only over https. Expired matching cookies are not
    // returned and are removed from the store.
    std::vector<klplatform::HttpCookie> CookiesForURL(const std::string& url);

    // Always 0 (every cookie accepted); a change of the policy is ignored.
    int CookieAcceptPolicy() const { return 0; }
    void SetCookieAcceptPolicy(int) {}

    // The host of `url` (lower case) is the domain without one leading ".",
    // or ends with "." and that domain; the domain's case is kept.
    static bool HostMatchesDomainWithURL(const std::string& url, const std::string& domain);

private:
    const std::function<Clock::time_point()> m_now;
    mutable std::recursive_mutex m_mutex;
    std::vector<klplatform::HttpCookie> m_storage;
};

// The process's one cookie store, made on first use; the web views and
// every other user of the application's URL loading use it.
KLWebViewCookieStorageInternal& SharedCookieStorage();

// A web-view controller's cookie handling: its requests carry the store's
// cookies in their header fields, with the loading layer's own cookie
// handling off, and the cookies of each response and redirect go into the
// store. Releasing one empties the whole store, for every web view of the
// process. Main thread.
class KLWebViewCookieStorage
{
public:
    KLWebViewCookieStorage() = default;
    ~KLWebViewCookieStorage();
    KLWebViewCookieStorage(const KLWebViewCookieStorage&) = delete;
    KLWebViewCookieStorage& operator=(const KLWebViewCookieStorage&) = delete;

    void HandleCookiesInRequest(klplatform::WebRequest& request) const;
    void HandleCookiesInResponse(const klplatform::WebResponse& response) const;
};

}  // namespace klgui
