#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/bytes/CStreamData.h"
#include "core/bytes/PropertyValue.h"
#include "core/wire/BCommand.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

using kltest::FromHex;
using kltest::ToSpacedHex;
using kltest::TupleFromHex;

std::shared_ptr<const BCommand> RequestWithId(std::uint32_t id)
{
    auto request = std::make_shared<BCommand>(9);
    std::uint8_t bytes[4];
    WriteLE32(bytes, id);
    request->AddParam(255, bytes, 4);
    return request;
}

struct GoldenCase
{
    const char* name;
    std::function<BCommand()> build;
    const char* wire;
};

// Commands and their exact wire form: type, count, then per parameter in
// ascending number its number, u32 LE length and bytes.
const GoldenCase kGoldenCases[] = {
    {"default command", [] { return BCommand(); }, "00 00"},
    {"type 5 with parameter 1 = 7",
     []
     {
         BCommand c(5);
         c.AddParam(1, SerializeInteger(7));
         return c;
     },
     "05 01 01 04 00 00 00 07 00 00 00"},
    {"parameters in ascending number whatever the order of adding",
     []
     {
         BCommand c(2);
         c.AddParam(9, std::string("b"));
         c.AddParam(3, std::string("a"));
         return c;
     },
     "02 02 03 01 00 00 00 61 09 01 00 00 00 62"},
    {"adding a number twice keeps the last value",
     []
     {
         BCommand c(1);
         c.AddParam(4, std::string("old"));
         c.AddParam(4, std::string("x"));
         return c;
     },
     "01 01 04 01 00 00 00 78"},
    {"empty parameters: SetEmptyParam, empty tuple, AddParamKeepEmpty",
     []
     {
         BCommand c(1);
         c.SetEmptyParam(3);
         c.AddParam(4, ByteArrayTuple());
         c.AddParamKeepEmpty(5, std::string());
         return c;
     },
     "01 03 03 00 00 00 00 04 00 00 00 00 05 00 00 00 00"},
    {"pointer with length 0 and empty narrow text add nothing",
     []
     {
         BCommand c(1);
         const std::uint8_t byte = 1;
         c.AddParam(3, &byte, 0);
         c.AddParam(4, nullptr, 4);
         c.AddParam(5, std::string());
         return c;
     },
     "01 00"},
    {"empty wide text is two zero bytes",
     []
     {
         BCommand c(0);
         c.AddParam(2, std::wstring());
         return c;
     },
     "00 01 02 02 00 00 00 00 00"},
    {"wide text is UTF-16LE with surrogate pairs and a terminator",
     []
     {
         BCommand c(0);
         c.AddParam(1, std::wstring(L"A\u20ac\U0001F600"));
         return c;
     },
     "00 01 01 0a 00 00 00 41 00 ac 20 3d d8 00 de 00 00"},
    {"narrow text has no terminator",
     []
     {
         BCommand c(0);
         c.AddParam(1, std::string("ab"));
         return c;
     },
     "00 01 01 02 00 00 00 61 62"},
    {"GUID is its 16 bytes",
     []
     {
         BCommand c(0);
         std::uint8_t guid[16];
         for (int i = 0; i < 16; ++i)
         {
             guid[i] = static_cast<std::uint8_t>(i);
         }
         c.AddParamGUID(7, guid);
         return c;
     },
     "00 01 07 10 00 00 00 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"},
    {"participant identifier in parameter 248",
     []
     {
         BCommand c(0);
         c.SetParticipantIdentifier(ParticipantIdentifier(0x0000000100000002));
         return c;
     },
     "00 01 f8 08 00 00 00 02 00 00 00 01 00 00 00"},
    {"list of ints: u32 length before each element",
     []
     {
         BCommand c(0);
         c.SetParamVector(1, std::vector<int>{1, -1}, SerializeInteger);
         return c;
     },
     "00 01 01 10 00 00 00 04 00 00 00 01 00 00 00 04 00 00 00 ff ff ff ff"},
    {"list of texts: UTF-16LE without terminator",
     []
     {
         BCommand c(0);
         c.SetParamVectorOfString(1, {L"a", L""});
         return c;
     },
     "00 01 01 0a 00 00 00 02 00 00 00 61 00 00 00 00 00"},
    {"empty list adds nothing",
     []
     {
         BCommand c(0);
         c.SetParamVectorOfString(1, {});
         return c;
     },
     "00 00"},
    {"class and no request", [] { return BCommand(12, 4, nullptr); }, "0c 01 fe 01 00 00 00 04"},
    {"class 0 and a request: only the answered ID",
     [] { return BCommand(12, 0, RequestWithId(0x01020304)); }, "0c 01 fa 04 00 00 00 04 03 02 01"},
    {"request without a command ID answers ID 0",
     [] { return BCommand(12, 1, std::make_shared<const BCommand>(3)); },
     "0c 02 fa 04 00 00 00 00 00 00 00 fe 01 00 00 00 01"},
    {"contact-list form", [] { return BCommand(7, 0x11u, 0x22u, TupleFromHex("aa bb")); },
     "07 04 06 04 00 00 00 11 00 00 00 16 04 00 00 00 22 00 00 00 5d 02 00 00 00 aa bb "
     "fe 01 00 00 00 03"},
    {"contact-list form without data", [] { return BCommand(7, 1u, 2u, ByteArrayTuple()); },
     "07 03 06 04 00 00 00 01 00 00 00 16 04 00 00 00 02 00 00 00 fe 01 00 00 00 03"},
    {"session form with a routing value", [] { return BCommand(8, 2u); },
     "08 02 f5 04 00 00 00 02 00 00 00 fe 01 00 00 00 04"},
    {"session form with a stream type", [] { return BCommand(8, StreamType_Chat); },
     "08 02 f6 04 00 00 00 05 00 00 00 fe 01 00 00 00 04"},
    {"session form with a participant", [] { return BCommand(8, ParticipantIdentifier(-2)); },
     "08 03 f5 04 00 00 00 01 00 00 00 f7 08 00 00 00 fe ff ff ff ff ff ff ff "
     "fe 01 00 00 00 04"},
};

