#include "core/wire/CCommand.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BitScramble.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

using kltest::Bytes;

std::string HexOf(const std::string& bytes)
{
    return kltest::ToSpacedHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string ShortFrame(const CCommand& packet)
{
    std::stringbuf out;
    EXPECT_TRUE(packet.Write(out));
    return out.str();
}

CCommand PacketOf(std::uint16_t type, const std::string& hex)
{
    const Bytes payload = kltest::FromHex(hex);
    return CCommand(type, payload.data(), static_cast<std::uint32_t>(payload.size()));
}

// A frame reader written from the frame rules: magic, header, limits,
// header-length skip, payload and reverse rotation.
struct ReadFrame
{
    std::uint16_t type = 0;
    std::uint32_t flags = 0;
    Bytes payload;
};

std::optional<ReadFrame> ReadOneFrame(const std::string& wire)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(wire.data());
    if (wire.size() < 2)
    {
        return std::nullopt;
    }
    ReadFrame frame;
    std::size_t payloadOffset = 0;
    std::uint32_t length = 0;
    const std::uint16_t magic = ReadLE16(bytes);
    if (magic == 0x2417 && wire.size() >= 5)
    {
        frame.type = bytes[2];
        length = ReadLE16(bytes + 3);
        payloadOffset = 5;
    }
    else if (magic == 0x3011 && wire.size() >= 24)
    {
        frame.type = ReadLE16(bytes + 2);
        length = ReadLE32(bytes + 4);
        frame.flags = ReadLE32(bytes + 16);
        payloadOffset = ReadLE32(bytes + 20);
        if (payloadOffset < 24 || payloadOffset > 16384)
        {
            return std::nullopt;
        }
    }
    else
    {
        return std::nullopt;
    }
    if (length > 32768 || wire.size() != payloadOffset + length)
    {
        return std::nullopt;
    }
    frame.payload.assign(bytes + payloadOffset, bytes + payloadOffset + length);
    if (length != 0 && IsBitScrambledCommand(static_cast<std::int16_t>(frame.type)))
    {
        BitDescramble(frame.payload.data(), frame.payload.size());
    }
    return frame;
}

TEST(CCommandTest, ShortFramesAreByteExact)
{
    struct Case
    {
        std::uint16_t type;
        const char* payload;
        const char* frame;
    };
    const Case cases[] = {
        {10, "01 02", "17 24 0a 02 00 00 81"},
        {10, "12 34 56", "17 24 0a 03 00 09 1a 2b"},
        {46, "12 34 56", "17 24 2e 03 00 12 34 56"},  // exempt from the rotation
        {49, "12 34 56", "17 24 31 03 00 09 1a 2b"},
        {107, "01", "17 24 6b 01 00 01"},
        {16, "", "17 24 10 00 00"},
        {0x013C, "80", "17 24 3c 01 00 40"},  // only the type's low byte
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        const CCommand packet = PacketOf(c.type, c.payload);
        const std::string frame = ShortFrame(packet);
        EXPECT_EQ(HexOf(frame), c.frame);
        EXPECT_EQ(frame.size(), packet.GetWireSize());
        // The packet itself is not rotated.
        EXPECT_EQ(kltest::ToSpacedHex(packet.GetData(), packet.GetLength()), c.payload);

        std::vector<std::uint8_t> datagram = {0xEE};
        ASSERT_TRUE(packet.WriteTo(datagram));
        EXPECT_EQ(kltest::ToSpacedHex(datagram.data() + 1, datagram.size() - 1), c.frame);
        EXPECT_EQ(datagram[0], 0xEE);

        const auto read = ReadOneFrame(frame);
        ASSERT_TRUE(read);
        EXPECT_EQ(kltest::ToSpacedHex(read->payload.data(), read->payload.size()), c.payload);

        // Taken instead of copied: the payload as it was, which the copy to
        // the wire turns into the bytes after the five of the header; the
        // packet keeps its type but no payload.
        CCommand taken = PacketOf(c.type, c.payload);
        const std::unique_ptr<std::uint8_t[]> payload = taken.TakePayload();
        EXPECT_EQ(kltest::ToSpacedHex(payload.get(), packet.GetLength()), c.payload);
        std::vector<std::uint8_t> wire(packet.GetLength() + 1, 0xEE);
        if (packet.GetLength() != 0)
        {
            CCommand::CopyToWire(c.type, wire.data(), payload.get(), packet.GetLength());
        }
        EXPECT_EQ(kltest::ToSpacedHex(wire.data(), packet.GetLength()),
                  HexOf(frame.substr(CCommand::kShortHeaderSize)));
        EXPECT_EQ(wire.back(), 0xEE);
        EXPECT_EQ(taken.GetCommandType(), c.type);
        EXPECT_EQ(taken.GetLength(), 0u);
        EXPECT_EQ(taken.GetData(), nullptr);
    }
}

