// Reading the kernel's route dumps, on buffers made here, and the live dump
// of this machine's table.
#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "platform/machine/DefaultRouteWatch.h"

namespace klplatform
{
namespace
{

// Appends one route message of the dump with the sequence number.
void AddRoute(std::vector<std::uint8_t>& buffer, std::uint32_t sequence, unsigned char family,
              unsigned char prefixLength, unsigned char table, unsigned char type)
{
    nlmsghdr header{};
    header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    header.nlmsg_type = RTM_NEWROUTE;
    header.nlmsg_seq = sequence;
    rtmsg route{};
    route.rtm_family = family;
    route.rtm_dst_len = prefixLength;
    route.rtm_table = table;
    route.rtm_type = type;
    const std::size_t at = buffer.size();
    buffer.resize(at + NLMSG_ALIGN(header.nlmsg_len), 0);
    std::memcpy(buffer.data() + at, &header, sizeof header);
    std::memcpy(buffer.data() + at + NLMSG_HDRLEN, &route, sizeof route);
}

void AddDone(std::vector<std::uint8_t>& buffer, std::uint32_t sequence)
{
    nlmsghdr header{};
    header.nlmsg_len = NLMSG_LENGTH(4);
    header.nlmsg_type = NLMSG_DONE;
    header.nlmsg_seq = sequence;
    const std::size_t at = buffer.size();
    buffer.resize(at + NLMSG_ALIGN(header.nlmsg_len), 0);
    std::memcpy(buffer.data() + at, &header, sizeof header);
}

TEST(DefaultRouteWatchTest, OnlyAnIPv4UnicastRouteOfPrefixZeroInTheMainTableCounts)
{
    struct Case
    {
        const char* name;
        unsigned char family, prefix, table, type;
        std::uint32_t sequence;
        bool expected;
    };
    const Case cases[] = {
        {"default route", AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, 7, true},
        {"a /24", AF_INET, 24, RT_TABLE_MAIN, RTN_UNICAST, 7, false},
        {"local table", AF_INET, 0, RT_TABLE_LOCAL, RTN_UNICAST, 7, false},
        {"IPv6", AF_INET6, 0, RT_TABLE_MAIN, RTN_UNICAST, 7, false},
        {"unreachable", AF_INET, 0, RT_TABLE_MAIN, RTN_UNREACHABLE, 7, false},
        {"another request's answer", AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, 8, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> buffer;
        AddRoute(buffer, c.sequence, c.family, c.prefix, c.table, c.type);
        AddDone(buffer, 7);
        bool defaultRoute = false;
        bool done = false;
        ReadRouteDump(buffer.data(), buffer.size(), 7, defaultRoute, done);
        EXPECT_EQ(c.expected, defaultRoute);
        EXPECT_TRUE(done);
        // Cut anywhere, the reading stops without passing the end, and the
        // end of the dump is not seen before it is whole.
        for (std::size_t length = 0; length < buffer.size(); ++length)
        {
            bool cutRoute = false;
            bool cutDone = false;
            std::vector<std::uint8_t> cut(buffer.begin(), buffer.begin() + length);
            ReadRouteDump(cut.data(), cut.size(), 7, cutRoute, cutDone);
            EXPECT_FALSE(cutDone);
        }
    }
}

TEST(DefaultRouteWatchTest, TheLiveTableCanBeRead)
{
    int error = 0;
    const auto watch = DefaultRouteWatch::Create(error);
    if (!watch)
    {
        GTEST_SKIP() << "no netlink here (error " << error << ")";
    }
    // Whatever the answer, it comes back; a woken wait returns.
    (void)watch->HasDefaultRoute();
    watch->Wake();
    EXPECT_EQ(DefaultRouteWatch::WaitResult::Woken, watch->Wait(error));
    watch->Interrupt();
    EXPECT_EQ(DefaultRouteWatch::WaitResult::Interrupted, watch->Wait(error));
}

}  // namespace
}  // namespace klplatform