TEST(BCommandWireTest, GoldenWireForms)
{
    for (const GoldenCase& golden : kGoldenCases)
    {
        SCOPED_TRACE(golden.name);
        const BCommand command = golden.build();
        const ByteArrayTuple wire = command.Serialize();
        EXPECT_EQ(ToSpacedHex(wire), golden.wire);
        EXPECT_EQ(command.GetSerializedSize(), wire.length);
        EXPECT_EQ(command.GetSerializedSize64(), wire.length);
        EXPECT_EQ(ToSpacedHex(SerializeBCommand(command)), golden.wire);

        std::stringbuf stream;
        command.Serialize(stream);
        const std::string streamed = stream.str();
        EXPECT_EQ(
            ToSpacedHex(reinterpret_cast<const std::uint8_t*>(streamed.data()), streamed.size()),
            golden.wire);

        // Into a compressing buffer, flushed so that a decompressing one
        // gives back every byte.
        CStreamData compressed(CStreamData::ModeCompress, 3);
        ASSERT_TRUE(command.Serialize(compressed));
        std::string deflated(compressed.GetSize(), '\0');
        ASSERT_TRUE(compressed.Read(deflated.data(), compressed.GetSize()));
        CStreamData inflated(CStreamData::ModeDecompress, 2);
        ASSERT_TRUE(
            inflated.AddData(deflated.data(), static_cast<std::uint32_t>(deflated.size()), false));
        ByteArrayTuple restored = ByteArrayTuple::Allocate(inflated.GetSize());
        ASSERT_TRUE(inflated.Read(restored.Data(), restored.length));
        EXPECT_EQ(ToSpacedHex(restored), golden.wire);

        // Parsing the golden bytes gives a command with the same wire form,
        // whether it copies them or shares their buffer.
        const BCommand parsed = DeserializeBCommand(TupleFromHex(golden.wire));
        EXPECT_EQ(ToSpacedHex(parsed.Serialize()), golden.wire);
        EXPECT_EQ(parsed.GetCommandType(), command.GetCommandType());
        BCommand sharing;
        sharing.DeserializeShared(TupleFromHex(golden.wire));
        EXPECT_EQ(ToSpacedHex(sharing.Serialize()), golden.wire);
    }
}

TEST(BCommandWireTest, SerializeIntoAStreamBufferReportsItsFailure)
{
    BCommand command(5);
    command.AddParam(1, std::string("not zlib data"));
    CStreamData plain(CStreamData::ModePlain, 0);
    ASSERT_TRUE(plain.AddData("x", 1, false));
    ASSERT_TRUE(command.Serialize(plain));
    ByteArrayTuple held = ByteArrayTuple::Allocate(plain.GetSize());
    ASSERT_TRUE(plain.Read(held.Data(), held.length));
    EXPECT_EQ(ToSpacedHex(held),
              "78 " + ToSpacedHex(command.Serialize()));  // appended behind what was held

    // A decompressing buffer cannot take a record's plain bytes.
    CStreamData inflating(CStreamData::ModeDecompress, 2);
    EXPECT_FALSE(command.Serialize(inflating));
}

// A command with empty and non-empty parameters and its wire form.
BCommand SampleCommand()
{
    BCommand command(42, 1, nullptr);
    command.AddParam(1, std::wstring(L"text"));
    command.SetEmptyParam(2);
    command.AddParam(3, SerializeInteger64(-5));
    command.AddParam(200, std::string("xyz"));
    return command;
}