TEST(CCommandTest, LongFramesAreByteExact)
{
    std::stringbuf out;
    ASSERT_TRUE(CCommand::WriteLongHeader(out, 60, 100, 7, 5, 0x1B));
    EXPECT_EQ(HexOf(out.str()),
              "11 30 3c 00 64 00 00 00 07 00 00 00 05 00 00 00 1b 00 00 00 18 00 00 00");

    // A carrier's long frame: header with the packet's flags, then the payload.
    CCommand packet = PacketOf(60, "12 34 56");
    packet.SetPieceFlags(CCommand::kPieceFirst | CCommand::kPiecePriority);
    std::stringbuf frame;
    ASSERT_TRUE(CCommand::WriteLongHeader(
        frame, packet.GetCommandType(), packet.GetLength(), 1, 0,
        CCommand::kHeaderAcknowledge | CCommand::kHeaderSequenced | packet.ToHeaderFlags()));
    ASSERT_TRUE(packet.WritePayload(frame));
    EXPECT_EQ(HexOf(frame.str()),
              "11 30 3c 00 03 00 00 00 01 00 00 00 00 00 00 00 0f 00 00 00 18 00 00 00 09 1a 2b");
    const auto read = ReadOneFrame(frame.str());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type, 60);
    EXPECT_EQ(kltest::ToSpacedHex(read->payload.data(), read->payload.size()), "12 34 56");
    CCommand received = PacketOf(read->type, "12 34 56");
    received.SetPieceFlagsFromHeader(read->flags);
    EXPECT_EQ(received.GetPieceFlags(), packet.GetPieceFlags());
}

TEST(CCommandTest, PayloadLimitOfTheFrames)
{
    const Bytes largest(CCommand::kMaxPayloadLength, 0xA5);
    const CCommand fits(90, largest.data(), CCommand::kMaxPayloadLength);
    const std::string frame = ShortFrame(fits);
    ASSERT_EQ(frame.size(), 5u + 32768u);
    EXPECT_EQ(HexOf(frame.substr(0, 5)), "17 24 5a 00 80");
    const auto read = ReadOneFrame(frame);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->payload, largest);

    // One byte more would be refused by every reader: nothing is written.
    const Bytes tooLong(CCommand::kMaxPayloadLength + 1, 0xA5);
    const CCommand refused(90, tooLong.data(), CCommand::kMaxPayloadLength + 1);
    std::stringbuf out;
    EXPECT_FALSE(refused.Write(out));
    EXPECT_FALSE(refused.WritePayload(out));
    EXPECT_TRUE(out.str().empty());
    std::vector<std::uint8_t> datagram;
    EXPECT_FALSE(refused.WriteTo(datagram));
    EXPECT_TRUE(datagram.empty());
    // Nor is it handed over: the packet keeps its bytes as they were.
    CCommand kept(90, tooLong.data(), CCommand::kMaxPayloadLength + 1);
    EXPECT_EQ(kept.TakePayload(), nullptr);
    ASSERT_EQ(kept.GetLength(), CCommand::kMaxPayloadLength + 1);
    EXPECT_EQ(Bytes(kept.GetData(), kept.GetData() + kept.GetLength()), tooLong);
}

