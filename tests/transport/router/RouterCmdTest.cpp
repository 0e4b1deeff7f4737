// Router-command chunks: cutting, reassembly per sender, and its bounds.
#include "transport/router/RouterCmd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

#include "core/errors/CException.h"
#include "core/wire/BCommand.h"
#include "core/wire/BitScramble.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/LogFileCapture.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/router/RCmdAckMap.h"

namespace klhelper
{
namespace routercmdtest
{

CCommand Chunk(std::uint32_t sender, std::uint32_t sequence, std::uint16_t flags,
               const std::vector<std::uint8_t>& data, std::uint16_t headerLength = 24,
               std::uint16_t offset = 0, std::size_t extra = 0)
{
    tRouterCmd header;
    header.headerLength = headerLength;
    header.commandType = RouterCmdContentBCommand;
    header.senderID = sender;
    header.targetID = 42;
    header.sequence = sequence;
    header.lengthOfData = static_cast<std::uint16_t>(data.size());
    header.offsetToData = offset;
    header.flags = flags;
    CCommand chunk(CMD_ROUTERCMD);
    const std::size_t start = headerLength + offset;
    chunk.AllocateData(
        static_cast<std::uint32_t>(std::max<std::size_t>(start, 24) + data.size() + extra));
    std::memset(chunk.GetData(), 0xEE, chunk.GetLength());
    WriteRouterCmdHeader(header, chunk.GetData());
    if (!data.empty())
    {
        std::memcpy(chunk.GetData() + start, data.data(), data.size());
    }
    return chunk;
}

std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t seed)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return bytes;
}

std::string Thrown(RouterCmd& reassembly, const CCommand& chunk)
{
    try
    {
        reassembly.AddCCommand(chunk);
    }
    catch (const CException& exception)
    {
        return exception.what();
    }
    return "";
}

BCommand CommandOfSize(std::size_t serializedSize)
{
    BCommand command(13, 7, nullptr);
    // Class parameter: 2 + 5 + 1 bytes; the payload parameter adds 5.
    const std::size_t payload = serializedSize - 8 - 5;
    command.AddParam(1, Bytes(payload, 3).data(), static_cast<std::int32_t>(payload));
    return command;
}

TEST(RouterCmdTest, ChunksCarryConsecutiveSequencesAndTheirMarks)
{
    kltest::TransportEnvironment environment;
    struct Case
    {
        std::size_t serialized;
        bool withAck;
        std::vector<std::uint16_t> flags;
        std::vector<std::uint16_t> lengths;
    };
    const Case cases[] = {{32744, false, {3}, {32744}},
                          {32744, true, {15}, {32744}},
                          {32745, false, {1, 2}, {32744, 1}},
                          {32745, true, {1, 14}, {32744, 1}},
                          {2 * 32744 + 5, false, {1, 0, 2}, {32744, 32744, 5}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.serialized);
        const BCommand command = CommandOfSize(c.serialized);
        ASSERT_EQ(c.serialized, command.GetSerializedSize());
        klrcmd::ReplyHandler handler;
        if (c.withAck)
        {
            handler = [](const boost::system::error_code&, const BCommand&) {};
        }
        const std::vector<CCommand> chunks =
            RouterCmd::MakeRouterCommands(command, 42, 7, handler, std::chrono::seconds(12));
        ASSERT_EQ(c.flags.size(), chunks.size());
        const std::uint32_t first = ReadRouterCmdHeader(chunks.front())->sequence;
        for (std::size_t i = 0; i < chunks.size(); ++i)
        {
            const tRouterCmd header = *ReadRouterCmdHeader(chunks[i]);
            EXPECT_EQ(CMD_ROUTERCMD, chunks[i].GetCommandType());
            EXPECT_EQ(24, header.headerLength);
            EXPECT_EQ(1, header.commandType);
            EXPECT_EQ(7u, header.senderID);
            EXPECT_EQ(42u, header.targetID);
            EXPECT_EQ(first + i, header.sequence);
            EXPECT_EQ(c.flags[i], header.flags);
            EXPECT_EQ(c.lengths[i], header.lengthOfData);
            EXPECT_EQ(0, header.offsetToData);
        }
        // The chunks give back the command.
        RouterCmd reassembly;
        EXPECT_TRUE(reassembly.AddCCommands(chunks));
        BCommand back;
        ASSERT_TRUE(reassembly.DeserializeBCmd(back));
        EXPECT_TRUE(back.GetParam(1).ContentEquals(command.GetParam(1)));
    }
    EXPECT_EQ(2u, RCmdAckMap::GetPendingCount());
    RCmdAckMap::CancelAll();
}

