#include "core/wire/BCommandStreamReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes/CStreamData.h"
#include "core/wire/BCommand.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

using kltest::Bytes;

Bytes WireOf(const BCommand& command)
{
    const ByteArrayTuple wire = command.Serialize();
    return Bytes(wire.Data(), wire.Data() + wire.length);
}

// Commands with no parameter, an empty parameter, short and longer values.
std::vector<BCommand> SampleCommands()
{
    std::vector<BCommand> commands;
    commands.emplace_back(7);  // 2 head bytes only
    BCommand withEmpty(12);
    withEmpty.SetEmptyParam(3);
    withEmpty.AddParam(9, std::string("value"));
    commands.push_back(withEmpty);
    BCommand longer(200);
    longer.AddParam(1, std::wstring(L"a text parameter"));
    std::string bytes;
    for (int i = 0; i < 90; ++i)
    {
        bytes.push_back(static_cast<char>(i * 7));
    }
    longer.AddParam(2, bytes);
    longer.SetEmptyParam(255);
    commands.push_back(longer);
    commands.emplace_back(0);
    return commands;
}

Bytes Concatenate(const std::vector<BCommand>& commands, std::vector<std::size_t>* ends = nullptr)
{
    Bytes stream;
    for (const BCommand& command : commands)
    {
        const Bytes wire = WireOf(command);
        stream.insert(stream.end(), wire.begin(), wire.end());
        if (ends != nullptr)
        {
            ends->push_back(stream.size());
        }
    }
    return stream;
}

std::vector<std::shared_ptr<BCommand>> Drain(BCommandStreamReader& reader)
{
    std::vector<std::shared_ptr<BCommand>> commands;
    while (auto command = reader.TryReadCommand())
    {
        commands.push_back(command);
    }
    return commands;
}

BCommand WithBoundary(BCommand command, std::uint16_t flags)
{
    const std::uint8_t value[2] = {static_cast<std::uint8_t>(flags),
                                   static_cast<std::uint8_t>(flags >> 8)};
    command.AddParam(244, value, 2);
    return command;
}

std::shared_ptr<CStreamData> PlainStream()
{
    return std::make_shared<CStreamData>(CStreamData::ModePlain, 2);
}

TEST(BCommandStreamReaderTest, RecordsSplitAtEveryOffsetComeOutWholeAndInOrder)
{
    const std::vector<BCommand> commands = SampleCommands();
    std::vector<std::size_t> ends;
    const Bytes stream = Concatenate(commands, &ends);

    for (std::size_t split = 0; split <= stream.size(); ++split)
    {
        SCOPED_TRACE("split at " + std::to_string(split));
        BCommandStreamReader reader(PlainStream());
        ASSERT_TRUE(reader.Append(stream.data(), static_cast<std::uint32_t>(split)));
        auto delivered = Drain(reader);
        ASSERT_TRUE(reader.Append(stream.data() + split,
                                  static_cast<std::uint32_t>(stream.size() - split)));
        const auto rest = Drain(reader);
        delivered.insert(delivered.end(), rest.begin(), rest.end());
        ASSERT_EQ(delivered.size(), commands.size());

        // The first fill's commands carry the start flag, up to the first
        // command that leaves the buffer empty.
        std::size_t firstEmptying = commands.size() - 1;
        for (std::size_t i = 0; i < ends.size(); ++i)
        {
            if (ends[i] == split)
            {
                firstEmptying = i;
            }
        }
        for (std::size_t i = 0; i < commands.size(); ++i)
        {
            const BCommand expected =
                i <= firstEmptying ? WithBoundary(commands[i], 1) : commands[i];
            EXPECT_EQ(kltest::ToSpacedHex(delivered[i]->Serialize()),
                      kltest::ToSpacedHex(expected.Serialize()))
                << "command " << i;
        }
        EXPECT_EQ(reader.TryReadCommand(), nullptr);
    }
}

TEST(BCommandStreamReaderTest, OneBytePerAppendDeliversEachCommandAfterItsLastByte)
{
    std::vector<BCommand> commands = SampleCommands();
    BCommand large(99);
    large.AddParam(4, std::string(40000, 'x'));  // beyond the buffer's initial capacity
    commands.push_back(large);
    std::vector<std::size_t> ends;
    const Bytes stream = Concatenate(commands, &ends);

    BCommandStreamReader reader(PlainStream());
    std::vector<std::shared_ptr<BCommand>> delivered;
    for (std::size_t i = 0; i < stream.size(); ++i)
    {
        ASSERT_TRUE(reader.Append(&stream[i], 1));
        auto command = reader.TryReadCommand();
        const bool completesOne = ends[delivered.size()] == i + 1;
        ASSERT_EQ(command != nullptr, completesOne) << "byte " << i;
        if (command)
        {
            delivered.push_back(command);
            EXPECT_EQ(reader.TryReadCommand(), nullptr);
        }
    }
    ASSERT_EQ(delivered.size(), commands.size());
    // Every command empties the buffer: only the first carries the start flag.
    EXPECT_EQ(kltest::ToSpacedHex(delivered[0]->Serialize()),
              kltest::ToSpacedHex(WithBoundary(commands[0], 1).Serialize()));
    for (std::size_t i = 1; i < commands.size(); ++i)
    {
        EXPECT_EQ(kltest::ToSpacedHex(delivered[i]->Serialize()),
                  kltest::ToSpacedHex(commands[i].Serialize()))
            << "command " << i;
    }
    EXPECT_TRUE(delivered[1]->HasParam(3));
    EXPECT_EQ(delivered[1]->GetParam(3).length, 0u);
}

