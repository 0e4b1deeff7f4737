// The joining of split buddy records and the reading of the channel's
// fixed payloads, without a connection.
#include <gtest/gtest.h>

#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/keepalive/channel/BuddyRecordAssembler.h"
#include "network/keepalive/channel/KeepAliveChannelRecords.h"
#include "tests/support/LogFileCapture.h"

namespace klnetwork
{
namespace assemblertest
{

klhelper::CCommand Piece(const std::uint8_t* bytes, std::size_t count)
{
    std::vector<std::uint8_t> payload(kBuddyHeaderBlockSize, 0);
    payload.insert(payload.end(), bytes, bytes + count);
    return klhelper::CCommand(klhelper::CMD_BUDDY, payload.data(),
                              static_cast<std::uint32_t>(payload.size()));
}

TEST(BuddyRecordAssemblerTest, JoinedBytesPastTheFrameLimitAreDroppedAndTheNextRecordStartsAfresh)
{
    klhelper::BCommand big(42, 3, nullptr);
    const std::vector<std::uint8_t> filler(100000, 0x61);
    big.AddParam(2, filler.data(), static_cast<std::int32_t>(filler.size()));
    const klhelper::ByteArrayTuple wire = big.Serialize();
    const std::uint32_t piece = LargestBuddyPiece(BuddyForm::Plain);

    BuddyRecordAssembler assembler(7);
    // Room for two pieces only: the record needs four.
    assembler.SetPendingLimit(2 * piece);
    kltest::LogFileCapture log(klhelper::LogLevelCritical);
    EXPECT_FALSE(assembler.Add(Piece(wire.Data(), piece), {}));
    EXPECT_FALSE(assembler.Add(Piece(wire.Data() + piece, piece), {}));
    EXPECT_EQ(2u * piece, assembler.PendingBytes());
    EXPECT_FALSE(assembler.Add(Piece(wire.Data() + 2 * piece, piece), {}));
    EXPECT_FALSE(assembler.IsWaiting());
    EXPECT_EQ(1u, log.CountContaining("ReceivedCmdBuddy(): split command of more than"));

    // The rest of the dropped record is not taken for a new one; a whole
    // record after it parses.
    EXPECT_FALSE(assembler.Add(Piece(wire.Data() + 3 * piece, wire.Length() - 3 * piece), {}));
    klhelper::BCommand small(43, 3, nullptr);
    small.AddParamUInt(1, 5);
    const klhelper::ByteArrayTuple smallWire = small.Serialize();
    const auto record = assembler.Add(Piece(smallWire.Data(), smallWire.Length()), {});
    ASSERT_TRUE(record);
    EXPECT_EQ(43, record->GetCommandType());

    // With the limit at its default the same record joins.
    BuddyRecordAssembler unbounded(8);
    for (std::uint32_t offset = 0; offset + piece < wire.Length(); offset += piece)
    {
        EXPECT_FALSE(unbounded.Add(Piece(wire.Data() + offset, piece), {}));
    }
    const std::uint32_t last = wire.Length() / piece * piece;
    const auto joined = unbounded.Add(Piece(wire.Data() + last, wire.Length() - last), {});
    ASSERT_TRUE(joined);
    EXPECT_EQ(filler.size(), joined->GetParam(2).Length());
}

TEST(BuddyRecordAssemblerTest, TheConnectRequestsRouterFieldKeepsItsTerminatingZero)
{
    std::vector<std::uint8_t> payload(48, 0);
    klhelper::WriteLE32(payload.data(), 1);
    klhelper::WriteLE32(payload.data() + 4, 2);
    std::memset(payload.data() + 8, 'a', 36);  // no zero in the field
    klhelper::WriteLE32(payload.data() + 44, 3);
    const auto request = ReadConnectRequest(payload.data(), payload.size());
    ASSERT_TRUE(request);
    EXPECT_EQ(std::string(35, 'a'), request->router);
    EXPECT_EQ(3u, request->sessionNumber);
    EXPECT_FALSE(ReadConnectRequest(payload.data(), 47));

    const klhelper::ByteArrayTuple made = MakeConnectRequest(1, 2, std::string(40, 'b'), 3);
    ASSERT_EQ(48u, made.Length());
    EXPECT_EQ(std::string(34, 'b'), std::string(reinterpret_cast<const char*>(made.Data() + 8)));
    EXPECT_EQ(3u, klhelper::ReadLE32(made.Data() + 44));
}

}  // namespace assemblertest
}  // namespace klnetwork
