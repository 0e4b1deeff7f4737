#include "platform/machine/SystemProxies.h"

#include <gtest/gtest.h>

namespace klplatform
{
namespace
{

TEST(SystemProxiesTest, ProxyValuesGiveHostAndPortWithoutCredentials)
{
    struct Case
    {
        const char* value;
        const char* host;
        std::optional<long> port;
    };
    const Case cases[] = {
        {"http://proxy.example:3128/", "proxy.example", 3128},
        {"proxy.example:8080", "proxy.example", 8080},
        {"proxy.example", "proxy.example", std::nullopt},
        {"http://user:secret@proxy.example:3128", "proxy.example", 3128},
        {"http://[::1]:3128", "[::1]", 3128},
        {"[::1", "", std::nullopt},
        {"proxy:port", "proxy", std::nullopt},
        {"proxy:123456", "proxy", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.value);
        const SystemProxySetting setting = ParseProxySetting(test.value);
        EXPECT_EQ(setting.host, test.host);
        EXPECT_EQ(setting.port, test.port);
    }
}

}  // namespace
}  // namespace klplatform
