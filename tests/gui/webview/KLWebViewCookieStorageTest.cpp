/*
 * Checks which cookies the web view's store keeps and sends back. One test replays the same
 * responses and requests through Python's cookie jar and through the platform's parser plus the
 * store, and compares the resulting "Cookie" fields. The others pin down what such a comparison
 * leaves open: the store's order, expiry and domain matching, the parser's refusals and date
 * forms, and the handler that ties the store to requests and responses. That last test works on
 * the store shared by the whole process and so clears it first.
 */
#include "gui/webview/KLWebViewCookieStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/application/webview/HeadlessWebView.h"
#include "platform/application/webview/HttpCookie.h"
#include "platform/application/webview/WebUrl.h"
#include "tests/support/ProcessRunner.h"

namespace klgui
{
namespace
{
using klplatform::HttpCookie;

// One response's "Set-Cookie" fields, or a request whose "Cookie" field is
// compared.
struct CookieStep
{
    std::string url;
    // An empty list marks the step as a request, which yields one answer line; a response yields
    // none.
    std::vector<std::string> setCookie;
};

// The "name=value" pairs of a "Cookie" field, sorted (python's jar orders
// by path length, the store keeps its own order).
std::vector<std::string> SortedPairs(const std::string& field)
{
    std::vector<std::string> pairs;
    std::size_t start = 0;
    // An empty field gives no pairs at all, not one empty pair. For "a=1; b=2" the first separator
    // is at 3, so "a=1" is taken and the search goes on at 5; no other is found, and the rest,
    // "b=2", is the last pair.
    while (!field.empty() && start <= field.size())
    {
        const std::size_t end = field.find("; ", start);
        pairs.push_back(field.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
        {
            break;
        }
        start = end + 2;
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// What python's http.cookiejar sends for each request step after the
// responses before it set their cookies: one line per request.
std::vector<std::string> CookieJarAnswers(const std::vector<CookieStep>& steps)
{
    Json::Value list(Json::arrayValue);
    for (const CookieStep& step : steps)
    {
        Json::Value item;
        item["url"] = step.url;
        item["set"] = Json::Value(Json::arrayValue);
        for (const std::string& line : step.setCookie)
        {
            item["set"].append(line);
        }
        list.append(item);
    }
    // One jar lives through all the steps, so their order matters. Assigning to an email message's
    // field adds another line instead of replacing the last, which is how several "Set-Cookie"
    // lines survive. The '' default makes a request without cookies print an empty line, so the
    // answers stay aligned with the requests.
    const auto out = kltest::RunPython(
        "import email.message, http.cookiejar, json, sys, urllib.request\n"
        "jar = http.cookiejar.CookieJar()\n"
        "class Response:\n"
        "    def __init__(self, lines):\n"
        "        self.message = email.message.Message()\n"
        "        for line in lines: self.message['Set-Cookie'] = line\n"
        "    def info(self): return self.message\n"
        "for step in json.loads(sys.argv[1]):\n"
        "    request = urllib.request.Request(step['url'])\n"
        "    if step['set']:\n"
        "        jar.extract_cookies(Response(step['set']), request)\n"
        "    else:\n"
        "        jar.add_cookie_header(request)\n"
        "        print(request.get_header('Cookie', ''))\n",
        {Json::FastWriter().write(list)});
    std::vector<std::string> lines;
    // A failed run gives an empty list, which the caller's check for eight answers turns into a
    // test failure.
    if (!out)
    {
        return lines;
    }
    // Each answer ends with a newline, so nothing is left over after the last one. Two newlines in
    // a row give an empty answer, which must be kept.
    std::size_t start = 0;
    for (std::size_t end = out->find('\n'); end != std::string::npos; end = out->find('\n', start))
    {
        lines.push_back(out->substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The same steps through the platform's parser, the store and the
// cookie-header function.
std::vector<std::string> StoreAnswers(const std::vector<CookieStep>& steps)
{
    KLWebViewCookieStorageInternal store;
    std::vector<std::string> lines;
    for (const CookieStep& step : steps)
    {
        // The result is used without a check, so the steps may hold only addresses that the parser
        // accepts.
        const auto url = klplatform::WebUrl::Parse(step.url);
        if (!step.setCookie.empty())
        {
            store.SetCookies(klplatform::CookiesFromSetCookieFields(step.setCookie, *url,
                                                                    HttpCookie::Clock::now()),
                             step.url, "");
            continue;
        }
        const auto fields =
            klplatform::RequestHeaderFieldsWithCookies(store.CookiesForURL(step.url));
        // No matching cookie means no header field at all; the empty string stands for it, as in
        // the jar's output.
        lines.push_back(fields.empty() ? "" : fields.front().second);
    }
    return lines;
}

TEST(KLWebViewCookieStorageTest, SendsWhatPythonsCookieJarSendsForTheSameSetCookieLines)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    // Two responses and eight requests. From the first response "e" is refused for its foreign
    // domain, while "old" and "gone" have expired on arrival. "f" has no Path and gets "/", the
    // directory of "/login". The plain http request must lack the secure "c", and "d" goes only to
    // addresses under "/docs". After the second response "/docs/" receives both a=9 and a=10,
    // while "far" is gone because of its negative age.
    const std::vector<CookieStep> steps = {
        {"https://www.example.com/login",
         {"a=1; Path=/", "b=2; Domain=example.com; Path=/", "c=3; Path=/; Secure",
          "d=4; Path=/docs", "e=5; Domain=other.example; Path=/", "f=6",
          "old=1; Path=/; Expires=Sun, 06 Nov 1994 08:49:37 GMT",
          "far=1; Path=/; Expires=Wed, 01 Jan 2098 00:00:00 GMT", "gone=1; Path=/; Max-Age=0",
          "kept=1; Path=/; Max-Age=3600"}},
        {"http://www.example.com/", {}},
        {"https://www.example.com/docs/index.html", {}},
        {"HTTPS://www.example.com/login/form", {}},
        {"https://sub.www.example.com/", {}},
        {"https://example.com/", {}},
        {"https://other.example/", {}},
        // Replacement by name, domain and path; another path is another cookie.
        {"https://www.example.com/",
         {"a=9; Path=/", "a=10; Path=/docs", "far=x; Max-Age=-1; Path=/"}},
        {"https://www.example.com/docs/", {}},
        {"https://www.example.com/", {}},
    };
    const std::vector<std::string> expected = CookieJarAnswers(steps);
    const std::vector<std::string> actual = StoreAnswers(steps);
    ASSERT_EQ(expected.size(), 8u) << "python's jar gave no answer";
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("request " + std::to_string(i) + ": " + expected[i]);
        EXPECT_EQ(SortedPairs(actual[i]), SortedPairs(expected[i]));
    }
    // A few of the answers, so that a jar that sent nothing cannot agree.
    EXPECT_EQ(SortedPairs(actual[0]),
              (std::vector<std::string>{"a=1", "b=2", "f=6", "far=1", "kept=1"}));
    EXPECT_EQ(SortedPairs(actual[4]), (std::vector<std::string>{"b=2"}));
}

TEST(KLWebViewCookieStorageTest, TheStoresOwnRulesForOrderPathsExpiryAndThePolicy)
{
    HttpCookie::Clock::time_point now = HttpCookie::Clock::now();
    // The store reads the time through this reference, so moving "now" forward ages its cookies
    // without waiting.
    KLWebViewCookieStorageInternal store([&now] { return now; });
    const auto make =
        [](const std::string& name, const std::string& domain, const std::string& path)
    {
        HttpCookie cookie;
        cookie.name = name;
        cookie.value = name + "-value";
        cookie.domain = domain;
        cookie.path = path;
        return cookie;
    };
    store.SetCookie(make("x", ".example.com", "/"));
    store.SetCookie(make("y", "example.com", "/a"));
    // The domain differs from the first "x" only in case and still counts as the same, but the new
    // spelling is what is stored.
    store.SetCookie(make("x", ".Example.com", "/"));
    // The same name, domain and path replaces and moves to the end.
    ASSERT_EQ(store.Cookies().size(), 2u);
    EXPECT_EQ(store.Cookies()[0].name, "y");
    EXPECT_EQ(store.Cookies()[1].domain, ".Example.com");

    // A plain prefix test: "/a" is also sent for "/abc".
    auto names = [&](const std::string& url)
    {
        std::string joined;
        for (const HttpCookie& cookie : store.CookiesForURL(url))
        {
            joined += cookie.name;
        }
        return joined;
    };
    // "x" has the path "/" but is missing here: its domain is now spelled ".Example.com", and
    // matching compares that with the host in lower case.
    EXPECT_EQ(names("https://www.example.com/abc"), "y");
    EXPECT_EQ(names("https://example.com/b"), "");

    HttpCookie expiring = make("t", "example.com", "/");
    expiring.expires = now + std::chrono::seconds(10);
    store.SetCookie(expiring);
    now += std::chrono::seconds(11);
    // It stays until a lookup finds it.
    EXPECT_EQ(store.Cookies().size(), 3u);
    // Expiry is looked at only for cookies whose domain matches, so a lookup for another host
    // leaves the expired "t" in place. The lookup for example.com then removes it, and two cookies
    // remain.
    EXPECT_EQ(names("https://other.example/"), "");
    EXPECT_EQ(store.Cookies().size(), 3u);
    EXPECT_EQ(names("https://example.com/"), "");
    EXPECT_EQ(store.Cookies().size(), 2u);

    // Setting a policy has no effect: the value read back is still 0.
    store.SetCookieAcceptPolicy(2);
    EXPECT_EQ(store.CookieAcceptPolicy(), 0);

    struct MatchCase
    {
        const char* url;
        const char* domain;
        bool matches;
    };
    // A domain matches the host itself or a host that ends in it after a dot, whether or not it is
    // written with a leading dot. "badexample.com" ends in "example.com" too, but without the dot
    // in between. Only the host is put into lower case.
    const MatchCase cases[] = {
        {"https://WWW.Example.com/", "example.com", true},
        {"https://www.example.com/", ".example.com", true},
        {"https://example.com/", ".example.com", true},
        {"https://badexample.com/", "example.com", false},
        // The domain's case is kept.
        {"https://www.example.com/", "Example.com", false},
    };
    for (const MatchCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.url) + " " + c.domain);
        EXPECT_EQ(KLWebViewCookieStorageInternal::HostMatchesDomainWithURL(c.url, c.domain),
                  c.matches);
    }
}

TEST(KLWebViewCookieStorageTest, TheParserRefusesForeignDomainsAndNamelessCookies)
{
    const auto url = klplatform::WebUrl::Parse("https://shop.example.com/cart/view");
    // Of the nine fields only "b", "d" and "f" survive. "ample.com" is a mere text ending of the
    // host, "com.example.com" is not above it, and "example" is a label from its middle. "=4" and
    // "no-equals" give no name to store under.
    const auto cookies = klplatform::CookiesFromSetCookieFields(
        {"a=1; Domain=evil.example", "b=2; Domain=.example.com", "c=3; Domain=com.example.com",
         "=4", "no-equals", "d=5; Path=relative", "e=6; Domain=ample.com",
         "f=7; Expires=not a date; HttpOnly", "g=8; Domain=example"},
        *url, HttpCookie::Clock::now());
    ASSERT_EQ(cookies.size(), 3u);
    EXPECT_EQ(cookies[0].name, "b");
    EXPECT_EQ(cookies[0].domain, ".example.com");
    // Without a Path the cookie gets the address's directory: "/cart/view" is cut at its last
    // slash. A Path that does not begin with a slash, as for "d", counts as none.
    EXPECT_EQ(cookies[0].path, "/cart");
    EXPECT_EQ(cookies[1].name, "d");
    EXPECT_EQ(cookies[1].domain, "shop.example.com");
    EXPECT_EQ(cookies[1].path, "/cart");
    EXPECT_EQ(cookies[2].name, "f");
    // An unreadable date costs the cookie only its expiry, and the attributes after it still
    // count.
    EXPECT_FALSE(cookies[2].expires);
    EXPECT_TRUE(cookies[2].httpOnly);

    // An address as host takes only its own Domain.
    const auto address = klplatform::WebUrl::Parse("http://10.0.0.1/");
    // "0.0.1" would pass as a parent domain by its dots, but addresses have no parents, so only
    // "b" is taken.
    EXPECT_EQ(klplatform::CookiesFromSetCookieFields({"a=1; Domain=0.0.1", "b=1; Domain=10.0.0.1"},
                                                     *address, HttpCookie::Clock::now())
                  .size(),
              1u);

    // The cookie-date forms of RFC 6265 give the same moment.
    const auto expected = klplatform::ParseCookieDate("Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_TRUE(expected);
    for (const char* text :
         {"Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994", "6 nov 1994 8:49:37"})
    {
        SCOPED_TRACE(text);
        // The forms vary in the weekday, the order of the parts, the two-digit year (94 is 1994),
        // the letter case and the one-digit hour. A day out of range or a missing part gives no
        // date at all.
        EXPECT_EQ(klplatform::ParseCookieDate(text), expected);
    }
    EXPECT_FALSE(klplatform::ParseCookieDate("Sun, 32 Nov 1994 08:49:37 GMT"));
    EXPECT_FALSE(klplatform::ParseCookieDate("1994"));
}

TEST(KLWebViewCookieStorageTest, RequestsCarryTheStoresCookiesAndAReleasedHandlerEmptiesIt)
{
    // The store belongs to the whole process, so cookies from elsewhere would upset the counts
    // below.
    SharedCookieStorage().ClearCookies();
    auto handler = std::make_unique<KLWebViewCookieStorage>();
    klplatform::WebResponse response;
    response.url = "https://pages.example/a/b";
    // The field name is matched in any case. "t" has no Path and gets "/a" from "/a/b", which
    // decides the requests below.
    response.headerFields = {{"Set-Cookie", "s=1; Secure; Path=/"}, {"set-cookie", "t=2"}};
    handler->HandleCookiesInResponse(response);
    EXPECT_EQ(SharedCookieStorage().Cookies().size(), 2u);

    klplatform::WebRequest request;
    request.url = "http://pages.example/a/c";
    // Over plain http the secure "s" stays behind, and "/a" covers "/a/c". The https request for
    // "/x" is the reverse: "s" may go, but "/a" does not cover it.
    handler->HandleCookiesInRequest(request);
    EXPECT_FALSE(request.shouldHandleCookies);
    EXPECT_EQ(request.HeaderField("Cookie"), "t=2");
    klplatform::WebRequest secure;
    secure.url = "https://pages.example/x";
    handler->HandleCookiesInRequest(secure);
    EXPECT_EQ(secure.HeaderField("Cookie"), "s=1");
    klplatform::WebRequest none;
    none.url = "https://elsewhere.example/";
    // Without a match no empty "Cookie" field is added, yet the flag is cleared all the same.
    handler->HandleCookiesInRequest(none);
    EXPECT_TRUE(none.headerFields.empty());
    EXPECT_FALSE(none.shouldHandleCookies);

    // The handler's end empties the shared store, not a copy, so everything else that uses that
    // store loses its cookies too.
    handler.reset();
    EXPECT_TRUE(SharedCookieStorage().Cookies().empty());
}

}  // namespace
}  // namespace klgui
