// The fixed records of the UDP set-ups: the router record's bytes, which
// payloads count as one, and the pieces the hole punch takes from a flow
// record's texts and port list.

#include <gtest/gtest.h>

#include <vector>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/udp/CmdUdpToRouter.h"
#include "network/udp/HolePunchRecords.h"

namespace
{

using klnetwork::CmdUdpToRouter;

TEST(CmdUdpToRouterTest, TheRecordIsLittleEndianWithTheAddresssFirstNumberMostSignificant)
{
    CmdUdpToRouter record;
    record.port = 5938;
    record.requestState = CmdUdpToRouter::RouterResponse;
    record.connectionId = 0x4321;
    record.packetSize = 1008;
    for (std::uint8_t i = 0; i < 16; ++i)
    {
        record.echoData[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    record.ipAddress = 0x0A000001;  // 10.0.0.1
    const std::vector<std::uint8_t> expected = {0x20, 0x00, 0x32, 0x17, 0x02, 0x00, 0x00, 0x00,
                                                0x21, 0x43, 0xF0, 0x03, 0xA0, 0xA1, 0xA2, 0xA3,
                                                0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB,
                                                0xAC, 0xAD, 0xAE, 0xAF, 0x01, 0x00, 0x00, 0x0A};
    const auto bytes = record.Serialize();
    EXPECT_EQ(expected, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    const CmdUdpToRouter again = CmdUdpToRouter::Parse(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, again.Serialize());

    const klhelper::CCommand padded = record.ToCommand(448);
    EXPECT_EQ(klhelper::CMD_REQUEST_UDP_TO_ROUTER, padded.GetCommandType());
    ASSERT_EQ(448u, padded.GetLength());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), padded.GetData()));
    EXPECT_TRUE(std::all_of(padded.GetData() + 32, padded.GetData() + 448,
                            [](std::uint8_t b) { return b == 0; }));
}

TEST(CmdUdpToRouterTest, OnlyAWholeRecordNoShorterThanItsSizeFieldCounts)
{
    struct Case
    {
        std::size_t length;
        std::uint16_t sizeField;
        bool complete;
    };
    for (const Case c :
         {Case{0, 32, false}, Case{1, 32, false}, Case{20, 32, false}, Case{31, 8, false},
          Case{32, 32, true}, Case{40, 32, true}, Case{40, 41, false}, Case{64, 64, true}})
    {
        SCOPED_TRACE(c.length);
        std::vector<std::uint8_t> bytes(std::max<std::size_t>(c.length, 2), 0);
        klnetwork::WriteU16(bytes.data(), c.sizeField);
        EXPECT_EQ(c.complete, klnetwork::IsCompleteCmdUdpToRouter(bytes.data(), c.length));
    }
}

TEST(HolePunchRecordsTest, RecordsStartAtThePayloadAndShorterPayloadsHaveNone)
{
    std::vector<std::uint8_t> payload(200);
    for (std::size_t i = 0; i < payload.size(); ++i)
    {
        payload[i] = static_cast<std::uint8_t>(i);
    }
    const auto command = [&](std::uint16_t type, std::size_t length)
    { return klhelper::CCommand(type, payload.data(), static_cast<std::uint32_t>(length)); };
    EXPECT_FALSE(klnetwork::FlowRecordOf(command(klhelper::CMD_UDPFLOWCONTROL, 155)));
    const auto flow = klnetwork::FlowRecordOf(command(klhelper::CMD_UDPFLOWCONTROL, 200));
    ASSERT_TRUE(flow);
    EXPECT_EQ(155, (*flow)[155]);
    EXPECT_FALSE(klnetwork::PingRecordOf(command(klhelper::CMD_UDPPING, 79)));
    EXPECT_TRUE(klnetwork::PingRecordOf(command(klhelper::CMD_UDPPING, 80)));

    klnetwork::PingRecord ping{};
    ping[0] = klnetwork::PingKindMtuTest;
    const klhelper::CCommand mtu = klnetwork::MakePingCommand(ping, 1008);
    ASSERT_EQ(1008u, mtu.GetLength());
    EXPECT_EQ(klnetwork::PingKindMtuTest, mtu.GetData()[0]);
    EXPECT_EQ(80u, klnetwork::MakePingCommand(ping, 80).GetLength());
}

TEST(HolePunchRecordsTest, TextsAndPortsAreReadAsThePunchesUseThem)
{
    EXPECT_EQ((std::vector<std::string>{"10.0.0.5", "192.168.1.7"}),
              klnetwork::SplitAddressList("10.0.0.5,,192.168.1.7,"));
    EXPECT_TRUE(klnetwork::SplitAddressList("").empty());

    std::uint8_t ports[40] = {};
    klnetwork::WriteU16(ports, 40000);
    klnetwork::WriteU16(ports + 2, 40002);
    klnetwork::WriteU16(ports + 6, 40006);  // behind a 0: not read
    EXPECT_EQ((std::vector<std::uint16_t>{40000, 40002}), klnetwork::LeadingPorts(ports, 20, 20));
    EXPECT_EQ((std::vector<std::uint16_t>{40000}), klnetwork::LeadingPorts(ports, 20, 1));

    std::uint8_t field[16];
    klnetwork::WriteText(field, sizeof field, "2001:db8:1:2:3:4:5:6", 15);
    EXPECT_EQ("2001:db8:1:2:3:", klnetwork::ReadText(field, sizeof field));
    klnetwork::WriteText(field, sizeof field, "0123456789abcdefXYZ", 16);
    EXPECT_EQ("0123456789abcdef", klnetwork::ReadText(field, sizeof field))
        << "a full field has no terminator";
}

}  // namespace
