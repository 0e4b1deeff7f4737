#include "core/measurement/BandwidthTestHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/wire/CommandTypes.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

std::string PayloadHex(const CCommand& packet)
{
    return kltest::ToSpacedHex(packet.GetData(), packet.GetLength());
}

CCommand PacketOf(const std::vector<std::uint8_t>& payload)
{
    return CCommand(CMD_BANDWIDTH_TEST, payload.data(), static_cast<std::uint32_t>(payload.size()));
}

// A valid 32-byte round-trip answer with sequence 5, then `headerSize` in
// its first field and resized to `length`.
std::vector<std::uint8_t> Payload(std::uint16_t headerSize, std::size_t length)
{
    std::vector<std::uint8_t> bytes(32, 0);
    bytes[0] = static_cast<std::uint8_t>(headerSize);
    bytes[1] = static_cast<std::uint8_t>(headerSize >> 8);
    bytes[2] = 2;
    bytes[4] = 1;
    bytes[12] = 5;
    bytes.resize(length, 0);
    return bytes;
}

TEST(BandwidthTestHeaderTest, PacketsAreByteExact)
{
    struct Case
    {
        const char* name;
        BandwidthTestHeader header;
        std::uint32_t payloadSize;
        const char* payload;
    };
    BandwidthTestHeader capacityFirst;
    capacityFirst.testType = 1;
    capacityFirst.trainPosition = 1;
    BandwidthTestHeader capacityLast = capacityFirst;
    capacityLast.trainPosition = 2;
    BandwidthTestHeader capacityAnswer;
    capacityAnswer.testType = 1;
    capacityAnswer.isAnswer = true;
    capacityAnswer.elapsedMicroseconds = 0x0102030405060708ull;
    BandwidthTestHeader roundTripProbe;
    roundTripProbe.testType = 2;
    roundTripProbe.sequenceNumber = 0x11223344;
    BandwidthTestHeader roundTripAnswer = roundTripProbe;
    roundTripAnswer.isAnswer = true;

    const Case cases[] = {
        {"capacity first of a 36-byte train", capacityFirst, 36,
         "20 00 01 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
         "00 00 00 00 00 00 00 00 00 00 00 00"},
        {"capacity last", capacityLast, 32,
         "20 00 01 00 00 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
         "00 00 00 00 00 00 00 00"},
        {"capacity answer", capacityAnswer, 32,
         "20 00 01 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
         "08 07 06 05 04 03 02 01"},
        {"round-trip probe", roundTripProbe, 32,
         "20 00 02 00 00 00 00 00 00 00 00 00 44 33 22 11 00 00 00 00 00 00 00 00 "
         "00 00 00 00 00 00 00 00"},
        {"round-trip answer", roundTripAnswer, 32,
         "20 00 02 00 01 00 00 00 00 00 00 00 44 33 22 11 00 00 00 00 00 00 00 00 "
         "00 00 00 00 00 00 00 00"},
        {"a size below the header still holds the header", roundTripProbe, 8,
         "20 00 02 00 00 00 00 00 00 00 00 00 44 33 22 11 00 00 00 00 00 00 00 00 "
         "00 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CCommand packet = MakeBandwidthTestPacket(c.header, c.payloadSize);
        EXPECT_EQ(CMD_BANDWIDTH_TEST, packet.GetCommandType());
        EXPECT_EQ(c.payload, PayloadHex(packet));

        const std::optional<BandwidthTestHeader> parsed = ParseBandwidthTestPacket(packet);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(c.header.testType, parsed->testType);
        EXPECT_EQ(c.header.isAnswer, parsed->isAnswer);
        EXPECT_EQ(c.header.trainPosition, parsed->trainPosition);
        EXPECT_EQ(c.header.sequenceNumber, parsed->sequenceNumber);
        EXPECT_EQ(c.header.elapsedMicroseconds, parsed->elapsedMicroseconds);
    }
}

TEST(BandwidthTestHeaderTest, ParserRejectsShortAndInconsistentPayloads)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool accepted;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"one byte", {32}, false},
        {"31 bytes", Payload(32, 31), false},
        {"header size 16", Payload(16, 32), false},
        {"header size 0", Payload(0, 40), false},
        {"header size larger than the payload", Payload(33, 32), false},
        {"header size 0xffff", Payload(0xffff, 64), false},
        {"exactly 32", Payload(32, 32), true},
        {"longer header within the payload", Payload(40, 40), true},
        {"header followed by probe bytes", Payload(32, 1400), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::optional<BandwidthTestHeader> parsed =
            ParseBandwidthTestPacket(PacketOf(c.payload));
        ASSERT_EQ(c.accepted, parsed.has_value());
        if (parsed)
        {
            EXPECT_EQ(2, parsed->testType);
            EXPECT_TRUE(parsed->isAnswer);
            EXPECT_EQ(5u, parsed->sequenceNumber);
        }
    }
}

TEST(BandwidthTestHeaderTest, AnyNonZeroAnswerByteCountsAsAnswer)
{
    std::vector<std::uint8_t> payload = Payload(32, 32);
    payload[4] = 0x80;
    const std::optional<BandwidthTestHeader> parsed = ParseBandwidthTestPacket(PacketOf(payload));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->isAnswer);
}

}  // namespace
}  // namespace klhelper
