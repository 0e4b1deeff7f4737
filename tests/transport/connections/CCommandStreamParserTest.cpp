#include "transport/connections/CCommandStreamParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/text/HexText.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/AsioLibError.h"

namespace klasiolib
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes Payload(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return bytes;
}

// Frames made by the writers of the command packet.
Bytes ShortFrame(std::uint16_t type, const Bytes& payload)
{
    std::stringbuf out;
    klhelper::CCommand(type, payload.data(), static_cast<std::uint32_t>(payload.size())).Write(out);
    const std::string text = out.str();
    return Bytes(text.begin(), text.end());
}

Bytes LongFrame(std::uint16_t type, const Bytes& payload, std::uint32_t number, std::uint32_t ack,
                std::uint32_t flags)
{
    std::stringbuf out;
    klhelper::CCommand::WriteLongHeader(out, type, static_cast<std::uint32_t>(payload.size()),
                                        number, ack, flags);
    klhelper::CCommand(type, payload.data(), static_cast<std::uint32_t>(payload.size()))
        .WritePayload(out);
    const std::string text = out.str();
    return Bytes(text.begin(), text.end());
}

// A long header written by hand (for offsets and lengths the writer refuses).
Bytes RawLongHeader(std::uint16_t type, std::uint32_t length, std::uint32_t offset)
{
    Bytes header(24);
    klhelper::WriteLE16(header.data(), 0x3011);
    klhelper::WriteLE16(header.data() + 2, type);
    klhelper::WriteLE32(header.data() + 4, length);
    klhelper::WriteLE32(header.data() + 8, 9);
    klhelper::WriteLE32(header.data() + 12, 4);
    klhelper::WriteLE32(header.data() + 16, 3);
    klhelper::WriteLE32(header.data() + 20, offset);
    return header;
}

