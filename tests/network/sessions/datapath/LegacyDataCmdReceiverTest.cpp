// The legacy data channel's receiving side against packets that a real
// sending end produced: order and gaps with their resend requests, packets
// too far ahead and the accepted gap after a reconnect, duplicates, the
// acknowledgement rules, the resend timer, malformed and early packets, and
// the accumulator's stream header, participant stamp and class dispatch.
#include "network/sessions/datapath/LegacyDataCmdReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes/CStreamData.h"
#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "network/sessions/datapath/LegacyDataAccumulator.h"
#include "network/sessions/datapath/StreamHeaderCommand.h"
#include "tests/network/sessions/datapath/DataPathWorld.h"
#include "tests/support/LogFileCapture.h"

namespace klnetwork
{
namespace receivertest
{

using kltest::DataPathSession;

constexpr std::uint8_t kType = 20;

// A receiving end and the packets that its partner sent: packet n carries
// the command with text "n".
struct ReceivingWorld
{
    explicit ReceivingWorld(int count, std::uint32_t carrier = 1)
    {
        partner.SetCipher(kltest::KeyBlob(3), kltest::KeyBlob(4));
        end.SetCipher(kltest::KeyBlob(4), kltest::KeyBlob(3));
        end.carriers->current = carrier;
        for (int index = 1; index <= count; ++index)
        {
            partner.Sender().SendBCommand(kltest::SessionCommand(kType, std::to_wstring(index)));
            partner.transport->CompleteAll();
        }
        for (const auto& sent : partner.transport->sent)
        {
            packets.push_back(sent.command);
        }
        // The partner's stream header has come already.
        const std::uint8_t header[12] = {};
        end.Receiver().GetAccumulator().Accumulate(header, sizeof header, false, 128);
    }

    void Arrive(int id) { end.Receive(packets.at(static_cast<std::size_t>(id - 1))); }

    std::vector<std::wstring> Delivered() const
    {
        std::vector<std::wstring> texts;
        for (const auto& sent : environment.SentOfType(4, kType))
        {
            texts.push_back(sent.command.GetParamString(1).second);
        }
        return texts;
    }

    // The (first, last) of the resend requests sent so far.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Requests() const
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> requests;
        for (const auto& request : end.transport->OfType(klhelper::CMD_DATA3_RESENDPACKETS))
        {
            requests.emplace_back(klhelper::ReadLE32(request.GetData() + 8),
                                  klhelper::ReadLE32(request.GetData() + 12));
        }
        return requests;
    }

    // The live timers of the resend interval (the sender's acknowledgement
    // timer runs beside them on UDP).
    std::vector<std::size_t> ResendTimers() const
    {
        std::vector<std::size_t> found;
        for (const std::size_t timer : environment.LiveTimers())
        {
            if (environment.TimerDelay(timer) == std::chrono::milliseconds(300))
            {
                found.push_back(timer);
            }
        }
        return found;
    }

    std::size_t Acks() const { return end.transport->OfType(klhelper::CMD_DATA3_ACKPACKET).size(); }

    kltest::SessionEnvironmentDouble environment;
    DataPathSession partner;
    DataPathSession end;
    std::vector<klhelper::CCommand> packets;
};

std::vector<std::wstring> Texts(int count)
{
    std::vector<std::wstring> texts;
    for (int index = 1; index <= count; ++index)
    {
        texts.push_back(std::to_wstring(index));
    }
    return texts;
}

TEST(LegacyDataCmdReceiverTest, PacketsReachTheAccumulatorInIdOrder)
{
    using Requests = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    struct Case
    {
        std::vector<int> arrival;
        Requests requests;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, {}},       {{1, 2, 3, 5, 4}, {{4, 4}}}, {{2, 1, 3, 4, 5}, {{1, 1}}},
        {{1, 4, 3, 2, 5}, {{2, 3}}}, {{1, 5, 3, 2, 4}, {{2, 4}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.arrival));
        ReceivingWorld world(5);
        for (const int id : c.arrival)
        {
            world.Arrive(id);
        }
        EXPECT_EQ(world.Delivered(), Texts(5));
        EXPECT_EQ(world.Requests(), c.requests);
        EXPECT_EQ(world.end.Tracer().LastPacketReceived(), 5);
        EXPECT_EQ(world.end.Receiver().GetReorderQueueCount(), 0U);
        EXPECT_EQ(world.Acks(), 0U) << "no duplicate, no UDP";
    }
}