TEST(BCommandWireTest, EveryTruncationIsRejected)
{
    const ByteArrayTuple wire = SampleCommand().Serialize();
    for (std::uint32_t length = 0; length < wire.length; ++length)
    {
        SCOPED_TRACE(length);
        const ByteArrayTuple prefix = ByteArrayTuple::Copy(wire.Data(), length);
        BCommand command(99);
        command.AddParam(7, std::string("stale"));
        try
        {
            command.Deserialize(prefix);
            ADD_FAILURE() << "no exception";
        }
        catch (const CException& exception)
        {
            EXPECT_STREQ(exception.what(), "not enough data");
        }
        EXPECT_FALSE(command.HasParam(7)) << "the old parameters must be gone";

        // The pointer form reads no byte past the given length (ASan checks).
        EXPECT_THROW(command.Deserialize(prefix.Data(), static_cast<std::int32_t>(length)),
                     CException);
        EXPECT_THROW(command.DeserializeShared(prefix), CException);
        EXPECT_EQ(command.Parse(prefix.Data(), static_cast<std::int32_t>(length)), 0);
        EXPECT_EQ(BCommand::FromBuffer(prefix).GetSerializedSize(), 2u);
        EXPECT_EQ(BCommand::FromBuffer(prefix).GetCommandType(), 0);
        EXPECT_EQ(BCommand::FromBufferShared(prefix), nullptr);
    }
    BCommand whole;
    EXPECT_EQ(whole.Parse(wire.Data(), static_cast<std::int32_t>(wire.length)),
              static_cast<std::int32_t>(wire.length));
    EXPECT_EQ(ToSpacedHex(whole.Serialize()), ToSpacedHex(wire));
    ASSERT_NE(BCommand::FromBufferShared(wire), nullptr);
    EXPECT_EQ(ToSpacedHex(BCommand::FromBufferShared(wire)->Serialize()), ToSpacedHex(wire));
}

