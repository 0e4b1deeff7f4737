#include "core/wire/BCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

using kltest::ToSpacedHex;
using kltest::TupleFromHex;

BCommand WithParam(const char* hex)
{
    BCommand command(1);
    command.AddParam(1, TupleFromHex(hex));
    return command;
}

TEST(BCommandTest, TypedGettersAnswerOnlyForTheirExactWidth)
{
    const BCommand command = WithParam("01 02 03 04 05 06 07 08");
    EXPECT_EQ(command.GetParamUINT64(1), std::make_pair(8u, std::uint64_t{0x0807060504030201}));
    EXPECT_EQ(command.GetParamINT64(1).first, 8u);
    EXPECT_EQ(command.GetParamDouble(1).first, 8u);
    EXPECT_EQ(command.GetParamUInt(1), std::make_pair(0u, 0u));
    EXPECT_EQ(command.GetParamInt(1), std::make_pair(0u, 0));
    EXPECT_EQ(command.GetParamUShort(1).first, 0u);
    EXPECT_EQ(command.GetParamUChar(1).first, 0u);
    EXPECT_EQ(command.GetParamBool(1), std::make_pair(0u, false));
    EXPECT_EQ(command.GetParamGUID(1).first, 0u);

    EXPECT_EQ(WithParam("ff fe").GetParamUShort(1), std::make_pair(2u, std::uint16_t{0xfeff}));
    EXPECT_EQ(WithParam("ff fe").GetParamUInt(1), std::make_pair(0u, 0u));
    EXPECT_EQ(WithParam("fe ff ff ff").GetParamInt(1), std::make_pair(4u, -2));
    EXPECT_EQ(WithParam("fe ff ff ff").GetParamUInt(1), std::make_pair(4u, 0xfffffffeu));
    EXPECT_EQ(WithParam("02").GetParamBool(1), std::make_pair(1u, true));
    EXPECT_EQ(WithParam("00").GetParamBool(1), std::make_pair(1u, false));
    EXPECT_EQ(WithParam("00 00 00 00 00 00 f0 3f").GetParamDouble(1), std::make_pair(8u, 1.0));

    const auto guid = WithParam("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f").GetParamGUID(1);
    EXPECT_EQ(guid.first, 16u);
    EXPECT_EQ(ToSpacedHex(guid.second.data(), guid.second.size()),
              "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");

    EXPECT_EQ(command.GetParamUINT64(2), std::make_pair(0u, std::uint64_t{0}));
}

TEST(BCommandTest, EmptyParametersArePresent)
{
    BCommand command;
    command.SetEmptyParam(3);
    EXPECT_TRUE(command.HasParam(3));
    EXPECT_FALSE(command.HasParam(4));
    const ByteArrayTuple empty = command.GetParam(3);
    EXPECT_EQ(empty.length, 0u);
    EXPECT_EQ(empty.data, nullptr);

    std::shared_ptr<std::uint8_t> bytes = std::make_shared<std::uint8_t>(1);
    EXPECT_EQ(command.GetParam(4, bytes), 0u);
    EXPECT_NE(bytes, nullptr) << "an absent parameter leaves the array untouched";
    EXPECT_EQ(command.GetParam(3, bytes), 0u);
    EXPECT_EQ(command.GetParamByteArray(3).GetLength(), 0u);
    EXPECT_EQ(command.GetParamStringA(3), std::make_pair(0u, std::string()));
}

TEST(BCommandTest, TuplesAndArraysShareOrCopyAsAsked)
{
    const ByteArrayTuple tuple = TupleFromHex("01 02 03");
    const ByteArray array(tuple, false);
    BCommand command;
    command.AddParam(1, tuple);
    command.AddParam(2, array, false);
    command.AddParam(3, array, true);
    EXPECT_EQ(command.GetParam(1).data, tuple.data);
    EXPECT_EQ(command.GetParam(2).data, array.GetSharedData());
    EXPECT_NE(command.GetParam(3).data, array.GetSharedData());
    EXPECT_EQ(ToSpacedHex(command.GetParam(3)), "01 02 03");

    std::shared_ptr<std::uint8_t> bytes;
    EXPECT_EQ(command.GetParam(1, bytes), 3u);
    EXPECT_EQ(bytes, tuple.data);
    EXPECT_EQ(command.GetParamByteArray(1).GetSharedData(), tuple.data);
    EXPECT_EQ(command.GetParamStringA(1), std::make_pair(3u, std::string("\x01\x02\x03")));

    // A copy of the command shares owned bytes.
    const BCommand copy = command;
    EXPECT_EQ(copy.GetParam(1).data, tuple.data);
}

