// Cookie dates beyond the ends of the clock: the far future never expires,
// the far past has always expired.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/application/webview/HttpCookie.h"
#include "platform/application/webview/WebUrl.h"

namespace klplatform
{
namespace
{

TEST(HttpCookieTest, DatesBeyondTheClocksRangeAreItsEnds)
{
    using Clock = HttpCookie::Clock;
    struct Case
    {
        const char* text;
        std::optional<Clock::time_point> expected;
    };
    const Case cases[] = {
        {"Fri, 31 Dec 9999 23:59:59 GMT", Clock::time_point::max()},
        {"1 Jan 2263 00:00:00", Clock::time_point::max()},
        {"Mon, 01 Jan 1601 00:00:00 GMT", Clock::time_point::min()},
        {"1 Jan 1677 00:00:00", Clock::time_point::min()},
        // Inside the range: the moment itself.
        {"Sat, 01 Jan 2000 00:00:00 GMT", Clock::from_time_t(946684800)},
        {"1 Jan 2262 00:00:00", Clock::from_time_t(9214646400)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseCookieDate(c.text), c.expected);
    }

    // As a cookie's "Expires": one that never expires on its date and one
    // that deletes a stored cookie.
    const auto url = WebUrl::Parse("https://shop.example/");
    const Clock::time_point now = Clock::now();
    const auto cookies = CookiesFromSetCookieFields(
        {"late=1; Expires=Fri, 31 Dec 9999 23:59:59 GMT", "early=2; Expires=1 Jan 1601 00:00:00"},
        *url, now);
    ASSERT_EQ(cookies.size(), 2u);
    ASSERT_TRUE(cookies[0].expires);
    EXPECT_GT(*cookies[0].expires, now);
    ASSERT_TRUE(cookies[1].expires);
    EXPECT_LT(*cookies[1].expires, now);
}

TEST(HttpCookieTest, AMaxAgeBeyondTheClocksEndIsItsLastMoment)
{
    using Clock = HttpCookie::Clock;
    const auto url = WebUrl::Parse("https://shop.example/");
    // Ten digits reach past 2262, more are taken as ten nines.
    const Clock::time_point now = Clock::from_time_t(1700000000);
    const Clock::time_point late = Clock::from_time_t(9000000000);
    struct Case
    {
        const char* field;
        Clock::time_point now;
        Clock::time_point expected;
    };
    const Case cases[] = {
        {"a=1; Max-Age=3600", now, now + std::chrono::seconds(3600)},
        {"a=1; Max-Age=9999999999", now, Clock::time_point::max()},
        {"a=1; Max-Age=122222222222222222222222", now, Clock::time_point::max()},
        {"a=1; Max-Age=7523372035", now, now + std::chrono::seconds(7523372035)},
        {"a=1; Max-Age=7523372036", now, Clock::time_point::max()},
        {"a=1; Max-Age=300000000", late, Clock::time_point::max()},
        {"a=1; Max-Age=3600", Clock::time_point::min(),
         Clock::time_point::min() + std::chrono::seconds(3600)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        const auto cookies = CookiesFromSetCookieFields({c.field}, *url, c.now);
        ASSERT_EQ(cookies.size(), 1u);
        EXPECT_EQ(cookies[0].expires, c.expected);
    }
}

}  // namespace
}  // namespace klplatform