TEST(BCommandStreamReaderTest, CompressedStreamSplitAtEveryOffset)
{
    const std::vector<BCommand> commands = SampleCommands();
    CStreamData compressor(CStreamData::ModeCompress, 3);
    for (const BCommand& command : commands)
    {
        ASSERT_TRUE(command.Serialize(compressor));
    }
    Bytes compressed(compressor.GetSize());
    ASSERT_TRUE(compressor.Read(compressed.data(), static_cast<std::uint32_t>(compressed.size())));

    for (std::size_t split = 0; split <= compressed.size(); ++split)
    {
        SCOPED_TRACE("split at " + std::to_string(split));
        BCommandStreamReader reader(std::make_shared<CStreamData>(CStreamData::ModeDecompress, 2));
        ASSERT_TRUE(reader.Append(compressed.data(), static_cast<std::uint32_t>(split)));
        auto delivered = Drain(reader);
        ASSERT_TRUE(reader.Append(compressed.data() + split,
                                  static_cast<std::uint32_t>(compressed.size() - split)));
        const auto rest = Drain(reader);
        delivered.insert(delivered.end(), rest.begin(), rest.end());
        ASSERT_EQ(delivered.size(), commands.size());
        for (std::size_t i = 0; i < commands.size(); ++i)
        {
            delivered[i]->RemoveInternalParams();  // the boundary flags
            BCommand expected = commands[i];
            expected.RemoveInternalParams();
            EXPECT_EQ(kltest::ToSpacedHex(delivered[i]->Serialize()),
                      kltest::ToSpacedHex(expected.Serialize()))
                << "command " << i;
        }
    }
}

// Appends one piece per step (each holding whole commands) and records the
// boundary parameter of each delivered command (-1 when absent).
struct FlagStep
{
    bool resetFirst;
    std::uint16_t streamFlags;
    int commandCount;
    std::vector<int> expectedFlags;
};

std::vector<int> RunStep(BCommandStreamReader& reader, const FlagStep& step)
{
    if (step.resetFirst)
    {
        reader.Reset();
    }
    reader.AddStreamFlags(step.streamFlags);
    std::vector<BCommand> commands;
    for (int i = 0; i < step.commandCount; ++i)
    {
        BCommand command(static_cast<std::uint8_t>(10 + i));
        command.AddParam(1, std::string("x"));
        commands.push_back(command);
    }
    const Bytes piece = Concatenate(commands);
    reader.Append(piece.data(), static_cast<std::uint32_t>(piece.size()));
    std::vector<int> flags;
    for (const auto& command : Drain(reader))
    {
        const auto [length, value] = command->GetParamUShort(244);
        flags.push_back(length == 2 ? value : -1);
    }
    return flags;
}

TEST(BCommandStreamReaderTest, BoundaryFlagRules)
{
    struct Case
    {
        const char* name;
        std::vector<FlagStep> steps;
    };
    const Case cases[] = {
        {"a new reader marks its first fill only", {{false, 0, 2, {1, 1}}, {false, 0, 1, {-1}}}},
        {"a start flag marks the fill it arrives with and the next one",
         {{false, 0, 1, {1}},
          {true, BCommandStreamReader::kStreamStart, 2, {1, 1}},
          {false, 0, 2, {1, 1}},
          {false, 0, 1, {-1}}}},
        {"the end flag goes on the command that empties the buffer",
         {{false, BCommandStreamReader::kStreamEnd, 2, {1, 3}}, {false, 0, 2, {-1, 2}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BCommandStreamReader reader(PlainStream());
        for (std::size_t i = 0; i < c.steps.size(); ++i)
        {
            EXPECT_EQ(RunStep(reader, c.steps[i]), c.steps[i].expectedFlags) << "step " << i;
        }
    }
}

TEST(BCommandStreamReaderTest, ResetAndClearDropAPartialCommand)
{
    BCommand command(5);
    command.AddParam(1, std::string("payload"));
    const Bytes wire = WireOf(command);
    for (const bool reset : {true, false})
    {
        SCOPED_TRACE(reset ? "Reset" : "Clear");
        BCommandStreamReader reader(PlainStream());
        reader.Append(wire.data(), 9);  // into the parameter's bytes
        EXPECT_EQ(reader.TryReadCommand(), nullptr);
        reset ? reader.Reset() : reader.Clear();
        reader.Append(wire.data(), static_cast<std::uint32_t>(wire.size()));
        const auto delivered = reader.TryReadCommand();
        ASSERT_NE(delivered, nullptr);
        EXPECT_EQ(kltest::ToSpacedHex(delivered->Serialize()),
                  kltest::ToSpacedHex(WithBoundary(command, 1).Serialize()));
    }
}

TEST(BCommandStreamReaderTest, RejectsAParameterLengthTheRecordFormatRefuses)
{
    // Type 1, one parameter 2 claiming 0x7FFFFFFB bytes, then some bytes.
    const Bytes malformed = kltest::FromHex("01 01 02 fb ff ff 7f 00 00 00");
    BCommandStreamReader reader(PlainStream());
    reader.Append(malformed.data(), static_cast<std::uint32_t>(malformed.size()));
    EXPECT_EQ(reader.TryReadCommand(), nullptr);

    // The reader was emptied and reads the next stream from its start.
    const Bytes valid = WireOf(BCommand(3));
    reader.Append(valid.data(), static_cast<std::uint32_t>(valid.size()));
    const auto delivered = reader.TryReadCommand();
    ASSERT_NE(delivered, nullptr);
    EXPECT_EQ(delivered->GetCommandType(), 3);
}

}  // namespace
}  // namespace klhelper
