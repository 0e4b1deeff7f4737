// The legacy data channel's sending side: the stream a command travels in
// and its compression, the packet size, strict priority by flags, the header
// forms by the partner's version, the wait for the session cipher, directed
// data, the resend queue against acknowledgements and resend requests, the
// bandwidth window and the acknowledgement timer. The packet stream decodes
// with openssl's AES-256-OFB and zlib's own inflate.
#include "network/sessions/datapath/LegacyDataCmdSender.h"
#include "network/sessions/datapath/StreamHeaderCommand.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include <boost/system/error_code.hpp>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/session/ScreenUpdateParameters.h"
#include "network/sessions/members/BCommandClassHandler.h"
#include "tests/network/sessions/datapath/DataPathWorld.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace klnetwork
{
namespace sendertest
{

using kltest::Bytes;
using kltest::DataPathSession;

// zlib's inflate over the whole of a sync-flushed stream.
Bytes ZlibInflate(const Bytes& compressed)
{
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    Bytes out;
    std::uint8_t chunk[4096];
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.avail_in = static_cast<uInt>(compressed.size());
    int result = Z_OK;
    do
    {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_SYNC_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (result == Z_OK && (z.avail_in != 0 || z.avail_out == 0));
    EXPECT_TRUE(result == Z_OK || result == Z_BUF_ERROR) << result;
    inflateEnd(&z);
    return out;
}

// The data bytes of a numbered packet (behind its header), decrypted with
// a copy of the receiving key stream.
Bytes DataOf(const klhelper::CCommand& command, std::uint32_t headerSize)
{
    return Bytes(command.GetData() + headerSize, command.GetData() + command.GetLength());
}

// All commands parsed out of the bytes, in order.
std::vector<klhelper::BCommand> ParseAll(const Bytes& bytes)
{
    std::vector<klhelper::BCommand> commands;
    std::size_t offset = 0;
    while (offset < bytes.size())
    {
        klhelper::BCommand command;
        const std::int32_t used =
            command.Parse(bytes.data() + offset, static_cast<std::int32_t>(bytes.size() - offset));
        if (used <= 0)
        {
            ADD_FAILURE() << "unparsable bytes at " << offset;
            break;
        }
        commands.push_back(command);
        offset += static_cast<std::size_t>(used);
    }
    return commands;
}

struct CipheredSession : DataPathSession
{
    explicit CipheredSession(std::uint32_t version = 41) : DataPathSession(version)
    {
        SetCipher(kltest::KeyBlob(1), kltest::KeyBlob(2));
        mirror.SetDecryptionKey(kltest::KeyBlob(1).data(), 48);
    }
    // The plain data bytes of the next packet of the mirror's key stream.
    Bytes Decrypt(const klhelper::CCommand& command, std::uint32_t headerSize)
    {
        Bytes data = DataOf(command, headerSize);
        mirror.Decrypt(data.data(), static_cast<std::uint32_t>(data.size()), 0);
        return data;
    }
    void Send(const klhelper::BCommand& command) { Sender().SendBCommand(command); }

    klhelper::CAESEncryption mirror;
};

TEST(LegacyDataCmdSenderTest, ACommandTravelsInTheStreamOfItsFlags)
{
    struct Case
    {
        std::uint32_t flagsParam;
        std::uint8_t flags;
        bool compressed;
        bool prioritised;
    };
    const Case cases[] = {
        {0, 136, true, false}, {128, 128, false, false}, {136, 136, true, false},
        {64, 64, false, true}, {200, 200, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flagsParam);
        kltest::SessionEnvironmentDouble environment;
        CipheredSession end;
        klhelper::BCommand command = kltest::SessionCommand(20, L"hello", c.flagsParam);
        command.AddParamUInt(250, 9);  // internal: never leaves
        end.Send(command);

        ASSERT_EQ(end.transport->sent.size(), 1U);
        const auto& sent = end.transport->sent[0];
        EXPECT_EQ(sent.priority, 1003);
        ASSERT_EQ(sent.command.GetCommandType(), klhelper::CMD_DATA4);
        EXPECT_EQ(sent.command.GetFlags(), c.flags);
        const std::uint8_t* header = sent.command.GetData();
        EXPECT_EQ(klhelper::ReadLE32(header), 1U);
        EXPECT_EQ(header[8], 1);
        EXPECT_EQ(header[9], c.flags);
        EXPECT_EQ(klhelper::ReadLE16(header + 10), 0);

        const Bytes plain = end.Decrypt(sent.command, 12);
        const auto commands = ParseAll(c.compressed ? ZlibInflate(plain) : plain);
        ASSERT_EQ(commands.size(), 1U);
        EXPECT_EQ(commands[0].GetCommandType(), 20);
        EXPECT_EQ(commands[0].GetParamString(1).second, L"hello");
        EXPECT_EQ(commands[0].GetParamUChar(254).second, 4);
        EXPECT_FALSE(commands[0].HasParam(250));
        EXPECT_FALSE(commands[0].HasParam(251));
        EXPECT_EQ(end.session->setup->prioritised.load(), c.prioritised);
        EXPECT_EQ(end.Tracer().LastPacketSent(), 1);
        EXPECT_EQ(end.Sender().GetResendQueueCount(), 1U);
    }
}

TEST(LegacyDataCmdSenderTest, ThePacketSizeFollowsTheCarrierAndThePrioritisation)
{
    struct Case
    {
        const char* name;
        bool transport;
        std::uint32_t datagram;
        bool http;
        bool prioritised;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"no transport session", false, 0, false, false, 0},
        {"stream carrier", true, 0, false, false, 32768},
        {"UDP datagram room", true, 1008, false, true, 1008},
        {"prioritised TCP", true, 0, false, true, 2048},
        {"prioritised HTTP", true, 0, true, true, 16384},
    };
    kltest::SessionEnvironmentDouble environment;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DataPathSession end;
        end.carriers->transport = c.transport;
        end.carriers->maxPacketSize = c.datagram;
        end.carriers->http = c.http;
        end.session->setup->prioritised = c.prioritised;
        EXPECT_EQ(end.Sender().GetMaxPacketSize(), c.expected);
    }

    // After a prioritised command a TCP session cuts 2,048-byte packets.
    CipheredSession end;
    end.Send(kltest::SessionCommand(20, std::wstring(3000, L'p'), 64));
    ASSERT_EQ(end.transport->sent.size(), 1U);
    EXPECT_EQ(end.transport->sent[0].command.GetLength(), 2048U);
    end.transport->CompleteAll();
    ASSERT_GE(end.transport->sent.size(), 3U);
    EXPECT_EQ(end.transport->sent[1].command.GetLength(), 2048U);
}

TEST(LegacyDataCmdSenderTest, TheHighestFlagsGoFirstAndOnePacketIsInFlight)
{
    kltest::SessionEnvironmentDouble environment;
    CipheredSession end;
    end.Send(kltest::SessionCommand(20, L"first"));
    end.Send(kltest::SessionCommand(21, L"low"));
    end.Send(kltest::SessionCommand(22, L"high", 192));
    ASSERT_EQ(end.transport->sent.size(), 1U);
    end.transport->Complete();
    ASSERT_EQ(end.transport->sent.size(), 2U);
    EXPECT_EQ(end.transport->sent[1].command.GetData()[9], 192);
    end.transport->Complete();
    ASSERT_EQ(end.transport->sent.size(), 3U);
    EXPECT_EQ(end.transport->sent[2].command.GetData()[9], 136);
    end.transport->CompleteAll();
    EXPECT_EQ(end.transport->sent.size(), 3U);

    // A failed send pauses sending until the next command is queued.
    end.Send(kltest::SessionCommand(23, L"lost"));
    end.Send(kltest::SessionCommand(24, L"waits"));
    ASSERT_EQ(end.transport->sent.size(), 4U);
    end.transport->Complete(
        boost::system::errc::make_error_code(boost::system::errc::connection_reset));
    EXPECT_EQ(end.transport->sent.size(), 4U);
    end.Send(kltest::SessionCommand(25, L"again"));
    EXPECT_EQ(end.transport->sent.size(), 5U);

    // A completion that finds nothing in flight is logged, not acted on.
    kltest::LogFileCapture log(klhelper::LogLevelError);
    end.transport->CompleteAll();
    end.Sender().HandleWrite(end.session, boost::system::error_code(), false);
    EXPECT_TRUE(log.Contains("::HandleWrite(): !m_Sending"));
}

namespace P = klshared::ScreenParam;

// Screen commands of a plain stream (flags 64), told apart by parameter 60.
constexpr std::uint8_t kTag = 60;
constexpr std::uint32_t kPlainFlags = 64;

klhelper::BCommand Tagged(std::uint8_t type, std::uint32_t tag, std::uint32_t flags = kPlainFlags)
{
    klhelper::BCommand command(type, P::kCommandClass, nullptr);
    command.AddParamUInt(klhelper::BCommand::kParamRouting, 1);
    command.AddParamUInt(klhelper::BCommand::kParamStreamType, 1);
    command.AddParamUInt(kTag, tag);
    command.AddParamUInt(klhelper::ipclink::ParamSendFlags, flags);
    return command;
}

// A screen update (type 2): encoding 5 (JPEG) with 64 bytes of data unless
// told otherwise, rectangles as the wire has them (right, bottom included).
struct Update
{
    std::uint32_t tag;
    std::int32_t left, top, right, bottom;
    std::uint8_t encoding = P::kJpeg;
    std::uint32_t dataBytes = 64;
    std::vector<std::uint8_t> extra = {};  // parameters present with one byte each
    std::uint32_t flags = kPlainFlags;
};

klhelper::BCommand ScreenUpdate(const Update& u)
{
    klhelper::BCommand command = Tagged(P::kScreenUpdateType, u.tag, u.flags);
    command.AddParam(P::kEncoding, &u.encoding, 1);
    Bytes rect(16);
    klhelper::WriteLE32(rect.data(), static_cast<std::uint32_t>(u.left));
    klhelper::WriteLE32(rect.data() + 4, static_cast<std::uint32_t>(u.top));
    klhelper::WriteLE32(rect.data() + 8, static_cast<std::uint32_t>(u.right));
    klhelper::WriteLE32(rect.data() + 12, static_cast<std::uint32_t>(u.bottom));
    command.AddParam(P::kRect, rect.data(), 16);
    const Bytes data(u.dataBytes, 0x5a);
    command.AddParam(P::kData, data.data(), static_cast<std::int32_t>(data.size()));
    for (const std::uint8_t number : u.extra)
    {
        const std::uint8_t one = 1;
        command.AddParam(number, &one, 1);
    }
    return command;
}

klhelper::BCommand AcknowledgementRequest(std::uint32_t tag)
{
    klhelper::BCommand command = Tagged(P::kScreenUpdateType, tag);
    command.AddParamUInt(P::kAckRequest, tag);
    return command;
}

klhelper::BCommand DisplayParameters(std::uint32_t tag, std::uint32_t width)
{
    klhelper::BCommand command = Tagged(1, tag);
    command.AddParamUInt(0, width);
    command.AddParamUInt(1, 100);
    return command;
}

// The caching handshake (type 36): the caching version and, when not 0, the
// minimum entry size of the partner's caches.
klhelper::BCommand CacheCommand(std::uint32_t tag, std::uint32_t version,
                                std::uint32_t minEntrySize = 0)
{
    klhelper::BCommand command = Tagged(P::kCacheCommandType, tag);
    command.AddParamUInt(P::kCachingVersion, version);
    if (minEntrySize != 0)
    {
        command.AddParamUInt(P::kMinEntrySize, minEntrySize);
    }
    return command;
}

// (type, tag) of every command in the packets sent so far, in order; raw
// bytes are left out.
std::vector<std::pair<int, std::uint32_t>> Arrived(CipheredSession& end)
{
    constexpr std::uint8_t kRawFlags = 128;
    std::vector<std::pair<int, std::uint32_t>> arrived;
    Bytes stream;
    for (const auto& packet : end.transport->sent)
    {
        // Every packet passes the cipher, which runs on across them.
        const Bytes data = end.Decrypt(packet.command, 12);
        if (packet.command.GetFlags() != kRawFlags)
        {
            stream.insert(stream.end(), data.begin(), data.end());
        }
    }
    for (const klhelper::BCommand& command : ParseAll(stream))
    {
        arrived.emplace_back(command.GetCommandType(), command.GetParamUInt(kTag).second);
    }
    return arrived;
}

std::vector<std::uint32_t> Tags(const std::vector<std::pair<int, std::uint32_t>>& arrived)
{
    std::vector<std::uint32_t> tags;
    for (const auto& [type, tag] : arrived)
    {
        tags.push_back(tag);
    }
    return tags;
}

TEST(LegacyDataCmdSenderTest, ANewerScreenUpdateReplacesOnlyWhatThePartnerWouldNotMiss)
{
    constexpr std::uint8_t kXor = 1, kCopy = 4;
    constexpr std::uint32_t kKept = P::kInitialMinEntrySize;
    // A second plain stream, sent before the first.
    constexpr std::uint32_t kOther = 192;
    struct Case
    {
        const char* name;
        std::vector<klhelper::BCommand> sent;  // while the first packet is under way
        std::vector<std::uint32_t> arrived;
        // A first packet large enough for the bandwidth limit to pause
        // sending after it, and what is sent during the pause.
        bool paused = false;
        std::vector<klhelper::BCommand> sentDuringPause = {};
    };
    const Case cases[] = {
        {"covered, across an acknowledgement request",
         {ScreenUpdate({1, 0, 0, 99, 99}), AcknowledgementRequest(2),
          ScreenUpdate({3, 10, 10, 49, 49}), ScreenUpdate({4, 0, 0, 199, 99})},
         {2, 4}},
        {"a smaller one leaves the larger",
         {ScreenUpdate({1, 0, 0, 199, 199}), ScreenUpdate({2, 10, 10, 20, 20})},
         {1, 2}},
        {"one edge outside",
         {ScreenUpdate({1, 0, 0, 99, 99}), ScreenUpdate({2, 1, 0, 199, 199})},
         {1, 2}},
        {"display parameters between keep the updates before them",
         {ScreenUpdate({1, 0, 0, 99, 99}), DisplayParameters(2, 200),
          ScreenUpdate({3, 0, 0, 199, 199})},
         {1, 2, 3}},
        {"so does the pointer",
         {ScreenUpdate({1, 0, 0, 99, 99}), Tagged(12, 2), ScreenUpdate({3, 0, 0, 199, 199})},
         {1, 2, 3}},
        {"a monitor switch: each screen whole, in order",
         {DisplayParameters(1, 200), ScreenUpdate({2, 0, 0, 199, 99}), AcknowledgementRequest(3),
          DisplayParameters(4, 300), ScreenUpdate({5, 0, 0, 299, 99}), AcknowledgementRequest(6)},
         {1, 2, 3, 4, 5, 6}},
        {"run lengths with XOR read the screen: they neither replace nor are passed",
         {ScreenUpdate({1, 0, 0, 99, 99}), ScreenUpdate({2, 0, 0, 99, 99, kXor}),
          ScreenUpdate({3, 0, 0, 99, 99})},
         {1, 2, 3}},
        {"a copy of pixels keeps what it may read",
         {ScreenUpdate({1, 0, 0, 99, 99}), ScreenUpdate({2, 0, 0, 199, 199, kCopy}),
          ScreenUpdate({3, 0, 0, 199, 199})},
         {1, 2, 3}},
        {"run lengths and a bitmap with its colour table paint the whole",
         {ScreenUpdate({1, 0, 0, 99, 99, P::kRunLengths}),
          ScreenUpdate({2, 0, 0, 99, 99, P::kPaletteBitmap, 64, {P::kColourTable}}),
          ScreenUpdate({3, 0, 0, 99, 99})},
         {3}},
        {"a bitmap without its colour table does not",
         {ScreenUpdate({1, 0, 0, 99, 99}), ScreenUpdate({2, 0, 0, 99, 99, P::kPaletteBitmap})},
         {1, 2}},
        {"an update from the partner's cache is neither replaced nor replaces",
         {ScreenUpdate({1, 0, 0, 99, 99, P::kJpeg, 64, {P::kCachedKey}}),
          ScreenUpdate({2, 0, 0, 99, 99}),
          ScreenUpdate({3, 0, 0, 99, 99, P::kJpeg, 64, {P::kCachedKey}})},
         {1, 2, 3}},
        {"an update without a redraw replaces nothing",
         {ScreenUpdate({1, 0, 0, 99, 99}),
          ScreenUpdate({2, 0, 0, 99, 99, P::kJpeg, 64, {P::kNoRedraw}})},
         {1, 2}},
        {"caching on: data too short for the partner's cache goes",
         {CacheCommand(1, 2), ScreenUpdate({2, 0, 0, 99, 99, P::kJpeg, kKept - 1}),
          ScreenUpdate({3, 0, 0, 99, 99})},
         {1, 3}},
        {"caching on: data the partner keeps stays, a later update may name it",
         {CacheCommand(1, 2), ScreenUpdate({2, 0, 0, 99, 99, P::kJpeg, kKept}),
          ScreenUpdate({3, 0, 0, 99, 99})},
         {1, 2, 3}},
        {"caching on: an update marked not to be cached goes",
         {CacheCommand(1, 2), ScreenUpdate({2, 0, 0, 99, 99, P::kJpeg, kKept, {P::kDoNotCache}}),
          ScreenUpdate({3, 0, 0, 99, 99})},
         {1, 3}},
        {"caching on with a smaller minimum entry size",
         {CacheCommand(1, 2, 32), ScreenUpdate({2, 0, 0, 99, 99, P::kJpeg, 64}),
          ScreenUpdate({3, 0, 0, 99, 99})},
         {1, 2, 3}},
        {"on two streams at once, each replaces only in its own",
         {ScreenUpdate({1, 0, 0, 99, 99}),
          ScreenUpdate({2, 0, 0, 99, 99, P::kJpeg, 64, {}, kOther}),
          ScreenUpdate({3, 0, 0, 199, 199}),
          ScreenUpdate({4, 10, 10, 20, 20, P::kJpeg, 64, {}, kOther})},
         {2, 4, 3}},
        {"a bandwidth pause holds updates back, and one sent during it replaces them",
         {ScreenUpdate({1, 0, 0, 99, 99}),
          ScreenUpdate({2, 0, 0, 99, 99, P::kJpeg, 64, {}, kOther})},
         {4, 3},
         true,
         {ScreenUpdate({3, 0, 0, 199, 199}),
          ScreenUpdate({4, 0, 0, 99, 99, P::kJpeg, 64, {}, kOther})}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::SessionEnvironmentDouble environment;
        CipheredSession end;
        if (c.paused)
        {
            // Raw bytes: a packet of 9,000 bytes, 900 ms of the limit.
            end.Sender().SetBandwidthLimit(10000);
            const Bytes raw(9000 - 12, 0x5a);
            end.Sender().SendRawData(raw.data(), static_cast<std::uint32_t>(raw.size()));
        }
        else
        {
            end.Send(Tagged(20, 100));
        }
        for (const klhelper::BCommand& command : c.sent)
        {
            end.Send(command);
        }
        ASSERT_EQ(end.transport->sent.size(), 1U);
        if (c.paused)
        {
            end.transport->Complete();
            for (const klhelper::BCommand& command : c.sentDuringPause)
            {
                end.Send(command);
            }
            ASSERT_EQ(end.transport->sent.size(), 1U);
            const auto live = environment.LiveTimers();
            ASSERT_EQ(live.size(), 1U);
            environment.FireTimer(live[0]);
        }
        end.transport->CompleteAll();

        std::vector<std::uint32_t> arrived = Tags(Arrived(end));
        if (!c.paused)
        {
            ASSERT_FALSE(arrived.empty());
            EXPECT_EQ(arrived.front(), 100U);
            arrived.erase(arrived.begin());
        }
        EXPECT_EQ(arrived, c.arrived);
        EXPECT_EQ(end.Sender().GetReplacedUpdateCount(),
                  c.sent.size() + c.sentDuringPause.size() - c.arrived.size());
    }
}

TEST(LegacyDataCmdSenderTest, AnUpdateThatStartedToLeaveIsNeverReplaced)
{
    // With nothing under way an update leaves at once, whole, and a newer
    // one that covers it only waits for its packet.
    {
        kltest::SessionEnvironmentDouble environment;
        CipheredSession end;
        end.Send(ScreenUpdate({1, 0, 0, 99, 99}));
        ASSERT_EQ(end.transport->sent.size(), 1U);
        end.Send(ScreenUpdate({2, 0, 0, 99, 99}));
        end.transport->CompleteAll();
        EXPECT_EQ(Tags(Arrived(end)), (std::vector<std::uint32_t>{1, 2}));
    }
    // An update larger than a packet is in its stream while its first part
    // leaves: the rest of it follows, then only the newest waiting one.
    kltest::SessionEnvironmentDouble environment;
    CipheredSession end;
    end.Send(ScreenUpdate({1, 0, 0, 99, 99, 5, 5000}));
    ASSERT_EQ(end.transport->sent.size(), 1U);
    end.Send(ScreenUpdate({2, 0, 0, 99, 99}));
    end.Send(ScreenUpdate({3, 0, 0, 99, 99}));
    end.transport->CompleteAll();
    EXPECT_GE(end.transport->sent.size(), 3U);
    EXPECT_EQ(Tags(Arrived(end)), (std::vector<std::uint32_t>{1, 3}));
}

TEST(LegacyDataCmdSenderTest, WaitingUpdatesKeepTheirPlaceAmongTheStreamsOtherCommands)
{
    // What the screen sender sends for two frames while packets are under
    // way: the display parameters first, then each frame's updates, its
    // acknowledgement request and the pointer; everything but the replaced
    // update arrives exactly as queued, the display parameters before every
    // update.
    kltest::SessionEnvironmentDouble environment;
    CipheredSession end;
    end.Send(Tagged(20, 100));
    end.Send(DisplayParameters(1, 200));
    end.Send(ScreenUpdate({2, 0, 0, 199, 99}));
    end.Send(AcknowledgementRequest(3));
    end.Send(Tagged(12, 4));
    end.transport->Complete();
    end.Send(ScreenUpdate({5, 0, 0, 99, 99}));
    end.Send(ScreenUpdate({6, 0, 0, 99, 99}));
    end.Send(AcknowledgementRequest(7));
    end.Send(Tagged(12, 8));
    end.transport->CompleteAll();
    const std::vector<std::pair<int, std::uint32_t>> expected = {
        {20, 100}, {1, 1}, {2, 2}, {2, 3}, {12, 4}, {2, 6}, {2, 7}, {12, 8}};
    EXPECT_EQ(Arrived(end), expected);
}

TEST(LegacyDataCmdSenderTest, HeadersFollowThePartnersVersion)
{
    struct Case
    {
        std::uint32_t version;
        std::uint16_t type;
        std::uint32_t headerSize;
    };
    const Case cases[] = {{34, klhelper::CMD_DATA3_ENCRYPTED, 8}, {35, klhelper::CMD_DATA4, 12}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        kltest::SessionEnvironmentDouble environment;
        CipheredSession end(c.version);
        end.Tracer().SetLastPacketReceived(41);
        end.Send(kltest::SessionCommand(20, L"v", 192));
        ASSERT_EQ(end.transport->sent.size(), 1U);
        const klhelper::CCommand& packet = end.transport->sent[0].command;
        EXPECT_EQ(packet.GetCommandType(), c.type);
        EXPECT_EQ(klhelper::ReadLE32(packet.GetData()), 1U);
        // The header carries the acknowledgement.
        EXPECT_EQ(klhelper::ReadLE32(packet.GetData() + 4), 41U);
        EXPECT_EQ(end.Tracer().LastPacketAcknowledged(), 41);
        const auto commands = ParseAll(end.Decrypt(packet, c.headerSize));
        ASSERT_EQ(commands.size(), 1U);
        EXPECT_EQ(commands[0].GetParamString(1).second, L"v");
        if (c.headerSize == 12)
        {
            EXPECT_EQ(packet.GetData()[8], 1);
            EXPECT_EQ(packet.GetData()[9], 192);
        }
    }
}

TEST(LegacyDataCmdSenderTest, NothingButDirectedDataLeavesBeforeTheSessionCipher)
{
    kltest::SessionEnvironmentDouble environment;
    for (const std::int32_t status : {0, 3})
    {
        SCOPED_TRACE(status);
        DataPathSession end;
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        end.Sender().SendBCommand(kltest::SessionCommand(20, L"early"));
        EXPECT_TRUE(end.transport->sent.empty());
        EXPECT_TRUE(log.Contains("SendAllData(): encryption not ready!"));
        // The routing handler releases it once the negotiation is done.
        end.SetCipher(kltest::KeyBlob(1), kltest::KeyBlob(2), status == 0 ? 1 : 2);
        end.Sender().SendAllData();
        ASSERT_EQ(end.transport->sent.size(), 1U);
        EXPECT_EQ(end.transport->sent[0].command.GetCommandType(), klhelper::CMD_DATA4);
    }

    DataPathSession directed;
    directed.session->setup->directedRemoteSessionID = 0x1122334455667788ULL;
    directed.Sender().SendBCommand(kltest::SessionCommand(20, L"to the meeting", 64));
    ASSERT_EQ(directed.transport->sent.size(), 1U);
    const auto& sent = directed.transport->sent[0];
    EXPECT_EQ(sent.priority, 1);
    ASSERT_EQ(sent.command.GetCommandType(), klhelper::CMD_DATA_DIRECTED);
    const std::uint8_t* header = sent.command.GetData();
    EXPECT_EQ(klhelper::ReadLE16(header), 16);
    EXPECT_EQ(header[4], 0);
    EXPECT_EQ(header[5], 64);
    EXPECT_EQ(klhelper::ReadLE64(header + 8), 0x1122334455667788ULL);
    const auto commands = ParseAll(DataOf(sent.command, 16));
    ASSERT_EQ(commands.size(), 1U);
    EXPECT_EQ(commands[0].GetParamString(1).second, L"to the meeting");
    // Not numbered, so never resent.
    EXPECT_EQ(directed.Tracer().LastPacketSent(), 0);
    EXPECT_EQ(directed.Sender().GetResendQueueCount(), 0U);
    directed.transport->CompleteAll();
    directed.Sender().ResendPackets(0, 10);
    EXPECT_EQ(directed.transport->sent.size(), 1U);
}

TEST(LegacyDataCmdSenderTest, WithoutATransportSenderTheDataWaitsLoudly)
{
    kltest::SessionEnvironmentDouble environment;
    CipheredSession end;
    end.session->setup->commandSender = nullptr;
    kltest::LogFileCapture log(klhelper::LogLevelError);
    end.Send(kltest::SessionCommand(20, L"kept", 192));
    end.Sender().SendAck();
    EXPECT_TRUE(log.Contains("SendAllData(): no command sender, the data waits"));
    EXPECT_TRUE(log.Contains("::Send(): no command sender"));
    // Nothing was numbered or consumed, and nothing holds the next send.
    EXPECT_EQ(end.Tracer().LastPacketSent(), 0);
    end.session->setup->commandSender = end.transport;
    end.Sender().SendAllData();
    ASSERT_EQ(end.transport->sent.size(), 1U);
    const auto commands = ParseAll(end.Decrypt(end.transport->sent[0].command, 12));
    ASSERT_EQ(commands.size(), 1U);
    EXPECT_EQ(commands[0].GetParamString(1).second, L"kept");
}

TEST(LegacyDataCmdSenderTest, AcknowledgementsTrimTheResendQueueAndResendsRepeatTheFirstBytes)
{
    for (const std::uint32_t version : {34U, 41U})
    {
        SCOPED_TRACE(version);
        kltest::SessionEnvironmentDouble environment;
        CipheredSession end(version);
        const std::uint32_t headerSize = version > 34 ? 12 : 8;
        for (int index = 0; index < 12; ++index)
        {
            end.Send(kltest::SessionCommand(20, L"packet " + std::to_wstring(index)));
            end.transport->CompleteAll();
        }
        ASSERT_EQ(end.transport->sent.size(), 12U);
        EXPECT_EQ(end.Sender().GetResendQueueCount(), 12U);

        end.Sender().AcknowledgeUpTo(9);
        EXPECT_EQ(end.Sender().GetResendQueueCount(), 3U);
        end.Sender().ResendPackets(1, 9);
        EXPECT_EQ(end.transport->sent.size(), 12U) << "acknowledged packets are gone";

        end.Tracer().SetLastPacketReceived(77);
        end.Sender().ResendPackets(5, 11);
        ASSERT_EQ(end.transport->sent.size(), 14U);
        for (int index = 0; index < 2; ++index)
        {
            const klhelper::CCommand& original = end.transport->sent[9 + index].command;
            const klhelper::CCommand& again = end.transport->sent[12 + index].command;
            EXPECT_EQ(again.GetCommandType(),
                      version > 34 ? klhelper::CMD_DATA4 : klhelper::CMD_DATA3_ENCRYPTED);
            EXPECT_EQ(klhelper::ReadLE32(again.GetData()), 10U + index);
            EXPECT_EQ(klhelper::ReadLE32(again.GetData() + 4), 77U);
            EXPECT_EQ(DataOf(again, headerSize), DataOf(original, headerSize));
            EXPECT_EQ(end.transport->sent[12 + index].priority, 1003);
        }
        EXPECT_EQ(end.Tracer().LastPacketSent(), 12);
        // A request beyond what was ever sent, or reversed, sends nothing.
        end.Sender().ResendPackets(13, 0x7FFFFFFF);
        end.Sender().ResendPackets(11, 10);
        EXPECT_EQ(end.transport->sent.size(), 14U);
    }
}

TEST(LegacyDataCmdSenderTest, AQuietPartnerCannotMakeTheResendQueueGrowWithoutEnd)
{
    kltest::SessionEnvironmentDouble environment;
    CipheredSession end;
    // About 10 MiB in packets of 32,768 bytes, never acknowledged.
    const Bytes raw(32768 - 12, 0x33);
    for (int index = 0; index < 320; ++index)
    {
        end.Sender().SendRawData(raw.data(), static_cast<std::uint32_t>(raw.size()));
        end.transport->CompleteAll();
    }
    ASSERT_EQ(end.transport->sent.size(), 320U);
    const std::size_t held = end.Sender().GetResendQueueCount();
    EXPECT_LT(held, 320U);
    EXPECT_GE(held * raw.size(), 8u * 1024 * 1024 - raw.size());
    // The newest are kept and resent, the oldest are gone.
    end.Sender().ResendPackets(1, 320);
    const std::size_t resent = end.transport->sent.size() - 320;
    EXPECT_EQ(resent, held);
    EXPECT_EQ(klhelper::ReadLE32(end.transport->sent.back().command.GetData()), 320U);
    EXPECT_EQ(klhelper::ReadLE32(end.transport->sent[320].command.GetData()), 321U - held);
}

TEST(LegacyDataCmdSenderTest, TheBandwidthLimitSpacesLargePackets)
{
    kltest::SessionEnvironmentDouble environment;
    CipheredSession end;
    end.Sender().SetBandwidthLimit(10000);
    // Raw bytes of flags 128: packets of exactly 9,000 bytes.
    const Bytes raw(9000 - 12, 0x5A);
    const auto queue = [&] { end.Sender().SendRawData(raw.data(), raw.size()); };
    const auto start = environment.now.load();

    queue();
    ASSERT_EQ(end.transport->sent.size(), 1U);
    EXPECT_EQ(end.transport->sent[0].command.GetLength(), 9000U);
    queue();
    end.transport->Complete();
    // 9,000 bytes at 10,000 bytes per second: 900 ms before the next.
    EXPECT_EQ(end.transport->sent.size(), 1U);
    auto live = environment.LiveTimers();
    ASSERT_EQ(live.size(), 1U);
    EXPECT_EQ(environment.TimerDelay(live[0]), std::chrono::milliseconds(900));
    end.Sender().SendAllData();
    EXPECT_EQ(end.transport->sent.size(), 1U) << "waiting holds every send back";

    environment.now = start + 900;
    environment.FireTimer(live[0]);
    ASSERT_EQ(end.transport->sent.size(), 2U);
    queue();
    end.transport->Complete();
    // 18,000 bytes in the window since the first: until 1,800 ms after it.
    live = environment.LiveTimers();
    ASSERT_EQ(live.size(), 1U);
    EXPECT_EQ(environment.TimerDelay(live[0]), std::chrono::milliseconds(900));

    // After more than 3,000 ms the window has forgotten both.
    environment.now = start + 5000;
    environment.FireTimer(live[0]);
    ASSERT_EQ(end.transport->sent.size(), 3U);
    queue();
    end.transport->Complete();
    live = environment.LiveTimers();
    ASSERT_EQ(live.size(), 1U);
    EXPECT_EQ(environment.TimerDelay(live[0]), std::chrono::milliseconds(900));

    // Small packets do not count.
    kltest::SessionEnvironmentDouble quiet;
    CipheredSession small;
    small.Sender().SetBandwidthLimit(10);
    for (int index = 0; index < 5; ++index)
    {
        small.Send(kltest::SessionCommand(20, L"small"));
        small.transport->CompleteAll();
    }
    EXPECT_EQ(small.transport->sent.size(), 5U);
    EXPECT_TRUE(quiet.LiveTimers().empty());
}

TEST(LegacyDataCmdSenderTest, TheAcknowledgementTimerRunsWhereAPacketMayLeaveOnDirectUdp)
{
    struct Case
    {
        const char* name;
        std::uint32_t carrier;
        bool partnerCanMeetingCommands;
        bool armed;
    };
    const Case cases[] = {
        {"TCP", 1, false, false},
        {"direct UDP", 2, false, true},
        {"direct UDP to a meeting-capable partner", 2, true, true},
        {"UDP to the router", 3, false, false},
        // A packet sent while the carriers switch may leave on direct UDP.
        {"switching carriers", 1002, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::SessionEnvironmentDouble environment;
        CipheredSession end;
        end.carriers->current = c.carrier;
        end.session->setup->partnerCanMeetingCommands = c.partnerCanMeetingCommands;
        end.Send(kltest::SessionCommand(20, L"ack me"));
        end.transport->CompleteAll();
        const auto live = environment.LiveTimers();
        ASSERT_EQ(live.size(), c.armed ? 1U : 0U);
        if (!c.armed)
        {
            continue;
        }
        // Soon while a packet waits for its acknowledgement.
        EXPECT_EQ(environment.TimerDelay(live[0]), std::chrono::milliseconds(250));
        end.Tracer().SetLastPacketReceived(5);
        environment.FireTimer(live[0]);
        const auto acks = end.transport->OfType(klhelper::CMD_DATA3_ACKPACKET);
        ASSERT_EQ(acks.size(), 1U);
        ASSERT_EQ(acks[0].GetLength(), 8U);
        EXPECT_EQ(klhelper::ReadLE32(acks[0].GetData()), 1U);
        EXPECT_EQ(klhelper::ReadLE32(acks[0].GetData() + 4), 5U);
        EXPECT_EQ(end.Tracer().LastPacketAcknowledged(), 5);

        // Nothing outstanding either way: the timer idles at 8 s.
        end.Sender().AcknowledgeUpTo(1);
        end.Sender().StartAckTimer();
        auto after = environment.LiveTimers();
        ASSERT_EQ(after.size(), 1U);
        EXPECT_EQ(environment.TimerDelay(after[0]), std::chrono::seconds(8));

        // After the session's end nothing is armed any more.
        end.Sender().OnSessionEnded();
        EXPECT_TRUE(environment.LiveTimers().empty());
        end.Sender().StartAckTimer();
        EXPECT_TRUE(environment.LiveTimers().empty());
    }
}

TEST(LegacyDataCmdSenderTest, ThePacketStreamDecodesWithOpensslAndZlib)
{
    if (!kltest::ToolAvailable("openssl"))
    {
        GTEST_SKIP() << "openssl is not installed";
    }
    kltest::SessionEnvironmentDouble environment;
    CipheredSession end;
    end.carriers->maxPacketSize = 100;
    klhelper::BCommand header(streamheader::kType, 4, nullptr);
    const Bytes streamHeader = {'S', 'T', 'R', 'E', 'A', 'M', 0, 1, 2, 3, 4, 5};
    header.AddParam(streamheader::kBytes, streamHeader.data(), 12);
    end.session->setup->klCommandSender->ReceivedCommand(header);
    std::vector<std::wstring> texts;
    for (int index = 0; index < 6; ++index)
    {
        texts.push_back(L"line " + std::to_wstring(index) + L" " + std::wstring(40, L'z'));
        klhelper::BCommand command = kltest::SessionCommand(20, texts.back());
        end.session->setup->klCommandSender->ReceivedCommand(command);
        end.transport->CompleteAll();
    }
    end.transport->CompleteAll();

    // Every packet's data bytes, in packet order, are one AES-256-OFB
    // stream under the sending key and IV.
    Bytes cipherText;
    std::vector<std::pair<std::uint8_t, std::size_t>> pieces;  // flags, length
    for (const auto& sent : end.transport->sent)
    {
        ASSERT_EQ(sent.command.GetCommandType(), klhelper::CMD_DATA4);
        const Bytes data = DataOf(sent.command, 12);
        cipherText.insert(cipherText.end(), data.begin(), data.end());
        pieces.emplace_back(sent.command.GetData()[9], data.size());
    }
    ASSERT_GT(pieces.size(), 3U) << "the commands need several packets";
    kltest::TempDir folder;
    kltest::WriteFile(folder.File("stream"), cipherText);
    const Bytes key = kltest::KeyBlob(1);
    const kltest::ProcessResult opened = kltest::RunOpenSsl(
        {"enc", "-d", "-aes-256-ofb", "-nopad", "-K", kltest::ToHex(key.data(), 32), "-iv",
         kltest::ToHex(key.data() + 32, 16), "-in", folder.File("stream")});
    ASSERT_EQ(opened.exitStatus, 0);
    const Bytes plain(opened.output.begin(), opened.output.end());
    ASSERT_EQ(plain.size(), cipherText.size());

    // The first packet is the stream header (flags 128, raw); the rest is
    // one deflated stream of flags 136.
    ASSERT_EQ(pieces[0], std::make_pair(std::uint8_t(128), std::size_t(12)));
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 12), streamHeader);
    for (std::size_t index = 1; index < pieces.size(); ++index)
    {
        EXPECT_EQ(pieces[index].first, 136);
    }
    const auto commands = ParseAll(ZlibInflate(Bytes(plain.begin() + 12, plain.end())));
    ASSERT_EQ(commands.size(), texts.size());
    for (std::size_t index = 0; index < texts.size(); ++index)
    {
        EXPECT_EQ(commands[index].GetCommandType(), 20);
        EXPECT_EQ(commands[index].GetParamString(1).second, texts[index]);
    }
}

}  // namespace sendertest
}  // namespace klnetwork
