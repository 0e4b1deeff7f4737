#include "core/wire/InitialTransportPayloads.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

std::string HexOf(const std::vector<std::uint8_t>& bytes)
{
    return kltest::ToSpacedHex(bytes.data(), bytes.size());
}

std::string Zeros(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
    {
        text += i == 0 ? "00" : " 00";
    }
    return text;
}

TEST(InitialTransportPayloadsTest, InitialBytesAreExact)
{
    EXPECT_EQ(Zeros(80), HexOf(MakeUdpPingPayload()));
    EXPECT_EQ(Zeros(156), HexOf(MakeUdpFlowControlPayload()));
    EXPECT_EQ("20 00 " + Zeros(30), HexOf(MakeUdpToRouterRequestPayload()));
    EXPECT_EQ("0c 00 00 00 00 00 00 00 02 00 00 00", HexOf(MakeCarrierSwitchPayload()));
}

}  // namespace
}  // namespace klhelper