TEST(BCommandWireTest, MalformedInputIsRejected)
{
    struct Case
    {
        const char* name;
        const char* wire;
    };
    const Case cases[] = {
        {"single byte", "05"},
        {"count without parameters", "05 01"},
        {"parameter header cut", "05 01 01 04 00 00"},
        {"length beyond the buffer", "05 01 01 05 00 00 00 07 00 00 00"},
        {"length 0xffffffff", "05 01 01 ff ff ff ff 07 00 00 00"},
        {"length 0x7ffffffb", "05 01 01 fb ff ff 7f 07 00 00 00"},
        {"second parameter missing", "05 02 01 01 00 00 00 07"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ByteArrayTuple input = TupleFromHex(c.wire);
        BCommand command;
        EXPECT_THROW(command.Deserialize(input), CException);
        EXPECT_THROW(command.DeserializeShared(input), CException);
        EXPECT_EQ(command.Parse(input.Data(), static_cast<std::int32_t>(input.length)), 0);
        EXPECT_EQ(BCommand::FromBufferShared(input), nullptr);
    }
    BCommand command;
    EXPECT_THROW(command.Deserialize(nullptr, -1), CException);
    EXPECT_THROW(command.Deserialize(ByteArrayTuple()), CException);
    EXPECT_THROW(command.DeserializeShared(ByteArrayTuple()), CException);
    EXPECT_EQ(command.Parse(nullptr, 0), 0);
    EXPECT_EQ(BCommand::FromBufferShared(ByteArrayTuple()), nullptr);
}

TEST(BCommandWireTest, FailedDeserializeKeepsWhatWasRead)
{
    BCommand command;
    EXPECT_THROW(command.Deserialize(TupleFromHex("05 02 01 01 00 00 00 07 02 09 00 00 00 01")),
                 CException);
    EXPECT_EQ(command.GetCommandType(), 5);
    EXPECT_EQ(command.GetParamUChar(1), std::make_pair(1u, std::uint8_t{7}));
    EXPECT_FALSE(command.HasParam(2));
}

TEST(BCommandWireTest, RepeatedNumberOnTheWireKeepsTheLaterValue)
{
    const BCommand command =
        DeserializeBCommand(TupleFromHex("05 02 01 01 00 00 00 07 01 01 00 00 00 08"));
    EXPECT_EQ(command.GetParamUChar(1).second, 8);
    EXPECT_EQ(ToSpacedHex(command.Serialize()), "05 01 01 01 00 00 00 08");
}

TEST(BCommandWireTest, TrailingBytesAreAcceptedByDeserializeOnly)
{
    for (const char* trailer : {"", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                                "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "01",
                                "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 07"})
    {
        SCOPED_TRACE(trailer);
        const ByteArrayTuple input =
            TupleFromHex(std::string("05 01 01 01 00 00 00 07 ") + trailer);
        BCommand command;
        EXPECT_NO_THROW(command.Deserialize(input));
        EXPECT_EQ(ToSpacedHex(command.Serialize()), "05 01 01 01 00 00 00 07");
        // Parse reports what it used; FromBuffer wants the exact buffer.
        EXPECT_EQ(command.Parse(input.Data(), static_cast<std::int32_t>(input.length)), 8);
        EXPECT_EQ(BCommand::FromBufferShared(input) != nullptr, std::string(trailer).empty());
    }
}

TEST(BCommandWireTest, ParseOfCountZeroStopsAfterTheHead)
{
    const std::vector<std::uint8_t> input = FromHex("03 00 01 02 03");
    BCommand command;
    EXPECT_EQ(command.Parse(input.data(), static_cast<std::int32_t>(input.size())), 2);
    EXPECT_EQ(command.GetCommandType(), 3);
}

TEST(BCommandWireTest, BorrowedBytesAreSerializedAndCopiedOut)
{
    auto payload = std::make_unique<std::vector<std::uint8_t>>(FromHex("de ad be ef"));
    BCommand original(1);
    original.AddParam(1, payload->data(), 4, false);
    EXPECT_EQ(ToSpacedHex(original.Serialize()), "01 01 01 04 00 00 00 de ad be ef");

    const BCommand copy = original;
    BCommand assigned;
    assigned = original;
    (*payload)[0] = 0;
    payload.reset();  // ASan reports any later read of the borrowed bytes
    EXPECT_EQ(ToSpacedHex(copy.Serialize()), "01 01 01 04 00 00 00 de ad be ef");
    EXPECT_EQ(ToSpacedHex(assigned.GetParam(1)), "de ad be ef");
}

TEST(BCommandWireTest, AFullCommandKeepsItsCountAndParameters)
{
    BCommand command(1);
    for (int number = 0; number < 255; ++number)
    {
        command.AddParam(static_cast<std::uint8_t>(number), SerializeInteger(number));
    }
    command.AddParam(255, SerializeInteger(255));  // refused: the count would wrap to 0
    EXPECT_FALSE(command.HasParam(255));
    command.AddParam(254, SerializeInteger(-1));  // replacing is still possible
    EXPECT_EQ(command.GetParamInt(254).second, -1);

    const ByteArrayTuple wire = command.Serialize();
    EXPECT_EQ(wire.Data()[1], 255);
    const BCommand parsed = DeserializeBCommand(wire);
    for (int number = 0; number < 254; ++number)
    {
        EXPECT_EQ(parsed.GetParamInt(static_cast<std::uint8_t>(number)),
                  std::make_pair(4u, number));
    }
}

TEST(BCommandWireTest, ParsedParametersOwnTheirBytes)
{
    // A short parameter (kept in the command itself) and a long one.
    std::vector<std::uint8_t> input =
        FromHex("05 02 01 02 00 00 00 aa bb 02 09 00 00 00 01 02 03 04 05 06 07 08 09");
    BCommand command;
    ASSERT_EQ(command.Parse(input.data(), static_cast<std::int32_t>(input.size())), 23);
    input.assign(input.size(), 0);
    input.clear();
    input.shrink_to_fit();
    EXPECT_EQ(ToSpacedHex(command.GetParam(1)), "aa bb");
    EXPECT_EQ(ToSpacedHex(command.GetParam(2)), "01 02 03 04 05 06 07 08 09");

    // A short parameter handed out outlives the command.
    ByteArrayTuple kept;
    {
        const BCommand copy = command;
        kept = copy.GetParam(1);
    }
    EXPECT_EQ(ToSpacedHex(kept), "aa bb");
}

TEST(BCommandWireTest, ASharedParseKeepsTheBufferAlive)
{
    ByteArrayTuple input = TupleFromHex(
        "05 03 01 08 00 00 00 11 12 13 14 15 16 17 18 02 09 00 00 00 01 02 03 04 05 06 07 08 "
        "09 03 00 00 00 00");
    BCommand command;
    command.DeserializeShared(input);
    // The long parameter is the buffer's own bytes; the short one was copied.
    EXPECT_EQ(command.GetParam(2).Data(), input.Data() + 20);
    EXPECT_NE(command.GetParam(1).Data(), input.Data() + 7);
    EXPECT_TRUE(command.HasParam(3));
    input = ByteArrayTuple();  // ASan reports a read of freed bytes
    EXPECT_EQ(ToSpacedHex(command.Serialize()),
              "05 03 01 08 00 00 00 11 12 13 14 15 16 17 18 02 09 00 00 00 01 02 03 04 05 06 07 "
              "08 09 03 00 00 00 00");
}

}  // namespace
}  // namespace klhelper
