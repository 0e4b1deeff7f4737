#include "platform/machine/NetworkInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace klplatform
{
namespace
{

TEST(NetworkInterfacesTest, ListsTheLoopbackInterfaceWithItsAddress)
{
    std::vector<InterfaceAddress> entries;
    int errorNumber = -1;
    ASSERT_TRUE(NetworkInterfaces::Create()->ListAddresses(entries, errorNumber));
    EXPECT_EQ(errorNumber, 0);
    const auto loopback =
        std::find_if(entries.begin(), entries.end(),
                     [](const auto& e) { return e.family == AddressFamily::IPv4 && e.loopback; });
    if (loopback == entries.end())
    {
        GTEST_SKIP() << "this machine has no IPv4 loopback address";
    }
    EXPECT_EQ(loopback->address, "127.0.0.1");
    EXPECT_TRUE(loopback->up);
    for (const InterfaceAddress& entry : entries)
    {
        EXPECT_EQ(entry.address.empty(), entry.family == AddressFamily::Other)
            << entry.interfaceName;
    }
    // The IPv6 loopback address, where the machine has IPv6 on "lo".
    const auto loopback6 =
        std::find_if(entries.begin(), entries.end(),
                     [](const auto& e) { return e.family == AddressFamily::IPv6 && e.loopback; });
    if (loopback6 != entries.end())
    {
        EXPECT_EQ(loopback6->address, "::1");
    }
}

}  // namespace
}  // namespace klplatform
