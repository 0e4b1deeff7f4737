#include "core/identity/ParticipantIdentifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/text/TextConversion.h"

namespace klhelper
{
namespace
{

TEST(ParticipantIdentifierTest, WordsAndValueAgree)
{
    const ParticipantIdentifier fromWords(-2, 0x80000001u);
    EXPECT_EQ(fromWords.GetHigh(), -2);
    EXPECT_EQ(fromWords.GetLow(), 0x80000001u);
    EXPECT_EQ(fromWords.ToInt64(), static_cast<std::int64_t>(0xFFFFFFFE80000001ull));
    EXPECT_EQ(ParticipantIdentifier(fromWords.ToInt64()), fromWords);
    EXPECT_EQ(ParticipantIdentifier(-1, 0xFFFFFFFFu).ToInt64(), -1);
    EXPECT_EQ(ParticipantIdentifier(std::int64_t{-1}).GetHigh(), -1);
    EXPECT_EQ(ParticipantIdentifier().ToInt64(), 0);
    EXPECT_EQ(InvalidParticipantIdentifier, ParticipantIdentifier(0, 0));
}

TEST(ParticipantIdentifierTest, OrderIsThatOfTheSigned64BitValue)
{
    std::vector<std::int64_t> values = {0,
                                        1,
                                        -1,
                                        0xFFFFFFFFll,
                                        0x100000000ll,
                                        INT64_MIN,
                                        INT64_MAX,
                                        -0x100000000ll,
                                        0x7FFFFFFFll,
                                        0x80000000ll};
    for (std::int64_t a : values)
    {
        for (std::int64_t b : values)
        {
            SCOPED_TRACE(std::to_string(a) + " vs " + std::to_string(b));
            EXPECT_EQ(ParticipantIdentifier(a) < ParticipantIdentifier(b), a < b);
            EXPECT_EQ(ParticipantIdentifier(a) == ParticipantIdentifier(b), a == b);
            EXPECT_EQ(ParticipantIdentifier(a) != ParticipantIdentifier(b), a != b);
        }
    }
    EXPECT_LT(ParticipantIdentifier(static_cast<std::int32_t>(0x80000000u), 0),
              ParticipantIdentifier(0, 0));
    EXPECT_LT(ParticipantIdentifier(5, 1), ParticipantIdentifier(5, 0xFFFFFFFFu));
}

TEST(ParticipantIdentifierTest, SerialisesLittleEndianAndRejectsOtherLengths)
{
    const ByteArrayTuple bytes = SerializeParticipantIdentifier(ParticipantIdentifier(1, 2));
    EXPECT_EQ(TupleToString(bytes), std::string("\x02\0\0\0\x01\0\0\0", 8));
    EXPECT_EQ(DeserializeParticipantIdentifier(bytes), ParticipantIdentifier(1, 2));

    const ParticipantIdentifier negative(-3, 0xFEDCBA98u);
    EXPECT_EQ(DeserializeParticipantIdentifier(SerializeParticipantIdentifier(negative)), negative);

    for (std::uint32_t length : {0u, 7u, 9u, 16u})
    {
        SCOPED_TRACE(length);
        ByteArrayTuple tuple = ByteArrayTuple::Allocate(length);
        std::fill(tuple.Data(), tuple.Data() + length, 0x11);
        EXPECT_EQ(DeserializeParticipantIdentifier(tuple), InvalidParticipantIdentifier);
    }
    EXPECT_EQ(DeserializeParticipantIdentifier(ByteArrayTuple(8, nullptr)),
              InvalidParticipantIdentifier);
}

}  // namespace
}  // namespace klhelper
