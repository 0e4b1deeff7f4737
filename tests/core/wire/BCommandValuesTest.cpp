#include "core/wire/BCommandValues.h"

#include <gtest/gtest.h>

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

}  // namespace
