#include "core/BCommandParamRemoval.h"

#include <gtest/gtest.h>

#include "core/BCommand.h"

namespace
{

std::string Hex(const klhelper::ByteArrayTuple& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint32_t i = 0; i < bytes.Length(); ++i)
    {
        text += digits[bytes.Data()[i] >> 4];
        text += digits[bytes.Data()[i] & 15];
    }
    return text;
}

TEST(BCommandParamRemovalTest, RemovesOneParameterAndKeepsTheRest)
{
    klhelper::BCommand command(18);
    const std::uint8_t a[] = {0xAA, 0xBB};
    command.AddParam(1, a, 2);
    command.SetEmptyParam(5);
    command.AddParam(10, a, 1);
    command.AddParam(254, a, 1);

    klhelper::RemoveParam(command, 10);
    // type 18, 3 parameters: 1 = aabb, 5 = empty, 254 = aa.
    EXPECT_EQ(
        "1203"
        "0102000000aabb"
        "0500000000"
        "fe01000000aa",
        Hex(command.Serialize()));

    klhelper::RemoveParam(command, 10);
    klhelper::RemoveParam(command, 7);
    EXPECT_EQ(
        "1203"
        "0102000000aabb"
        "0500000000"
        "fe01000000aa",
        Hex(command.Serialize()));
}

}  // namespace