TEST(RouterCmdTest, CommandsCutAtOnceFromManyThreadsNeverShareSequences)
{
    constexpr int kThreads = 6;
    constexpr int kCommands = 40;
    std::vector<std::vector<std::uint32_t>> sequences(kThreads);
    std::vector<std::thread> threads;
    const BCommand command = CommandOfSize(3 * 32744 + 1);
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kCommands; ++i)
                {
                    const auto chunks = RouterCmd::MakeRouterCommands(command, 1, 2, nullptr,
                                                                      std::chrono::seconds(1));
                    for (std::size_t k = 0; k < chunks.size(); ++k)
                    {
                        const std::uint32_t sequence = ReadRouterCmdHeader(chunks[k])->sequence;
                        // Consecutive within one command.
                        if (k > 0)
                        {
                            EXPECT_EQ(sequences[t].back() + 1, sequence);
                        }
                        sequences[t].push_back(sequence);
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    std::set<std::uint32_t> all;
    for (const auto& list : sequences)
    {
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(static_cast<std::size_t>(kThreads * kCommands * 4), all.size());
}

// The serialised bytes of a command, cut at the given offsets.
std::vector<std::vector<std::uint8_t>> Pieces(const BCommand& command,
                                              std::vector<std::size_t> cuts)
{
    const ByteArrayTuple wire = command.Serialize();
    cuts.push_back(wire.length);
    std::vector<std::vector<std::uint8_t>> pieces;
    std::size_t from = 0;
    for (const std::size_t to : cuts)
    {
        pieces.emplace_back(wire.Data() + from, wire.Data() + to);
        from = to;
    }
    return pieces;
}

TEST(RouterCmdTest, ReassemblyFollowsEachSendersSequence)
{
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    BCommand first(13, 7, nullptr);
    first.AddParam(1, Bytes(150, 1).data(), 150);
    BCommand second(12, 7, nullptr);
    second.AddParam(2, Bytes(60, 9).data(), 60);
    const auto p = Pieces(first, {100, 150});  // 100, 50 and the rest
    const auto q = Pieces(second, {30});
    struct Step
    {
        CCommand chunk;
        bool completes;
        std::string thrown;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        // The command completed last; none when nothing completes.
        const BCommand* completed;
    };
    const std::uint32_t wrap = 0xFFFFFFFF;
    const Case cases[] = {
        {"in order",
         {{Chunk(5, 10, 1, p[0]), false, ""},
          {Chunk(5, 11, 0, p[1]), false, ""},
          {Chunk(5, 12, 2, p[2]), true, ""}},
         &first},
        {"duplicate middle chunk",
         {{Chunk(5, 10, 1, p[0]), false, ""},
          {Chunk(5, 11, 0, p[1]), false, ""},
          {Chunk(5, 11, 0, p[1]), false, ""},
          {Chunk(5, 12, 2, p[2]), true, ""}},
         &first},
        {"gap",
         {{Chunk(5, 10, 1, p[0]), false, ""},
          {Chunk(5, 12, 0, p[1]), false, "Chunk is missing from big command"},
          {Chunk(5, 13, 2, p[2]), false, "First chunk is missing from big command"}},
         nullptr},
        {"missing first chunk",
         {{Chunk(5, 11, 0, p[1]), false, "First chunk is missing from big command"}},
         nullptr},
        {"sequence wrap",
         {{Chunk(5, wrap - 1, 1, p[0]), false, ""},
          {Chunk(5, wrap, 0, p[1]), false, ""},
          {Chunk(5, 0, 2, p[2]), true, ""}},
         &first},
        {"a new first chunk discards the unfinished command",
         {{Chunk(5, 10, 1, q[0]), false, ""},
          {Chunk(5, 20, 1, p[0]), false, ""},
          {Chunk(5, 21, 0, p[1]), false, ""},
          {Chunk(5, 21, 0, p[1]), false, ""},
          {Chunk(5, 22, 2, p[2]), true, ""}},
         &first},
        {"interleaved senders",
         {{Chunk(5, 10, 1, p[0]), false, ""},
          {Chunk(6, 30, 1, q[0]), false, ""},
          {Chunk(5, 11, 0, p[1]), false, ""},
          {Chunk(6, 31, 2, q[1]), true, ""}},
         &second},
        {"the last chunk of a finished command",
         {{Chunk(5, 10, 1, p[0]), false, ""},
          {Chunk(5, 11, 2, p[1]), true, ""},
          {Chunk(6, 30, 3, q[0]), false, "Command already finished"}},
         nullptr},
        {"header at offset 40", {{Chunk(5, 10, 3, Pieces(first, {})[0], 32, 8), true, ""}}, &first},
        {"data remaining still counts",
         {{Chunk(5, 10, 3, Pieces(first, {})[0], 24, 0, 9), true, ""}},
         &first},
        {"too short",
         {{CCommand(CMD_ROUTERCMD, Bytes(23, 0).data(), 23), false, "Command too short"}},
         nullptr},
        {"header too short", {{Chunk(5, 10, 3, p[0], 20), false, "Header too short"}}, nullptr},
        {"header beyond the payload",
         {{[&]
           {
               CCommand chunk = Chunk(5, 10, 3, p[0]);
               WriteLE16(chunk.GetData(), static_cast<std::uint16_t>(chunk.GetLength() + 1));
               return chunk;
           }(),
           false, "Not enough data for header"},
          {[&]
           {
               CCommand chunk = Chunk(5, 10, 3, p[0]);
               WriteLE16(chunk.GetData() + 18, 1);
               return chunk;
           }(),
           false, "Not enough data for offsetToData and lengthOfData"}},
         nullptr},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        RouterCmd reassembly;
        for (std::size_t i = 0; i < testCase.steps.size(); ++i)
        {
            SCOPED_TRACE(i);
            const Step& step = testCase.steps[i];
            if (!step.thrown.empty())
            {
                EXPECT_EQ(step.thrown, Thrown(reassembly, step.chunk));
                continue;
            }
            EXPECT_EQ(step.completes, reassembly.AddCCommand(step.chunk));
        }
        BCommand back;
        const bool parsed = reassembly.DeserializeBCmd(back);
        EXPECT_EQ(testCase.completed != nullptr, parsed);
        if (testCase.completed != nullptr && parsed)
        {
            EXPECT_TRUE(back.Serialize().ContentEquals(testCase.completed->Serialize()));
        }
    }
    EXPECT_TRUE(log.Contains("Received duplicate Command. Discard 50 Bytes."));
    EXPECT_TRUE(
        log.Contains("Received beginning of new stream, but previous was not finished. "
                     "Discard old data (30 Bytes)."));
    EXPECT_TRUE(log.Contains("Data remaining (9 Bytes)"));
}

TEST(RouterCmdTest, AOneChunkCommandOverAWaitingOneLeavesNothing)
{
    const auto whole = Pieces(BCommand(13, 7, nullptr), {})[0];
    RouterCmd reassembly;
    EXPECT_TRUE(reassembly.AddCCommand(Chunk(5, 1, 3, whole)));
    EXPECT_EQ("Command already finished", Thrown(reassembly, Chunk(6, 2, 3, whole)));
    BCommand back;
    EXPECT_FALSE(reassembly.DeserializeBCmd(back));
}

TEST(RouterCmdTest, CommandRecordsComeBackDescrambled)
{
    // Two records, the second of a scrambled type, written as the routers do.
    std::vector<std::uint8_t> bytes;
    const auto append = [&bytes](std::uint16_t type, std::vector<std::uint8_t> payload)
    {
        std::uint8_t head[6];
        WriteLE16(head, type);
        WriteLE32(head + 2, static_cast<std::uint32_t>(payload.size()));
        if (IsBitScrambledCommand(static_cast<std::int16_t>(type)))
        {
            BitScramble(payload.data(), payload.size());
        }
        bytes.insert(bytes.end(), head, head + 6);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    };
    const std::vector<std::uint8_t> plain = Bytes(40, 4);
    append(CMD_BUDDY, plain);
    append(120, plain);
    RouterCmd reassembly;
    ASSERT_TRUE(reassembly.AddCCommand(Chunk(5, 1, 3, bytes)));
    std::vector<CCommand> commands;
    ASSERT_TRUE(reassembly.DeserializeCCmds(commands));
    ASSERT_EQ(2u, commands.size());
    EXPECT_EQ(CMD_BUDDY, commands[0].GetCommandType());
    EXPECT_EQ(120, commands[1].GetCommandType());
    for (const CCommand& command : commands)
    {
        EXPECT_EQ(plain, std::vector<std::uint8_t>(command.GetData(),
                                                   command.GetData() + command.GetLength()));
    }
    // A last record cut short: false, and nothing waits any more.
    bytes.resize(bytes.size() - 1);
    ASSERT_TRUE(reassembly.AddCCommand(Chunk(5, 2, 3, bytes)));
    commands.clear();
    EXPECT_FALSE(reassembly.DeserializeCCmds(commands));
    EXPECT_FALSE(reassembly.DeserializeCCmds(commands));
    // One record, bytes behind it ignored.
    ASSERT_TRUE(reassembly.AddCCommand(Chunk(5, 3, 3, bytes)));
    CCommand one;
    EXPECT_TRUE(reassembly.DeserializeCCmd(one));
    EXPECT_EQ(CMD_BUDDY, one.GetCommandType());
}

TEST(RouterCmdTest, ReassemblyIsBoundedInSizeSendersAndTime)
{
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    RouterCmd reassembly;
    const std::vector<std::uint8_t> full(RouterCmd::kMaxChunkData, 0x11);

    // A command past 16 MiB is discarded; the sender's later chunks then
    // miss their first chunk.
    constexpr std::uint32_t kChunksIn16MiB = RouterCmd::kMaxCommandBytes / RouterCmd::kMaxChunkData;
    EXPECT_FALSE(reassembly.AddCCommand(Chunk(9, 100, 1, full)));
    for (std::uint32_t i = 1; i <= kChunksIn16MiB; ++i)
    {
        EXPECT_FALSE(reassembly.AddCCommand(Chunk(9, 100 + i, 0, full)));
    }
    EXPECT_TRUE(log.Contains("exceeds 16777216 Bytes, discarded"));
    EXPECT_EQ("First chunk is missing from big command",
              Thrown(reassembly, Chunk(9, 101 + kChunksIn16MiB, 2, full)));
    EXPECT_EQ(0u, reassembly.GetPartialCount());

    // Beyond 1,024 senders the one idle longest gives way.
    const std::vector<std::uint8_t> small = Bytes(10, 0);
    for (std::uint32_t sender = 1; sender <= RouterCmd::kMaxPartialCommands + 1; ++sender)
    {
        reassembly.AddCCommand(Chunk(sender, 1, 1, small));
        if (sender == 1)
        {
            kltest::AdvanceTransportClock(std::chrono::milliseconds(5));
        }
    }
    EXPECT_EQ(RouterCmd::kMaxPartialCommands, reassembly.GetPartialCount());
    EXPECT_TRUE(log.Contains("Too many unfinished commands, discard the one of sender 1 "));
    EXPECT_EQ("First chunk is missing from big command", Thrown(reassembly, Chunk(1, 2, 2, small)));

    // A command idle for a minute is dropped with the next chunk.
    kltest::AdvanceTransportClock(std::chrono::seconds(61));
    EXPECT_FALSE(reassembly.AddCCommand(Chunk(5000, 1, 1, small)));
    EXPECT_EQ(1u, reassembly.GetPartialCount());
    EXPECT_TRUE(log.Contains("no chunk for 60 seconds"));
}

}  // namespace routercmdtest
}  // namespace klhelper