TEST(LegacyDataCmdReceiverTest, APacketTooFarAheadWaitsForTheResendUnlessTheGapIsAccepted)
{
    ReceivingWorld world(30);
    for (const int id : {1, 2, 3})
    {
        world.Arrive(id);
    }
    {
        kltest::LogFileCapture log(klhelper::LogLevelError);
        world.Arrive(25);
        EXPECT_TRUE(log.Contains("packet dropped because PacketID=25, LastPacketReceived()=3"));
    }
    EXPECT_EQ(world.end.Receiver().GetReorderQueueCount(), 0U);
    EXPECT_TRUE(world.Requests().empty());

    // A reconnected partner may have numbered on: the next gap is taken.
    world.end.Receiver().AcceptNextGap();
    world.Arrive(25);
    EXPECT_EQ(world.Requests(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4, 24}}));
    EXPECT_EQ(world.end.Receiver().GetReorderQueueCount(), 22U);
    // Only once.
    world.Arrive(30);
    EXPECT_EQ(world.Requests().size(), 1U);
    for (int id = 4; id <= 24; ++id)
    {
        world.Arrive(id);
    }
    EXPECT_EQ(world.Delivered(), Texts(25));
    EXPECT_EQ(world.end.Receiver().GetReorderQueueCount(), 0U);
}

TEST(LegacyDataCmdReceiverTest, ADuplicateIsAnsweredWithAnAcknowledgementOnly)
{
    for (const std::uint32_t carrier : {1U, 2U})
    {
        SCOPED_TRACE(carrier);
        ReceivingWorld world(3, carrier);
        world.Arrive(1);
        world.Arrive(2);
        const std::size_t acksBefore = world.Acks();
        world.Arrive(1);
        ASSERT_EQ(world.Acks(), acksBefore + 1);
        const auto ack = world.end.transport->OfType(klhelper::CMD_DATA3_ACKPACKET).back();
        EXPECT_EQ(klhelper::ReadLE32(ack.GetData() + 4), 2U);
        EXPECT_EQ(world.Delivered(), Texts(2));
        EXPECT_TRUE(world.Requests().empty());
    }
}

TEST(LegacyDataCmdReceiverTest, TheSeventhUnacknowledgedPacketOnDirectUdpSendsAnAcknowledgement)
{
    for (const std::uint32_t carrier : {1U, 2U})
    {
        SCOPED_TRACE(carrier);
        ReceivingWorld world(14, carrier);
        for (int id = 1; id <= 6; ++id)
        {
            world.Arrive(id);
        }
        EXPECT_EQ(world.Acks(), 0U);
        world.Arrive(7);
        EXPECT_EQ(world.Acks(), carrier == 2 ? 1U : 0U);
        for (int id = 8; id <= 14; ++id)
        {
            world.Arrive(id);
        }
        EXPECT_EQ(world.Acks(), carrier == 2 ? 2U : 0U);
    }
}

TEST(LegacyDataCmdReceiverTest, ThePartnersAcknowledgementAnnouncesWhatWasLost)
{
    for (const std::uint32_t carrier : {1U, 2U})
    {
        SCOPED_TRACE(carrier);
        ReceivingWorld world(2, carrier);
        world.Arrive(1);
        // This end's own packets wait for the partner's acknowledgement.
        world.end.Sender().SendBCommand(kltest::SessionCommand(kType, L"mine"));
        world.end.transport->CompleteAll();
        ASSERT_EQ(world.end.Sender().GetResendQueueCount(), 1U);

        std::uint8_t ack[8];
        klhelper::WriteLE32(ack, 5);      // the partner sent up to 5
        klhelper::WriteLE32(ack + 4, 1);  // and has our packet 1
        world.end.Receive(klhelper::CCommand(klhelper::CMD_DATA3_ACKPACKET, ack, sizeof ack));
        EXPECT_EQ(world.end.Sender().GetResendQueueCount(), 0U);
        EXPECT_EQ(world.end.Receiver().GetReorderQueueCount(), 4U);
        using Requests = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
        EXPECT_EQ(world.Requests(), (carrier == 2 ? Requests{{2, 5}} : Requests{}));

        // A number far beyond anything sent costs a bounded queue.
        klhelper::WriteLE32(ack, 0x7FFFFFFF);
        world.end.Receive(klhelper::CCommand(klhelper::CMD_DATA3_ACKPACKET, ack, sizeof ack));
        EXPECT_LE(world.end.Receiver().GetReorderQueueCount(), 4096U);
    }
}