TEST(BCommandTest, RefusedParametersLeaveTheCommandUnchanged)
{
    BCommand command(1);
    command.AddParam(1, std::string("keep"));
    const std::string before = ToSpacedHex(command.Serialize());

    const std::uint8_t byte = 1;
    try
    {
        command.AddParam(1, &byte, -1);
        ADD_FAILURE() << "no exception";
    }
    catch (const CException& exception)
    {
        EXPECT_STREQ(exception.what(), "parameter too long");
    }
    // A length without bytes could never be serialised.
    EXPECT_THROW(command.AddParam(1, ByteArrayTuple(5, nullptr)), CException);
    EXPECT_THROW(command.AddParam(2, ByteArrayTuple(5, nullptr)), CException);
    const ByteArray noBuffer(std::shared_ptr<std::uint8_t>(), 5, true);
    EXPECT_THROW(command.AddParam(2, noBuffer, true), CException);
    EXPECT_THROW(command.AddParam(2, noBuffer, false), CException);
    EXPECT_EQ(ToSpacedHex(command.Serialize()), before);
}

TEST(BCommandTest, TextParameters)
{
    struct Case
    {
        const char* name;
        const char* bytes;
        std::wstring text;
        std::uint32_t characters;
        std::uint32_t byteLength;  // 0 when the parameter is not a text
    };
    const Case cases[] = {
        {"empty text", "00 00", L"", 0, 2},
        {"one character", "41 00 00 00", L"A", 1, 4},
        {"surrogate pair", "3d d8 00 de 00 00", L"\U0001F600", 1, 6},
        {"zero unit inside is kept", "41 00 00 00 42 00 00 00", std::wstring(L"A\0B", 3), 3, 8},
        {"unpaired surrogate dropped", "00 d8 41 00 00 00", L"A", 1, 6},
        {"odd length", "41 00 07 00 00", L"A", 1, 5},
        {"not terminated", "41 00 42", L"", 0, 0},
        {"not terminated, last byte zero", "41 00 42 00", L"", 0, 0},
        {"one byte", "00", L"", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BCommand command = WithParam(c.bytes);
        EXPECT_EQ(command.GetParamString(1), std::make_pair(c.characters, c.text));
        EXPECT_EQ(command.GetParamString(1, true), std::make_pair(c.byteLength, c.text));
    }
    EXPECT_EQ(BCommand().GetParamString(1), std::make_pair(0u, std::wstring()));

    BCommand command;
    command.AddParam(1, std::wstring(L"h\u00e9llo"));
    EXPECT_EQ(command.GetParamString(1), std::make_pair(5u, std::wstring(L"h\u00e9llo")));
    EXPECT_EQ(command.GetParamString(1, true).first, 12u);
}

TEST(BCommandTest, ListsRoundTrip)
{
    BCommand command;
    command.SetParamVectorOfString(1, {L"one", L"", L"\U0001F600"});
    command.SetParamVector(2, std::vector<int>{1, -2, 3}, SerializeInteger);
    command.SetParamVector(3, std::vector<std::int64_t>{-1, 1LL << 40}, SerializeInteger64);
    command.SetParamVector(4, std::vector<ByteArrayTuple>{TupleFromHex("aa"), ByteArrayTuple()},
                           [](const ByteArrayTuple& t) { return t; });

    EXPECT_EQ(command.GetParamVectorOfString(1),
              std::make_pair(22u, std::vector<std::wstring>{L"one", L"", L"\U0001F600"}));
    EXPECT_EQ(command.GetParamVectorOfInt(2), std::make_pair(24u, std::vector<int>{1, -2, 3}));
    EXPECT_EQ(command.GetParamVectorOfINT64(3),
              std::make_pair(24u, std::vector<std::int64_t>{-1, 1LL << 40}));
    const auto arrays = command.GetParamVectorOfByteArray(4);
    ASSERT_EQ(arrays.second.size(), 2u);
    EXPECT_EQ(ToSpacedHex(arrays.second[0]), "aa");
    EXPECT_EQ(arrays.second[1].length, 0u);
    EXPECT_EQ(command.GetParamVectorOfString(9), std::make_pair(0u, std::vector<std::wstring>{}));
}

TEST(BCommandTest, MalformedListsThrowOrAreDiscarded)
{
    struct Case
    {
        const char* name;
        const char* bytes;
        const char* message;
    };
    const Case cases[] = {
        {"length cut", "04 00 00 00 01 00 00 00 02 00",
         "BCommand::GetParamVector(): length could not be read"},
        {"element beyond the end", "04 00 00 00 01 00 00 00 05 00 00 00 01",
         "BCommand::GetParamVector(): length is larger than bytes left in buffer"},
        {"huge element length", "ff ff ff ff 01",
         "BCommand::GetParamVector(): length is larger than bytes left in buffer"},
        {"element of the wrong width", "04 00 00 00 01 00 00 00 03 00 00 00 01 02 03",
         "DeserializeInteger(): buffer size does not fit"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BCommand command = WithParam(c.bytes);
        try
        {
            command.GetParamVector(1, DeserializeInteger);
            ADD_FAILURE() << "no exception";
        }
        catch (const CException& exception)
        {
            EXPECT_STREQ(exception.what(), c.message);
        }
        EXPECT_EQ(command.GetParamVectorOfInt(1), std::make_pair(0u, std::vector<int>{}));
    }
    EXPECT_EQ(WithParam("04 00 00 00 01 00 00 00").GetParamVectorOfINT64(1).second.size(), 0u);
    EXPECT_EQ(WithParam("01 00 00 00 01").GetParamVectorOfString(1).second.size(), 1u);
}

TEST(BCommandTest, ValueDeserializersCheckTheLength)
{
    EXPECT_EQ(BCommand::DeserializeInteger64(SerializeInteger64(-7)), -7);
    EXPECT_TRUE(BCommand::DeserializeBool(TupleFromHex("02")));
    EXPECT_FALSE(BCommand::DeserializeBool(TupleFromHex("00")));
    for (const char* bytes : {"", "01 02", "01 02 03 04 05 06 07", "01 02 03 04 05 06 07 08 09"})
    {
        SCOPED_TRACE(bytes);
        try
        {
            BCommand::DeserializeInteger64(TupleFromHex(bytes));
            ADD_FAILURE() << "no exception";
        }
        catch (const CException& exception)
        {
            EXPECT_STREQ(exception.what(),
                         "BCommand::DeserializeInteger64(): buffer size does not fit");
        }
        try
        {
            BCommand::DeserializeBool(TupleFromHex(bytes));
            ADD_FAILURE() << "no exception";
        }
        catch (const CException& exception)
        {
            EXPECT_STREQ(exception.what(), "BCommand::DeserializeBool(): buffer size does not fit");
        }
    }
}

TEST(BCommandTest, ParticipantIdentifier)
{
    BCommand command;
    EXPECT_EQ(command.GetParticipantIdentifier(), ParticipantIdentifier());
    command.SetParticipantIdentifier(ParticipantIdentifier(-123456789012345));
    EXPECT_EQ(command.GetParticipantIdentifier(), ParticipantIdentifier(-123456789012345));
    command.AddParam(248, SerializeInteger(1));
    EXPECT_EQ(command.GetParticipantIdentifier(), ParticipantIdentifier());
}

TEST(BCommandTest, ToStringShowsClassAndType)
{
    EXPECT_EQ(BCommand(12, 4, nullptr).ToString(), L"CC=4 CT=12");
    EXPECT_EQ(BCommand(200).ToString(), L"CC=0 CT=200");
    BCommand wrongWidth(3);
    wrongWidth.AddParam(254, SerializeInteger(4));
    EXPECT_EQ(wrongWidth.ToString(), L"CC=0 CT=3");
}

TEST(BCommandTest, RemoveInternalParamsKeepsTheClass)
{
    BCommand command(1);
    for (int number : {1, 238, 239, 245, 250, 253, 254, 255})
    {
        command.SetEmptyParam(static_cast<std::uint8_t>(number));
    }
    command.RemoveInternalParams();
    EXPECT_EQ(ToSpacedHex(command.Serialize()),
              "01 03 01 00 00 00 00 ee 00 00 00 00 fe 00 00 00 00");
}

TEST(BCommandTest, MoveLeavesAnEmptyCommand)
{
    BCommand source(5, 2, nullptr);
    BCommand moved(std::move(source));
    EXPECT_EQ(moved.ToString(), L"CC=2 CT=5");
    EXPECT_EQ(source.GetCommandType(), 0);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.GetSerializedSize(), 2u);

    BCommand target(9);
    target = std::move(moved);
    EXPECT_EQ(target.ToString(), L"CC=2 CT=5");
    EXPECT_EQ(moved.GetSerializedSize(), 2u);  // NOLINT(bugprone-use-after-move)

    BCommand& self = target;
    target = self;
    EXPECT_EQ(target.ToString(), L"CC=2 CT=5");
}

// A command of `count` 4-byte parameters numbered from 1, each holding
// `seed` plus its number, and the wire form it must have.
BCommand Numbered(std::uint32_t seed, int count)
{
    BCommand command(7);
    for (int number = 1; number <= count; ++number)
    {
        command.AddParamUInt(static_cast<std::uint8_t>(number), seed + number);
    }
    return command;
}

std::string NumberedWire(std::uint32_t seed, int count)
{
    std::string wire;
    char piece[48];
    std::snprintf(piece, sizeof piece, "07 %02x", count);
    wire = piece;
    for (int number = 1; number <= count; ++number)
    {
        const std::uint32_t value = seed + number;
        std::snprintf(piece, sizeof piece, " %02x 04 00 00 00 %02x %02x %02x %02x", number,
                      value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF, value >> 24);
        wire += piece;
    }
    return wire;
}

TEST(BCommandTest, ParameterListsFreedOnOneThreadServeTheNextCommandsOfAnother)
{
    // Lists of every size, made on one thread and freed on this one (which
    // keeps some of them for its next commands and frees the rest).
    std::vector<BCommand> made;
    std::thread(
        [&made]
        {
            for (int index = 0; index < 60; ++index)
            {
                made.push_back(Numbered(1000u * index, 1 + index % 12));
            }
        })
        .join();
    for (std::size_t index = 0; index < made.size(); ++index)
    {
        ASSERT_EQ(ToSpacedHex(made[index].Serialize()),
                  NumberedWire(1000u * index, 1 + index % 12));
    }
    made.clear();

    // New commands, built and parsed, in kept lists: nothing of the old ones.
    for (int index = 0; index < 60; ++index)
    {
        const int count = 1 + (index * 5) % 12;
        const BCommand built = Numbered(7u * index, count);
        ASSERT_EQ(ToSpacedHex(built.Serialize()), NumberedWire(7u * index, count));
        BCommand parsed;
        parsed.Deserialize(built.Serialize());
        ASSERT_EQ(ToSpacedHex(parsed.Serialize()), NumberedWire(7u * index, count));
        const BCommand copied = parsed;
        ASSERT_EQ(ToSpacedHex(copied.Serialize()), NumberedWire(7u * index, count));
    }

    // A thread that ends with lists kept, and with a command that is freed
    // only after the kept ones were handed back (made before any was kept,
    // so destroyed after): the leak check finds nothing left.
    std::thread(
        []
        {
            thread_local BCommand lastToGo = Numbered(5, 3);
            for (int index = 0; index < 20; ++index)
            {
                const BCommand passing = Numbered(index, 2);
                EXPECT_EQ(passing.GetParamUInt(2).second, static_cast<std::uint32_t>(index + 2));
            }
            EXPECT_EQ(lastToGo.GetParamUInt(3).second, 8u);
        })
        .join();
}

}  // namespace
}  // namespace klhelper
