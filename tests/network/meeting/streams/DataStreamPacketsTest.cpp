// Data-stream packets: the header and payload on the wire (against python's
// zlib and AES-OFB), the receiving side's ordering, duplicates, reset
// points, early and bounded packet storage, and acknowledgements that wait
// for the packet with a command's last byte.
#include <gtest/gtest.h>

#include <boost/system/error_code.hpp>
#include <sstream>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "network/meeting/streams/CPacketCache.h"
#include "network/meeting/streams/DataStreamPacket.h"
#include "tests/network/meeting/StreamWorld.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"

namespace klnetwork
{
namespace streampacketstest
{

using kltest::ProductCommand;
using kltest::StreamEnd;

const klhelper::ParticipantIdentifier kSelf(1, 11);
const klhelper::ParticipantIdentifier kPartner(2, 22);

// RemoveInternalParams changes the command it is called on, so the work is done on a copy and the
// caller's command keeps its parameters for later comparison.
std::vector<std::uint8_t> WireForm(const klhelper::BCommand& command)
{
    klhelper::BCommand copy(command);
    copy.RemoveInternalParams();
    const klhelper::ByteArrayTuple bytes = copy.Serialize();
    return std::vector<std::uint8_t>(bytes.Data(), bytes.Data() + bytes.Length());
}

// A packet as a partner would send it: header, then the plain bytes
// encrypted with the test key.
klhelper::CCommand PartnerPacket(std::uint32_t streamID, std::uint32_t packetID,
                                 std::uint16_t flags, const std::vector<std::uint8_t>& plain,
                                 std::uint16_t headerLength = 12)
{
    // Each packet gets a new cipher, because the keystream depends only on the key, the packet ID
    // and the stream ID. No cipher state passes from one packet to the next, so the tests can
    // build packets in any order, repeat them or leave gaps.
    DataStreamCipher cipher;
    const auto key = kltest::StreamKey();
    cipher.SetKeyMaterial(key.data(), static_cast<std::uint32_t>(key.size()));
    // The filler matters when headerLength exceeds 12. With 16, bytes 12 to 15 stay 0xEE, so a
    // receiver that took the payload from a fixed offset of 12 would decrypt filler and misalign
    // the command. The length must not be below 12, since the header fields are written into this
    // buffer.
    std::vector<std::uint8_t> bytes(headerLength, 0xEE);
    DataStreamHeader header;
    header.headerLength = headerLength;
    header.flags = flags;
    header.packetID = packetID;
    header.streamID = streamID;
    header.Write(bytes.data());
    std::vector<std::uint8_t> payload = plain;
    // Transform works in place and keeps the length. Its two IDs must be the ones in the header
    // above, because the receiver derives the keystream from the header it reads; with differing
    // IDs the payload would decrypt to noise.
    cipher.Transform(payload.data(), static_cast<std::uint32_t>(payload.size()), packetID,
                     streamID);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return klhelper::CCommand(klhelper::CMD_DATA_STREAM, bytes.data(),
                              static_cast<std::uint32_t>(bytes.size()));
}

// The packet holds one whole uncompressed command, so it suits only a stream registered with
// compression setting 1. Flag 1 marks a reset point, which the first packet of a stream needs
// before anything is delivered.
klhelper::CCommand CommandPacket(std::uint32_t streamID, std::uint32_t packetID,
                                 std::uint16_t flags, std::uint8_t type)
{
    return PartnerPacket(streamID, packetID, flags, WireForm(ProductCommand(type, 40)));
}

// Returns the types in order of delivery. The tests give each packet a command type of its own,
// usually equal to its packet ID, so this list shows at once which packets got through and in
// which order.
std::vector<int> DeliveredTypes(const StreamEnd& end)
{
    std::vector<int> types;
    for (const auto& command : end.manager->delivered)
    {
        types.push_back(command.GetCommandType());
    }
    return types;
}

// The receiving end with a subscribed plain stream of the partner.
struct Receiver
{
    // Members are built in this order and destroyed in reverse, so the environment is in place
    // before the stream end exists and outlives it. Keep it first.
    kltest::SessionEnvironmentDouble environment;
    StreamEnd end{kSelf};
    explicit Receiver(std::uint32_t streamID = 500, std::uint32_t compression = 1)
    {
        end.Register(kPartner, streamID, 2, compression);
        end.Subscribe(streamID);
        // Drains what the set-up left on the strand, so that a test counting the waiting work,
        // such as the one comparing strand.size(), sees only its own packets.
        end.manager->RunStrand();
    }
    // Hands the packet straight to the manager without going through the strand, so its effect can
    // be checked as soon as the call returns.
    void Take(const klhelper::CCommand& packet)
    {
        end.manager->IncomingStreamCommand(packet, false);
    }
};

TEST(DataStreamPacketsTest, HeaderAndPayloadEqualPythonZlibAndAesOfb)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    // Pairs a stream's compression setting with the zlib parameters expected for it. Setting 2
    // must match level 9 and setting 5 level 3 with run-length strategy. Setting 8 means level 0,
    // which still yields zlib framing around stored blocks, whereas setting 1 bypasses zlib and
    // sends the serialized bytes as they are.
    struct Case
    {
        std::uint32_t setting;
        int level;  // -1: no compression
        int strategy;
    };
    // zlib: Z_DEFAULT_STRATEGY 0, Z_RLE 3.
    const Case cases[] = {{1, -1, 0}, {2, 9, 0}, {3, 6, 0}, {5, 3, 3}, {8, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting);
        kltest::SessionEnvironmentDouble environment;
        StreamEnd end(kSelf);
        // Four different bytes make a byte-order mistake visible: in the little-endian header this
        // ID must read 04 03 02 01.
        const std::uint32_t streamID = 0x01020304;
        end.Register(kSelf, streamID, 1, c.setting, 77);
        // A command larger than one copy piece, then a small one, each in a
        // packet of its own.
        const klhelper::BCommand commands[] = {ProductCommand(9, 25000), ProductCommand(10, 30)};
        std::vector<std::string> hex;
        for (const auto& command : commands)
        {
            end.SendOnStream(streamID, command);
            // Running the strand after each send gives each command a packet of its own. Queued
            // together, the two could share a packet, and the expected count and headers below
            // would no longer fit.
            end.manager->RunStrand();
            hex.push_back(kltest::ToHex(WireForm(command).data(), WireForm(command).size()));
        }
        const auto packets = end.manager->DataPackets();
        // This has to stop the test on failure, because the loop below uses the packet index to
        // read the two-element headers array.
        ASSERT_EQ(packets.size(), 2U);

        const auto key = kltest::StreamKey();
        // The order is fixed by the script's sys.argv: key, stream ID, level, strategy, then one
        // hex string for each command. The script numbers the commands from 1, which matches the
        // packet IDs.
        std::vector<std::string> args = {kltest::ToHex(key.data(), key.size()),
                                         std::to_string(streamID), std::to_string(c.level),
                                         std::to_string(c.strategy)};
        args.insert(args.end(), hex.begin(), hex.end());
        // One compressor serves both commands, so the second output depends on the history left by
        // the first. Input goes in by pieces of 10000 bytes, each ended with a sync flush; the
        // 25000-byte command therefore takes three pieces, and another piece size would change the
        // bytes. Encryption restarts for each packet: for packet 1 the IV is 01 00 00 00, 04 03 02
        // 01, then key bytes 40 to 47. The script needs Python's cryptography package besides
        // zlib.
        const std::optional<std::string> expected = kltest::RunPython(
            "import sys, zlib\n"
            "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
            "key = bytes.fromhex(sys.argv[1]); sid = int(sys.argv[2])\n"
            "level = int(sys.argv[3]); strategy = int(sys.argv[4])\n"
            "z = zlib.compressobj(level, zlib.DEFLATED, 15, 8, strategy) if level >= 0 else None\n"
            "for pid, h in enumerate(sys.argv[5:], 1):\n"
            "    data = bytes.fromhex(h)\n"
            "    if z:\n"
            "        data = b''.join(z.compress(data[i:i + 10000]) + z.flush(zlib.Z_SYNC_FLUSH)\n"
            "                        for i in range(0, len(data), 10000))\n"
            "    iv = pid.to_bytes(4, 'little') + sid.to_bytes(4, 'little') + key[40:48]\n"
            "    e = Cipher(algorithms.AES(key[:32]), modes.OFB(iv)).encryptor()\n"
            "    print((e.update(data) + e.finalize()).hex())\n",
            args);
        ASSERT_TRUE(expected.has_value());
        std::istringstream lines(*expected);
        // Read as little-endian fields, the first header is length 12 (0c00), flags 1 (0100),
        // packet ID 1 (01000000) and the stream ID. The second has flags 0 and packet ID 2: only
        // the first packet of the stream is a reset point, since the second continues its
        // compression.
        const char* headers[] = {"0c0001000100000004030201", "0c0000000200000004030201"};
        for (std::size_t i = 0; i < packets.size(); ++i)
        {
            const klhelper::CCommand& packet = packets[i].packet;
            // Guards the subtraction below, which is unsigned and would wrap to a huge length for
            // a packet shorter than its header.
            ASSERT_GE(packet.GetLength(), 12U);
            EXPECT_EQ(kltest::ToHex(packet.GetData(), 12), headers[i]);
            std::string payload;
            ASSERT_TRUE(lines >> payload);
            EXPECT_EQ(kltest::ToHex(packet.GetData() + 12, packet.GetLength() - 12), payload);
        }
    }
}

TEST(DataStreamPacketsTest, CompressedPacketsRoundTripBetweenTwoParticipants)
{
    kltest::SessionEnvironmentDouble environment;
    StreamEnd sender(kSelf);
    StreamEnd receiver(kPartner);
    const std::uint32_t streamID = 41;
    sender.Register(kSelf, streamID, 2, 4, 1234);
    // The receiver registers the stream under the sender's identity and with the same compression
    // setting, 4. The identity is what delivered commands are expected to carry, and the setting
    // decides how the payload is unpacked.
    receiver.Register(kSelf, streamID, 2, 4);
    receiver.Subscribe(streamID);
    // Small packets cut the commands anywhere; a packet takes the carrier's
    // maximum less 12 bytes.
    sender.manager->maxPacketSize = 121;
    const klhelper::BCommand commands[] = {ProductCommand(21, 3000), ProductCommand(22, 1),
                                           ProductCommand(23, 700, 0)};
    for (const auto& command : commands)
    {
        sender.SendOnStream(streamID, command);
    }
    // The strand runs only after all three commands are queued, so the end of one and the start of
    // the next may fall into the same packet.
    sender.manager->RunStrand();
    const auto packets = sender.manager->DataPackets();
    // More packets than commands proves that at least one command was split, so the receiver
    // really has to join pieces.
    ASSERT_GT(packets.size(), 3U);
    for (const auto& sent : packets)
    {
        // The bound is 121 - 12 = 109 bytes including the stream header, which leaves at most 109
        // - 12 = 97 bytes of payload in a packet.
        ASSERT_LE(sent.packet.GetLength(), 109U);
        receiver.manager->IncomingStreamCommand(sent.packet, false);
    }
    ASSERT_EQ(receiver.manager->delivered.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i)
    {
        const klhelper::BCommand& got = receiver.manager->delivered[i];
        EXPECT_EQ(got.GetCommandType(), commands[i].GetCommandType());
        EXPECT_TRUE(got.GetParam(1).ContentEquals(commands[i].GetParam(1)));
        EXPECT_EQ(got.GetParticipantIdentifier(), kSelf);
        EXPECT_EQ(got.GetParamUInt(klhelper::BCommand::kParamStreamType).second, streamID);
    }
}

// A stream whose every command starts its compression afresh (the voice
// data stream): each command arrives whole, also when the one before was
// cut off.
TEST(DataStreamPacketsTest, AStreamThatRestartsItsCompressionDeliversEveryCommand)
{
    kltest::SessionEnvironmentDouble environment;
    StreamEnd sender(kSelf);
    StreamEnd receiver(kPartner);
    const std::uint32_t streamID = 42;
    // The last argument, 1, makes the stream restart with each command. Both ends are registered
    // with it; the receiver passes 0 for the argument before it merely to reach that position.
    sender.Register(kSelf, streamID, 26, 1, 1235, 1);
    receiver.Register(kSelf, streamID, 26, 1, 0, 1);
    receiver.Subscribe(streamID);
    std::vector<klhelper::BCommand> commands;
    for (std::uint8_t i = 0; i < 6; ++i)
    {
        commands.push_back(ProductCommand(85, 40 + i, i));
        sender.SendOnStream(streamID, commands.back());
        // Some leave one by one, others wait together.
        if (i % 3 != 1)
        {
            // Commands 0 and 3 leave alone, while 1 waits for 2 and 4 waits for 5. The last
            // command has i = 5, which runs the strand, so nothing is left queued when the packets
            // are read.
            sender.manager->RunStrand();
        }
    }
    const auto packets = sender.manager->DataPackets();
    for (const auto& sent : packets)
    {
        receiver.manager->IncomingStreamCommand(sent.packet, false);
    }
    ASSERT_EQ(receiver.manager->delivered.size(), commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i)
    {
        EXPECT_TRUE(
            receiver.manager->delivered[i].GetParam(1).ContentEquals(commands[i].GetParam(1)));
    }
}

TEST(DataStreamPacketsTest, PacketsAreDeliveredInOrderAndDuplicatesDropped)
{
    Receiver receiver;
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    receiver.Take(CommandPacket(500, 1, 1, 1));
    // Packet 2 is still missing, so packet 3 is stored and only type 1 has been delivered so far.
    receiver.Take(CommandPacket(500, 3, 0, 3));
    EXPECT_EQ(DeliveredTypes(receiver.end), (std::vector<int>{1}));
    // Filling the gap delivers packet 2 and then the stored packet 3 in the same call. The repeat
    // that follows lies behind the next expected ID, 4, and is dropped with one log line.
    receiver.Take(CommandPacket(500, 2, 0, 2));
    receiver.Take(CommandPacket(500, 2, 0, 2));
    EXPECT_EQ(DeliveredTypes(receiver.end), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(log.CountContaining("IncomingStreamCommand(): dropped packetID=2 from stream 500"),
              1U);
    EXPECT_EQ(receiver.end.manager->delivered[0].GetParticipantIdentifier(), kPartner);
    // Stored bytes must be given back once a packet is delivered, otherwise the cache bounds would
    // fill up with packets that are long gone.
    EXPECT_EQ(receiver.end.manager->GetCachedBytes(), 0U);
}

// A packet the carrier hands over is taken in at once on the manager's
// strand, unless packets posted before still wait there: it never overtakes
// them.
TEST(DataStreamPacketsTest, AReceivedPacketIsTakenInAtOnceOnTheStrandBehindWhatWaits)
{
    struct Case
    {
        bool onStrand;
        bool waitingBefore;
        std::size_t queued;  // the manager's work waiting on its strand
        std::vector<int> atOnce;
        std::vector<int> afterTheStrand;
    };
    // Only a call on the strand with nothing waiting delivers at once and queues nothing. In the
    // third case the caller is on the strand too, but packet 1 still waits, so packet 2 queues
    // behind it and the count is 2.
    const Case cases[] = {
        {false, false, 1, {}, {2}},
        {true, false, 0, {2}, {2}},
        {true, true, 2, {}, {1, 2}},
        {false, true, 2, {}, {1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "on strand " << c.onStrand << ", waiting before " << c.waitingBefore);
        Receiver receiver;
        receiver.end.manager->onStrand = c.onStrand;
        if (c.waitingBefore)
        {
            receiver.end.manager->PostIncomingPacket(CommandPacket(500, 1, 1, 1), false);
        }
        // The new packet always carries command type 2, which tells it apart from the waiting one.
        // It is packet 2 without flags when packet 1 waits, and otherwise packet 1 with the reset
        // flag, since a stream's first delivery must start at a reset point.
        receiver.end.manager->ReceivedDataStream(
            CommandPacket(500, c.waitingBefore ? 2 : 1, c.waitingBefore ? 0 : 1, 2));
        // Both checks must come before RunStrand, which empties the queue and delivers what
        // waited.
        EXPECT_EQ(receiver.end.manager->strand.size(), c.queued);
        EXPECT_EQ(DeliveredTypes(receiver.end), c.atOnce);
        receiver.end.manager->RunStrand();
        EXPECT_EQ(DeliveredTypes(receiver.end), c.afterTheStrand);
    }
}

TEST(DataStreamPacketsTest, AResetPointIsTakenWhateverItsIdAndDropsWhatCameBefore)
{
    Receiver receiver;
    for (std::uint32_t id = 1; id <= 4; ++id)
    {
        receiver.Take(CommandPacket(500, id, id == 1 ? 1 : 0, static_cast<std::uint8_t>(id)));
    }
    // Packets 6 and 8 are stored because 5 and 7 are missing. The reset point with ID 10 then
    // makes them useless: it is delivered at once and the cache falls back to zero bytes.
    receiver.Take(CommandPacket(500, 6, 0, 6));
    receiver.Take(CommandPacket(500, 8, 0, 8));
    EXPECT_GT(receiver.end.manager->GetCachedBytes(), 0U);
    receiver.Take(CommandPacket(500, 10, DataStreamHeader::kFlagResetPoint, 10));
    EXPECT_EQ(receiver.end.manager->GetCachedBytes(), 0U);
    // Flag 4 (a marked command starts) is a reset point too.
    receiver.Take(CommandPacket(500, 20, DataStreamHeader::kFlagStartsMarked, 20));
    // After the reset at 20 the next expected ID is 21, so packet 5 counts as old although it was
    // never received. It is dropped, and 21 continues the stream.
    receiver.Take(CommandPacket(500, 5, 0, 5));
    receiver.Take(CommandPacket(500, 21, 0, 21));
    EXPECT_EQ(DeliveredTypes(receiver.end), (std::vector<int>{1, 2, 3, 4, 10, 20, 21}));
}

TEST(DataStreamPacketsTest, AHeaderLongerThanTwelveBytesMovesThePayload)
{
    Receiver receiver;
    receiver.Take(PartnerPacket(500, 1, 1, WireForm(ProductCommand(7, 10)), 16));
    EXPECT_EQ(DeliveredTypes(receiver.end), (std::vector<int>{7}));
}

TEST(DataStreamPacketsTest, MalformedPacketsAreLoggedAndDropped)
{
    Receiver receiver;
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        const char* line;
    };
    // The cases are a packet too short to hold a header, a header length below the minimum of 12,
    // a header with no payload behind it, and a header length far beyond the packet's 13 bytes.
    // The longer ones name stream 500 (F4 01 00 00), which is registered, so the length checks
    // alone must reject them.
    const Case cases[] = {
        {{0x0C}, "IncomingStreamCommand(): cmd.ulLength=1"},
        {{0x0B, 0, 1, 0, 1, 0, 0, 0, 0xF4, 1, 0, 0, 9, 9}, "headerlen=11 smaller than"},
        {{0x0C, 0, 1, 0, 1, 0, 0, 0, 0xF4, 1, 0, 0}, "cmd.ulLength=12, but headerlen=12"},
        {{0xFF, 0xFF, 1, 0, 1, 0, 0, 0, 0xF4, 1, 0, 0, 9}, "cmd.ulLength=13, but headerlen=65535"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        receiver.Take(klhelper::CCommand(klhelper::CMD_DATA_STREAM, c.bytes.data(),
                                         static_cast<std::uint32_t>(c.bytes.size())));
        EXPECT_EQ(log.CountContaining(c.line), 1U);
    }
    // Bytes that decrypt to no command record are dropped by the parser.
    receiver.Take(PartnerPacket(500, 1, 1, std::vector<std::uint8_t>(64, 0xFF)));
    EXPECT_TRUE(receiver.end.manager->delivered.empty());
}

TEST(DataStreamPacketsTest, EarlyPacketsWaitForRegistrationAndSubscription)
{
    kltest::SessionEnvironmentDouble environment;
    StreamEnd end(kSelf);
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    for (std::uint32_t id = 1; id <= 3; ++id)
    {
        end.manager->IncomingStreamCommand(
            CommandPacket(600, id, id == 1 ? 1 : 0, static_cast<std::uint8_t>(id)), false);
    }
    EXPECT_EQ(log.CountContaining("anticipating streamID=600!"), 3U);
    // Three packets were logged, but they belong to one stream: the count is of stream IDs, not of
    // packets.
    EXPECT_EQ(end.manager->GetAnticipatedStreamCount(), 1U);
    end.Register(kPartner, 600, 2, 1);
    // Registration takes over the early packets, so the stream leaves the anticipated set. They
    // stay stored, because nobody has subscribed yet.
    EXPECT_EQ(end.manager->GetAnticipatedStreamCount(), 0U);
    end.manager->IncomingStreamCommand(CommandPacket(600, 4, 0, 4), false);
    EXPECT_EQ(log.CountContaining("storing packet for unsubscribed stream 600 (packetID = 4"), 1U);
    EXPECT_TRUE(end.manager->delivered.empty());
    end.Subscribe(600);
    // Delivery of the stored packets happens on the strand, not inside Subscribe. All four come
    // out in order, those from before the registration as well as packet 4 from after it.
    end.manager->RunStrand();
    EXPECT_EQ(DeliveredTypes(end), (std::vector<int>{1, 2, 3, 4}));

    // Without a reset point at the front, delivery waits for the next one.
    end.Register(kPartner, 601, 2, 1);
    end.manager->IncomingStreamCommand(CommandPacket(601, 7, 0, 7), false);
    end.manager->IncomingStreamCommand(CommandPacket(601, 8, 0, 8), false);
    end.Subscribe(601);
    end.manager->RunStrand();
    // The count is still the four commands of stream 600. Packets 7 and 8 are consecutive but do
    // not start at a reset point, so neither can be delivered.
    EXPECT_EQ(DeliveredTypes(end).size(), 4U);
    // Packet 9 is a reset point and is delivered immediately. Packets 7 and 8 before it are given
    // up, not delivered late.
    end.manager->IncomingStreamCommand(CommandPacket(601, 9, 1, 9), false);
    EXPECT_EQ(DeliveredTypes(end), (std::vector<int>{1, 2, 3, 4, 9}));
}

TEST(DataStreamPacketsTest, StoredPacketsAreBounded)
{
    kltest::SessionEnvironmentDouble environment;
    StreamEnd end(kSelf);
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    const std::vector<std::uint8_t> big(64 * 1024, 0x11);
    // One stream: never more than its bound, and what stays starts at a
    // reset point (every eighth packet is one).
    for (std::uint32_t id = 1; id <= 48; ++id)
    {
        // Offers 48 payloads of 64 KiB, 3 MiB in all, to a stream that is never registered. The
        // reset points are packets 1, 9, 17, 25, 33 and 41, the places where the remaining storage
        // may begin.
        end.manager->IncomingStreamCommand(PartnerPacket(700, id, id % 8 == 1 ? 1 : 0, big), false);
    }
    EXPECT_LE(end.manager->GetCachedBytes(), CPacketCache::kMaxStreamBytes);
    // Making room must not empty the cache: dropping up to a later reset point has to leave more
    // than half the bound in use.
    EXPECT_GT(end.manager->GetCachedBytes(), CPacketCache::kMaxStreamBytes / 2);
    EXPECT_GE(log.CountContaining("CPacketCache::Add(): cache full, dropped"), 1U);
    EXPECT_EQ(log.CountContaining("CPacketCache::Add(): size of Cache is"), 1U);

    // All streams together: never more than the total.
    for (std::uint32_t stream = 800; stream < 810; ++stream)
    {
        end.Register(kPartner, stream, 2, 1);
        // Ten registered but unsubscribed streams are offered 33 packets each, 330 payloads of 64
        // KiB or a little over 20 MiB. Each packet is a reset point, so storage can be cut at any
        // of them.
        for (std::uint32_t id = 1; id <= 33; ++id)
        {
            end.manager->IncomingStreamCommand(PartnerPacket(stream, id, 1, big), false);
        }
    }
    EXPECT_LE(end.manager->GetCachedBytes(), CPacketCache::kMaxTotalBytes);

    // Unregistered stream IDs: a bounded number, each for a bounded time.
    for (std::uint32_t stream = 900; stream < 917; ++stream)
    {
        // Seventeen further unregistered IDs, 900 to 916, compete for the anticipated places. A
        // full set turns the newcomer away and keeps the streams it has, as the log line for 916
        // shows.
        end.manager->IncomingStreamCommand(CommandPacket(stream, 1, 1, 1), false);
    }
    EXPECT_EQ(end.manager->GetAnticipatedStreamCount(), CStreamManager::kMaxAnticipatedStreams);
    EXPECT_EQ(log.CountContaining("packet of stream 916 dropped"), 1U);
    // Moves the test clock by the full expiry time, so the older anticipated streams are gone once
    // the next early packet has come in. The one that remains is 999.
    environment.now += CStreamManager::kAnticipatedExpiryMs;
    end.manager->IncomingStreamCommand(CommandPacket(999, 1, 1, 1), false);
    EXPECT_EQ(end.manager->GetAnticipatedStreamCount(), 1U);
}

TEST(DataStreamPacketsTest, AnAcknowledgementLeavesWithThePacketOfTheLastByte)
{
    kltest::SessionEnvironmentDouble environment;
    StreamEnd end(kSelf);
    end.session->osSession = 7102;
    end.Register(kSelf, 900, 1, 1, 55);
    // The carrier takes 12 bytes and the stream header another 12, which leaves 1000 bytes of
    // payload. The command is a little over 2500 bytes, so it needs three packets: two full ones
    // and a rest.
    end.manager->maxPacketSize = 1000 + 24;
    klhelper::BCommand command = ProductCommand(31, 2500);
    const std::uint8_t yes = 1;
    command.AddParam(klhelper::ipclink::ParamRouteAnswer, &yes, 1);
    command.AddParamUInt(klhelper::ipclink::ParamSenderType, 2);
    // The values 4242 and 99 are looked for again in the acknowledgement at the end, where the
    // command ID comes back as the request ID.
    command.AddParamUInt(klhelper::BCommand::kParamCommandId, 4242);
    command.AddParamUInt(klhelper::ipclink::ParamSessionId, 99);
    end.SendOnStream(900, command);
    end.manager->RunStrand();
    const auto packets = end.manager->DataPackets();
    ASSERT_EQ(packets.size(), 3U);
    EXPECT_FALSE(packets[0].completion);
    EXPECT_FALSE(packets[1].completion);
    ASSERT_TRUE(packets[2].completion);
    // Sending the packets is not enough for an acknowledgement; it waits until the last packet's
    // completion is called.
    EXPECT_TRUE(environment.SentOfType(4, 31).empty());

    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    // A failed send is logged and acknowledges nothing. The same completion is then called again
    // with success, so the failed call must leave it usable.
    packets[2].completion(boost::system::error_code(boost::system::errc::connection_reset,
                                                    boost::system::generic_category()));
    EXPECT_TRUE(environment.SentOfType(4, 31).empty());
    EXPECT_EQ(log.CountContaining("HandleSendAcknowledges: error"), 1U);
    packets[2].completion(boost::system::error_code());
    const auto acks = environment.SentOfType(4, 31);
    ASSERT_EQ(acks.size(), 1U);
    EXPECT_EQ(acks[0].command.GetParamUInt(klhelper::BCommand::kParamRequestId).second, 4242U);
    EXPECT_EQ(acks[0].command.GetParamUInt(klhelper::BCommand::kParamStreamType).second, 900U);
    EXPECT_EQ(acks[0].command.GetParamUInt(klhelper::ipclink::ParamSessionId).second, 99U);
    EXPECT_EQ(acks[0].mask, 2U);
    EXPECT_EQ(acks[0].osSession, 7102);
}

TEST(DataStreamPacketsTest, WithoutKeyMaterialThePlainBytesGo)
{
    kltest::SessionEnvironmentDouble environment;
    // The second argument leaves this end without key material, so the payload is not encrypted.
    StreamEnd end(kSelf, false);
    end.Register(kSelf, 77, 1, 1, 5);
    const klhelper::BCommand command = ProductCommand(3, 20);
    end.SendOnStream(77, command);
    end.manager->RunStrand();
    const auto packets = end.manager->DataPackets();
    ASSERT_EQ(packets.size(), 1U);
    const auto wire = WireForm(command);
    // With compression setting 1 and no encryption, the packet is exactly the 12-byte header
    // followed by the serialized command.
    ASSERT_EQ(packets[0].packet.GetLength(), 12 + wire.size());
    EXPECT_EQ(
        std::vector<std::uint8_t>(packets[0].packet.GetData() + 12,
                                  packets[0].packet.GetData() + packets[0].packet.GetLength()),
        wire);
}

}  // namespace streampacketstest
}  // namespace klnetwork