TEST(LegacyDataCmdReceiverTest, TheResendTimerAsksForEachMissingPacketOnDirectUdp)
{
    for (const std::uint32_t carrier : {1U, 2U})
    {
        SCOPED_TRACE(carrier);
        ReceivingWorld world(9, carrier);
        EXPECT_TRUE(world.ResendTimers().empty()) << "idle while nothing waits";
        world.Arrive(1);
        world.Arrive(3);
        world.Arrive(6);
        const std::size_t before = world.Requests().size();
        auto live = world.ResendTimers();
        ASSERT_EQ(live.size(), 1U);
        world.environment.FireTimer(live[0]);
        const auto requests = world.Requests();
        using Requests = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
        EXPECT_EQ(Requests(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()),
                  carrier == 2 ? (Requests{{2, 2}, {4, 4}, {5, 5}}) : Requests{});

        // It runs on while packets wait, stops once none does.
        live = world.ResendTimers();
        ASSERT_EQ(live.size(), 1U);
        for (const int id : {2, 4, 5})
        {
            world.Arrive(id);
        }
        EXPECT_EQ(world.Delivered(), Texts(6));
        world.environment.FireTimer(live[0]);
        EXPECT_TRUE(world.ResendTimers().empty());

        // After the session's end it is not started again.
        world.end.Receiver().OnSessionEnded();
        world.Arrive(9);
        EXPECT_TRUE(world.ResendTimers().empty());
    }
}

TEST(LegacyDataCmdReceiverTest, MalformedEarlyAndUnexpectedPacketsAreRefused)
{
    const std::uint8_t shortData[12] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 136, 0, 0};
    struct Case
    {
        const char* name;
        std::uint16_t type;
        std::uint32_t length;
        bool cipher;
        const char* logged;
    };
    const Case cases[] = {
        {"data4 without data", klhelper::CMD_DATA4, 12, true, "headerlen=12, totallen=12"},
        {"data3 without data", klhelper::CMD_DATA3_ENCRYPTED, 8, true, "headerlen=8, totallen=8"},
        {"short acknowledgement", klhelper::CMD_DATA3_ACKPACKET, 7, true, "invalid length 7"},
        {"short resend request", klhelper::CMD_DATA3_RESENDPACKETS, 12, true, "invalid length 12"},
        {"encrypted before the cipher", klhelper::CMD_DATA3_ENCRYPTED, 12, false,
         "encryption status = 0"},
        {"plain once encrypted", klhelper::CMD_DATA3, 12, true, "unencrypted CMD 98 dropped"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::SessionEnvironmentDouble environment;
        DataPathSession end;
        if (c.cipher)
        {
            end.SetCipher(kltest::KeyBlob(4), kltest::KeyBlob(3));
        }
        kltest::LogFileCapture log(klhelper::LogLevelError);
        EXPECT_TRUE(end.Receiver().HandleCCommand(klhelper::CCommand(c.type, shortData, c.length)));
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        EXPECT_EQ(end.Tracer().LastPacketReceived(), 0);
        EXPECT_TRUE(end.transport->sent.empty());
    }

    kltest::SessionEnvironmentDouble environment;
    DataPathSession end;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    EXPECT_FALSE(end.Receiver().HandleCCommand(klhelper::CCommand(klhelper::CMD_DATA_STREAM)));
    EXPECT_TRUE(log.Contains("HandleCCommand(): Received unexpected CCommand"));

    // Before the cipher only a first plain packet passes (flags 136: its
    // commands are deflated).
    klhelper::CStreamData deflated(klhelper::CStreamData::ModeCompress, 2);
    ASSERT_TRUE(kltest::SessionCommand(kType, L"plain").Serialize(deflated));
    std::vector<std::uint8_t> payload(8 + 12, 0);
    klhelper::WriteLE32(payload.data(), 1);
    const std::size_t headerEnd = payload.size();
    payload.resize(headerEnd + deflated.GetSize());
    ASSERT_TRUE(deflated.Read(payload.data() + headerEnd, deflated.GetSize()));
    end.Receive(klhelper::CCommand(klhelper::CMD_DATA3, payload.data(),
                                   static_cast<std::uint32_t>(payload.size())));
    EXPECT_TRUE(log.Contains("first unencrypted CMD 98 accepted"));
    EXPECT_EQ(end.Tracer().LastPacketReceived(), 1);
    ASSERT_EQ(environment.SentOfType(4, streamheader::kType).size(), 1U);
    ASSERT_EQ(environment.SentOfType(4, kType).size(), 1U);
    klhelper::WriteLE32(payload.data(), 2);
    end.Receive(klhelper::CCommand(klhelper::CMD_DATA3, payload.data(),
                                   static_cast<std::uint32_t>(payload.size())));
    EXPECT_EQ(end.Tracer().LastPacketReceived(), 1);
}