Bytes RawShortHeader(std::uint8_t type, std::uint16_t length)
{
    Bytes header(5);
    klhelper::WriteLE16(header.data(), 0x2417);
    header[2] = type;
    klhelper::WriteLE16(header.data() + 3, length);
    return header;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
    {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct Expected
{
    std::uint16_t type;
    Bytes payload;
    std::uint16_t magic;
    std::uint32_t number;
    std::uint32_t ack;
    std::uint32_t flags;
    std::uint32_t offset;
};

struct StreamCase
{
    const char* name;
    Bytes stream;
    std::vector<Expected> frames;
    // The code after the frames: not_enough_data for a clean end.
    error::asiolib_error end;
};

std::vector<StreamCase> StreamCases()
{
    const Bytes small = Payload(9, 1);
    const Bytes full = Payload(32768, 3);
    const Bytes extension = Payload(6, 99);
    std::vector<StreamCase> cases;
    cases.push_back({"v1 scrambled type",
                     ShortFrame(klhelper::CMD_ENDSESSION, small),
                     {{klhelper::CMD_ENDSESSION, small, 0x2417, 0, 0, 0, 0}},
                     error::not_enough_data});
    cases.push_back({"v1 exempt type 46",
                     ShortFrame(klhelper::CMD_BUDDY, small),
                     {{klhelper::CMD_BUDDY, small, 0x2417, 0, 0, 0, 0}},
                     error::not_enough_data});
    cases.push_back({"v1 empty payload and type byte 0x90",
                     Concat({ShortFrame(0, {}), ShortFrame(0x90, small)}),
                     {{0, {}, 0x2417, 0, 0, 0, 0}, {0x90, small, 0x2417, 0, 0, 0, 0}},
                     error::not_enough_data});
    // An empty payload ends the stream: it is read as soon as its header is.
    cases.push_back({"v2 empty payload last",
                     Concat({LongFrame(300, small, 1, 0, 3), LongFrame(16, {}, 2, 0, 3)}),
                     {{300, small, 0x3011, 1, 0, 3, 24}, {16, {}, 0x3011, 2, 0, 3, 24}},
                     error::not_enough_data});
    cases.push_back({"v1 length 32768",
                     ShortFrame(klhelper::CMD_KEEPALIVEBEEP, full),
                     {{klhelper::CMD_KEEPALIVEBEEP, full, 0x2417, 0, 0, 0, 0}},
                     error::not_enough_data});
    cases.push_back({"v1 length 32769", RawShortHeader(7, 32769), {}, error::length_too_long});
    cases.push_back({"v2 offset 24 scrambled and exempt",
                     Concat({LongFrame(300, small, 1, 0, 3 | 24), LongFrame(107, small, 2, 5, 3)}),
                     {{300, small, 0x3011, 1, 0, 27, 24}, {107, small, 0x3011, 2, 5, 3, 24}},
                     error::not_enough_data});
    {
        // Offset 30: six bytes of header extension are skipped; the payload
        // (type 46, not scrambled) is taken as it stands.
        Bytes frame = RawLongHeader(klhelper::CMD_BUDDY, 9, 30);
        frame.insert(frame.end(), extension.begin(), extension.end());
        frame.insert(frame.end(), small.begin(), small.end());
        cases.push_back({"v2 offset 30",
                         frame,
                         {{klhelper::CMD_BUDDY, small, 0x3011, 9, 4, 3, 30}},
                         error::not_enough_data});
    }
    cases.push_back({"v2 length 32768",
                     LongFrame(klhelper::CMD_ACK, full, 0, 1, 2),
                     {{klhelper::CMD_ACK, full, 0x3011, 0, 1, 2, 24}},
                     error::not_enough_data});
    cases.push_back({"v2 length 32769", RawLongHeader(5, 32769, 24), {}, error::length_too_long});
    cases.push_back({"v2 offset 23", RawLongHeader(5, 1, 23), {}, error::offset_too_short});
    {
        // The largest offset: 16,360 bytes of extension are skipped, and the
        // next frame is read where this one ends.
        Bytes frame = RawLongHeader(klhelper::CMD_BUDDY, 9, 16384);
        const Bytes longExtension = Payload(16384 - 24, 41);
        frame.insert(frame.end(), longExtension.begin(), longExtension.end());
        frame.insert(frame.end(), small.begin(), small.end());
        cases.push_back({"v2 offset 16384",
                         Concat({frame, ShortFrame(12, small)}),
                         {{klhelper::CMD_BUDDY, small, 0x3011, 9, 4, 3, 16384},
                          {12, small, 0x2417, 0, 0, 0, 0}},
                         error::not_enough_data});
    }
    cases.push_back({"v2 offset 16385", RawLongHeader(5, 1, 16385), {}, error::offset_too_long});
    cases.push_back({"v2 offset and length both bad",
                     RawLongHeader(5, 40000, 16385),
                     {},
                     error::offset_too_long});
    cases.push_back({"swapped magic", Bytes{0x24, 0x17, 1, 0, 0}, {}, error::wrong_magic_code});
    cases.push_back({"good frame then garbage",
                     Concat({ShortFrame(12, small), Bytes{0x00, 0x00}}),
                     {{12, small, 0x2417, 0, 0, 0, 0}},
                     error::wrong_magic_code});
    return cases;
}

// How the pieces reach the parser.
enum class Feed
{
    Append,
    // Lent from a block of its own that is overwritten and freed once the
    // parser kept the rest.
    Lend
};

// Feeds the stream in pieces that end at the given cut points and parses
// after each piece; the frames and the final code must not depend on the
// cuts.
void CheckStreamFed(const StreamCase& test, const std::vector<std::size_t>& cuts, Feed feed)
{
    CCommandStreamParser parser;
    std::size_t frame = 0;
    std::size_t begin = 0;
    boost::system::error_code result;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(test.stream.size());
    for (const std::size_t end : ends)
    {
        if (end < begin)
        {
            continue;
        }
        std::vector<std::uint8_t> block(test.stream.begin() + static_cast<std::ptrdiff_t>(begin),
                                        test.stream.begin() + static_cast<std::ptrdiff_t>(end));
        if (feed == Feed::Lend)
        {
            parser.Lend(block.data(), block.size());
        }
        else
        {
            parser.Append(block.data(), block.size());
        }
        begin = end;
        for (;;)
        {
            klhelper::CCommand command;
            CCommandHeader header;
            result = parser.Parse(command, header);
            if (result)
            {
                break;
            }
            ASSERT_LT(frame, test.frames.size()) << "an extra frame was read";
            const Expected& expected = test.frames[frame++];
            EXPECT_EQ(expected.type, command.GetCommandType());
            EXPECT_EQ(expected.payload,
                      Bytes(command.GetData(), command.GetData() + command.GetLength()));
            EXPECT_EQ(expected.magic, header.MagicCode);
            EXPECT_EQ(expected.type, header.CommandType);
            EXPECT_EQ(expected.payload.size(), header.Length);
            EXPECT_EQ(expected.number, header.CommandNumber);
            EXPECT_EQ(expected.ack, header.AckNumber);
            EXPECT_EQ(expected.flags, header.Flags);
            EXPECT_EQ(expected.offset, header.Offset);
        }
        parser.Keep();
        std::fill(block.begin(), block.end(), 0xEE);
        block = {};
        if (result != error::make_error_code(error::not_enough_data))
        {
            break;
        }
    }
    EXPECT_EQ(test.frames.size(), frame);
    EXPECT_EQ(error::make_error_code(test.end), result) << result.message();
}

void CheckStream(const StreamCase& test, const std::vector<std::size_t>& cuts)
{
    for (const Feed feed : {Feed::Append, Feed::Lend})
    {
        SCOPED_TRACE(feed == Feed::Lend ? "lent" : "appended");
        CheckStreamFed(test, cuts, feed);
    }
}

TEST(CCommandStreamParserTest, EveryStreamParsesTheSameWhereverItIsSplit)
{
    for (const StreamCase& test : StreamCases())
    {
        SCOPED_TRACE(test.name);
        CheckStream(test, {});
        // One split at every offset of the first 64 bytes and around every
        // frame boundary region; the full payloads are too long to try
        // each of their 32,768 offsets, so they are sampled.
        const std::size_t size = test.stream.size();
        for (std::size_t cut = 1; cut < size; cut += cut < 64 ? 1 : 997)
        {
            SCOPED_TRACE(cut);
            CheckStream(test, {cut});
        }
        // Several appends per frame: pieces of 1, 2, 3 and 7 bytes.
        for (const std::size_t piece : {1u, 2u, 3u, 7u})
        {
            if (size > 5000 && piece < 7)
            {
                continue;
            }
            std::vector<std::size_t> cuts;
            for (std::size_t cut = piece; cut < size; cut += piece)
            {
                cuts.push_back(cut);
            }
            SCOPED_TRACE(piece);
            CheckStream(test, cuts);
        }
    }
}

TEST(CCommandStreamParserTest, ResetDropsAPartialFrameAndDumpShowsTheHeaderBeingRead)
{
    CCommandStreamParser parser;
    EXPECT_EQ(L"State: 1 MC: 0 0 CT: 0 L: 0 CN: 0 AN: 0 F: 0 O: 0\n", parser.DumpState(256));
    const Bytes frame = LongFrame(300, Payload(20, 1), 4, 2, 3);
    parser.Append(frame.data(), 30);
    klhelper::CCommand command;
    CCommandHeader header;
    EXPECT_EQ(error::make_error_code(error::not_enough_data), parser.Parse(command, header));
    const std::wstring dump = parser.DumpState(256);
    EXPECT_EQ(0u, dump.rfind(L"State: 5 MC: 17 48 CT: 300 L: 20 CN: 4 AN: 2 F: 3 O: 24\n", 0))
        << dump;
    parser.Reset();
    EXPECT_EQ(0u, parser.GetBufferedBytes());
    const Bytes next = ShortFrame(12, Payload(3, 5));
    parser.Append(next.data(), next.size());
    ASSERT_FALSE(parser.Parse(command, header));
    EXPECT_EQ(12, command.GetCommandType());
}

TEST(CCommandStreamParserTest, DumpShowsAtMostTheAskedBytes)
{
    CCommandStreamParser parser;
    const Bytes frame = RawShortHeader(7, 2000);
    Bytes stream = frame;
    stream.resize(600, 0x41);
    parser.Append(stream.data(), stream.size());
    klhelper::CCommand command;
    CCommandHeader header;
    EXPECT_TRUE(parser.Parse(command, header));
    const std::wstring limited = parser.DumpState(256);
    const std::wstring all = parser.DumpState(0);
    EXPECT_EQ(16u + 1, std::count(limited.begin(), limited.end(), L'\n'));
    EXPECT_GT(std::count(all.begin(), all.end(), L'\n'), 16 + 1);
}

// A payload that arrived in part is held in its packet already (rotated
// back where its type is rotated); the dump still shows its bytes as they
// came, whatever block boundaries they came in.
TEST(CCommandStreamParserTest, DumpShowsAPartPayloadAsItCame)
{
    // The first byte on the wire has its highest bit set (the payload ends
    // with an odd byte): the byte whose bit the rotation moves furthest.
    const Bytes payload = Payload(5000, 12);
    for (const std::uint16_t type : {std::uint16_t{300}, std::uint16_t{klhelper::CMD_BUDDY}})
    {
        const Bytes frame = LongFrame(type, payload, 4, 2, 3);
        for (const Feed feed : {Feed::Append, Feed::Lend})
        {
            SCOPED_TRACE(type);
            SCOPED_TRACE(feed == Feed::Lend ? "lent" : "appended");
            CCommandStreamParser parser;
            klhelper::CCommand command;
            CCommandHeader header;
            // The header and 1, 2, 4 and 700 payload bytes in blocks of their own.
            std::size_t fed = 0;
            for (const std::size_t piece : {24u + 1u, 2u, 4u, 700u})
            {
                Bytes block(frame.begin() + static_cast<std::ptrdiff_t>(fed),
                            frame.begin() + static_cast<std::ptrdiff_t>(fed + piece));
                fed += piece;
                if (feed == Feed::Lend)
                {
                    parser.Lend(block.data(), block.size());
                }
                else
                {
                    parser.Append(block.data(), block.size());
                }
                EXPECT_EQ(error::make_error_code(error::not_enough_data),
                          parser.Parse(command, header));
                parser.Keep();
                std::fill(block.begin(), block.end(), 0xEE);
            }
            EXPECT_EQ(fed - 24, parser.GetBufferedBytes());
            const std::wstring dump = parser.DumpState(0);
            EXPECT_EQ(klhelper::HexDump(frame.data() + 24, fed - 24),
                      dump.substr(dump.find(L'\n') + 1));
            // The rest completes the payload as it was sent.
            parser.Append(frame.data() + fed, frame.size() - fed);
            ASSERT_FALSE(parser.Parse(command, header));
            EXPECT_EQ(payload, Bytes(command.GetData(), command.GetData() + command.GetLength()));
            EXPECT_EQ(0u, parser.GetBufferedBytes());
        }
    }
}

TEST(AsioLibErrorTest, MessagesNameAndCategoryAreTheTransportsOwn)
{
    EXPECT_EQ("Not enough data", error::make_error_code(error::not_enough_data).message());
    EXPECT_EQ("Carrier missing", error::make_error_code(error::carrier_missing).message());
    EXPECT_EQ("Unknown AsioLib-Error: 16", error::GetAsioLibCategory().message(16));
    EXPECT_EQ("Unknown AsioLib-Error: 0", error::GetAsioLibCategory().message(0));
    EXPECT_EQ("Unknown AsioLib-Error: -3", error::GetAsioLibCategory().message(-3));
    EXPECT_NE(boost::system::error_code(3, boost::system::system_category()),
              error::make_error_code(error::connection_closing));
    EXPECT_STREQ("AsioLib", error::make_error_code(error::wrong_state).category().name());
}

}  // namespace
}  // namespace klasiolib
