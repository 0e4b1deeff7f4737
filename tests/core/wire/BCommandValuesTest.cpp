#include "core/wire/BCommandValues.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"

namespace
{

TEST(BCommandValuesTest, ValuesReadBackThroughTheTypedGetters)
{
    klhelper::BCommand command(1);
    klhelper::AddParamUInt8(command, 1, 0xAB);
    klhelper::AddParamUInt16(command, 2, 0xABCD);
    klhelper::AddParamUInt32(command, 3, 0x89ABCDEF);
    klhelper::AddParamUInt64(command, 4, 0x0123456789ABCDEFull);
    EXPECT_EQ(std::make_pair(1u, static_cast<std::uint8_t>(0xAB)), command.GetParamUChar(1));
    EXPECT_EQ(std::make_pair(2u, static_cast<std::uint16_t>(0xABCD)), command.GetParamUShort(2));
    EXPECT_EQ(std::make_pair(4u, 0x89ABCDEFu), command.GetParamUInt(3));
    EXPECT_EQ(std::make_pair(8u, static_cast<std::uint64_t>(0x0123456789ABCDEFull)),
              command.GetParamUINT64(4));
    const klhelper::ByteArrayTuple bytes = command.GetParam(3);
    EXPECT_EQ(0xEF, bytes.Data()[0]) << "little-endian";
    klhelper::AddParamUInt32(command, 3, 7);
    EXPECT_EQ(7u, command.GetParamUInt(3).second) << "replaced";
}

TEST(BCommandValuesTest, FourByteValuesInAnyOrderGiveTheWireFormOfCopiedBytes)
{
    // Appended above the others into room there is, or placed otherwise
    // (lower numbers, replacements, a list that grows, the 255th parameter).
    std::vector<std::vector<int>> orders = {
        {1, 2, 3, 4, 5, 254},
        {254, 5, 4, 3, 2, 1},
        {3, 1, 3, 2, 1, 7},
        {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 5},
        {},
    };
    for (int number = 0; number < 256; ++number)
    {
        orders.back().push_back(number);  // the 256th is refused by both
    }
    for (const std::vector<int>& order : orders)
    {
        klhelper::BCommand viaValues(9);
        klhelper::BCommand viaBytes(9);
        viaValues.AddParam(200, klhelper::ByteArrayTuple::Allocate(20));
        viaBytes.AddParam(200, klhelper::ByteArrayTuple::Allocate(20));
        std::uint32_t value = 0x01020304;
        for (const int number : order)
        {
            value += 0x11;
            klhelper::AddParamUInt32(viaValues, static_cast<std::uint8_t>(number), value);
            std::uint8_t bytes[4];
            klhelper::WriteLE32(bytes, value);
            viaBytes.AddParam(static_cast<std::uint8_t>(number), bytes, 4);
        }
        const klhelper::ByteArrayTuple expected = viaBytes.Serialize();
        EXPECT_TRUE(viaValues.Serialize().ContentEquals(expected)) << order.size();
    }
}

}  // namespace