TEST(LegacyDataCmdReceiverTest, TheAccumulatorDeliversTheStreamHeaderOnceAndStampsEachCommand)
{
    kltest::SessionEnvironmentDouble environment;
    DataPathSession end;
    LegacyDataAccumulator& accumulator = end.Receiver().GetAccumulator();

    klhelper::BCommand session = kltest::SessionCommand(kType, L"session");
    klhelper::BCommand unclassed(21);
    unclassed.AddParam(1, std::wstring(L"no class"));
    klhelper::BCommand meeting(22, 6, nullptr);
    klhelper::BCommand support(12, 12, nullptr);
    klhelper::BCommand stamped = kltest::SessionCommand(23, L"stamped");
    const klhelper::ParticipantIdentifier someone(5, 6);
    stamped.SetParticipantIdentifier(someone);
    std::vector<std::uint8_t> stream = {'H', 'E', 'A', 'D', 'E', 'R', 1, 2, 3, 4, 5, 6};
    for (const auto* command : {&session, &unclassed, &meeting, &support, &stamped})
    {
        const auto bytes = command->Serialize();
        stream.insert(stream.end(), bytes.Data(), bytes.Data() + bytes.Length());
    }
    // In pieces that split the header and the commands anywhere.
    for (std::size_t offset = 0; offset < stream.size();)
    {
        const std::size_t piece =
            std::min<std::size_t>(offset == 0 ? 5 : 9, stream.size() - offset);
        accumulator.Accumulate(stream.data() + offset, static_cast<std::uint32_t>(piece), false,
                               128);
        offset += piece;
    }

    const auto headers = environment.SentOfType(4, streamheader::kType);
    ASSERT_EQ(headers.size(), 1U);
    const klhelper::BCommand& header = headers[0].command;
    EXPECT_EQ(header.GetParam(streamheader::kBytes).Length(), 12U);
    EXPECT_EQ(0, std::memcmp(header.GetParam(streamheader::kBytes).Data(), stream.data(), 12));
    EXPECT_EQ(header.GetParamUInt(klhelper::ipclink::ParamSessionId).second,
              end.session->sessionID);
    EXPECT_EQ(header.GetParamString(streamheader::kSessionText).second, L"session text");

    const klhelper::ParticipantIdentifier partner(700700, end.session->sessionID);
    const auto first = environment.SentOfType(4, kType);
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(first[0].command.GetParticipantIdentifier().ToInt64(), partner.ToInt64());
    // Without a class it is a session command.
    const auto second = environment.SentOfType(4, 21);
    ASSERT_EQ(second.size(), 1U);
    EXPECT_EQ(second[0].command.GetParamString(1).second, L"no class");
    // A meeting command is not the data channel's.
    EXPECT_TRUE(environment.SentOfType(6, 22).empty());
    EXPECT_TRUE(environment.SentOfType(4, 22).empty());
    // Remote-support command 12 goes to both processes.
    const auto rs = environment.SentOfType(12, 12);
    ASSERT_EQ(rs.size(), 1U);
    EXPECT_EQ(rs[0].mask, 6U);
    // A command that names its participant keeps it.
    const auto kept = environment.SentOfType(4, 23);
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(kept[0].command.GetParticipantIdentifier().ToInt64(), someone.ToInt64());
}

}  // namespace receivertest
}  // namespace klnetwork
