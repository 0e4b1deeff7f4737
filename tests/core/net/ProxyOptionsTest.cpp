/*
 * Checks that two proxy settings are equal only if host, port, user and password all agree, with
 * case counting in the user name. User and password are optional, and an absent one differs from
 * an empty one.
 */
#include "core/net/ProxyOptions.h"

#include <gtest/gtest.h>

namespace klhelper
{
namespace
{

TEST(ProxyOptionsTest, EqualityTellsAbsentCredentialsFromEmptyOnes)
{
    const ProxyOptions base(L"proxy.local", 3128, std::wstring(L"user"), std::wstring(L"secret"));
    const struct
    {
        const char* name;
        ProxyOptions other;
        bool equal;
    } cases[] = {
        {"same fields", ProxyOptions(L"proxy.local", 3128, L"user", L"secret"), true},
        {"other host", ProxyOptions(L"proxy.lan", 3128, L"user", L"secret"), false},
        {"other port", ProxyOptions(L"proxy.local", 8080, L"user", L"secret"), false},
        {"other user", ProxyOptions(L"proxy.local", 3128, L"User", L"secret"), false},
        {"no user", ProxyOptions(L"proxy.local", 3128, std::nullopt, L"secret"), false},
        {"no password", ProxyOptions(L"proxy.local", 3128, L"user"), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Compared in both directions and with both operators, so that == stays symmetric and !=
        // stays its exact opposite.
        EXPECT_EQ(base == c.other, c.equal);
        EXPECT_EQ(c.other == base, c.equal);
        EXPECT_EQ(base != c.other, !c.equal);
    }

    // An empty user name is still a given one, so it must not equal settings without a user.
    EXPECT_NE(ProxyOptions(L"p", 1, std::wstring()), ProxyOptions(L"p", 1));
    EXPECT_EQ(ProxyOptions(L"p", 1), ProxyOptions(L"p", 1, std::nullopt, std::nullopt));
}

}  // namespace
}  // namespace klhelper