TEST(CCommandTest, PieceFlagsAndHeaderBits)
{
    CCommand packet(10);
    EXPECT_EQ(packet.GetPieceFlags(), 3);
    EXPECT_EQ(packet.ToHeaderFlags(), 0x18u);
    EXPECT_FALSE(packet.IsPriority());

    packet.SetPieceFlags(0x04 | 0x40);
    EXPECT_TRUE(packet.IsPriority());
    EXPECT_EQ(packet.ToHeaderFlags(), 0x04u);
    packet.SetPieceFlagsFromHeader(0x1A);  // first and last, no priority
    EXPECT_EQ(packet.GetPieceFlags(), 0x40 | 0x03);
    packet.SetPieceFlagsFromHeader(0x04);
    EXPECT_EQ(packet.GetPieceFlags(), 0x40 | 0x04);

    EXPECT_TRUE(CCommand(57).IsMeetingControl());
    EXPECT_FALSE(CCommand(58).IsMeetingControl());
}

class CountingAttachment : public CCommandAttachment
{
public:
    explicit CountingAttachment(int generation) : m_generation(generation) {}
    std::shared_ptr<CCommandAttachment> Clone() const override
    {
        return std::make_shared<CountingAttachment>(m_generation + 1);
    }
    int Generation() const { return m_generation; }

private:
    int m_generation;
};

int GenerationOf(const CCommand& packet)
{
    const auto* attached =
        dynamic_cast<const CountingAttachment*>(packet.GetAttachedObject().get());
    return attached ? attached->Generation() : -1;
}

TEST(CCommandTest, CopiesCloneTheAttachmentAndSetDropsIt)
{
    CCommand original = PacketOf(90, "01 02 03");
    original.SetFlags(7);
    original.SetPieceFlags(1);
    original.SetAttachedObject(std::make_shared<CountingAttachment>(0));

    const CCommand copy(original);
    EXPECT_EQ(kltest::ToSpacedHex(copy.GetData(), copy.GetLength()), "01 02 03");
    EXPECT_NE(copy.GetData(), original.GetData());
    EXPECT_EQ(copy.GetFlags(), 7u);
    EXPECT_EQ(copy.GetPieceFlags(), 1);
    EXPECT_EQ(GenerationOf(copy), 1);

    CCommand assigned;
    assigned = copy;
    EXPECT_EQ(GenerationOf(assigned), 2);
    assigned = assigned;  // self-assignment changes nothing
    EXPECT_EQ(GenerationOf(assigned), 2);
    EXPECT_EQ(assigned.GetLength(), 3u);

    CCommand moved(std::move(assigned));
    EXPECT_EQ(GenerationOf(moved), 2);
    EXPECT_EQ(moved.GetLength(), 3u);
    EXPECT_EQ(assigned.GetCommandType(), 0);  // NOLINT: the moved-from state is specified
    EXPECT_EQ(assigned.GetLength(), 0u);
    EXPECT_EQ(assigned.GetData(), nullptr);
    EXPECT_EQ(assigned.GetFlags(), 136u);
    EXPECT_EQ(assigned.GetPieceFlags(), 3);
    EXPECT_EQ(assigned.GetAttachedObject(), nullptr);

    moved.Set(11, nullptr, 0);
    EXPECT_EQ(moved.GetAttachedObject(), nullptr);
    EXPECT_EQ(moved.GetFlags(), 136u);
    EXPECT_EQ(moved.GetPieceFlags(), 3);
    EXPECT_EQ(moved.GetData(), nullptr);

    CCommand other = PacketOf(12, "ff");
    swap(other, original);
    EXPECT_EQ(other.GetCommandType(), 90);
    EXPECT_EQ(GenerationOf(other), 0);
    EXPECT_EQ(original.GetCommandType(), 12);

    EXPECT_EQ(other.AllocateData(), 3u);  // a new buffer of the current length
    EXPECT_EQ(other.AllocateData(10), 10u);
    EXPECT_EQ(other.GetWireSize(), 15u);
}

}  // namespace
}  // namespace klhelper
