// The flush of a UDP carrier's unacknowledged datagrams: golden bytes of
// CMD_UDP_FLUSHSENDBUFFER, the cut into several commands, the entry that
// fits in none, and every malformed payload refused before anything is read.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors/CException.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/TestBytes.h"
#include "transport/statistics/UdpStatisticsCollector.h"
#include "transport/udp/buffers/PeekStreamBuf.h"
#include "transport/udp/buffers/UdpCmdBufferFactory.h"
#include "transport/udp/buffers/UdpCmdBufferHandle.h"
#include "transport/udp/buffers/UdpHeaderBytes.h"
#include "transport/udp/carrier/UdpFlushSendBuffer.h"

namespace
{

using klasiolib::FlushEntries;

class UdpFlushSendBufferTest : public ::testing::Test
{
protected:
    klasiolib::UdpCmdBufferPtr Datagram(std::uint16_t type, std::size_t payloadSize,
                                        std::uint8_t fill = 0xAB)
    {
        const std::vector<std::uint8_t> payload(payloadSize, fill);
        return m_factory->CreateFromCCommand(
            klhelper::CCommand(type, payload.data(), static_cast<std::uint32_t>(payload.size())));
    }

    static klhelper::CCommand Flush(const std::vector<std::uint8_t>& payload)
    {
        return klhelper::CCommand(klhelper::CMD_UDP_FLUSHSENDBUFFER, payload.data(),
                                  static_cast<std::uint32_t>(payload.size()));
    }

    std::shared_ptr<klasiolib::UdpCmdBufferFactory> m_factory =
        std::make_shared<klasiolib::UdpCmdBufferFactoryPlc>(
            std::make_shared<klasiolib::UdpStatisticsCollector>());
};

TEST_F(UdpFlushSendBufferTest, OneEntryHasTheGoldenLayout)
{
    const auto datagram = Datagram(120, 4, 0x11);
    const auto commands = klasiolib::BuildFlushSendBufferCommands({{5, datagram}});
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].GetCommandType(), klhelper::CMD_UDP_FLUSHSENDBUFFER);
    // Header 12, body 4 + 9, one id, complete; id 5; the held short frame.
    const std::string frame =
        kltest::ToHex(datagram->GetStreamBuf().Data(), datagram->GetStreamBuf().Size());
    EXPECT_EQ(frame.substr(0, 10), "1724780400");
    EXPECT_EQ(kltest::ToHex(commands[0].GetData(), commands[0].GetLength()),
              "0c000d000100000001000000"
              "05000000" +
                  frame);
}

TEST_F(UdpFlushSendBufferTest, ManyEntriesAreCutAndOnlyTheLastCommandIsComplete)
{
    FlushEntries entries;
    for (std::uint32_t id = 1; id <= 7; ++id)
    {
        entries.emplace_back(id, Datagram(120, 10000, static_cast<std::uint8_t>(id)));
    }
    const auto commands = klasiolib::BuildFlushSendBufferCommands(entries);
    // Three entries of 4 + 10005 bytes fit in 32,756, a fourth does not.
    ASSERT_EQ(commands.size(), 3u);
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 0; i < commands.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_LE(commands[i].GetLength(), klhelper::CCommand::kMaxPayloadLength);
        EXPECT_EQ(commands[i].GetData()[8], i + 1 == commands.size() ? 1 : 0);
        ASSERT_NO_THROW(klasiolib::CheckValidFlushSendBufferCmd(commands[i]));
        const auto flush = klasiolib::ReadFlushSendBufferCmd(commands[i]);
        ASSERT_EQ(flush.commands.size(), flush.globalIds.size());
        for (std::size_t k = 0; k < flush.commands.size(); ++k)
        {
            ids.push_back(flush.globalIds[k]);
            EXPECT_EQ(flush.commands[k].GetLength(), 10000u);
            EXPECT_EQ(flush.commands[k].GetData()[0], flush.globalIds[k]);
        }
    }
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(klasiolib::BuildFlushSendBufferCommands({}).empty());
}

TEST_F(UdpFlushSendBufferTest, AnEntryThatFitsInNoCommandIsLeftOutAndTheWalkGoesOn)
{
    const auto huge = Datagram(120, 32768);
    std::vector<klasiolib::UdpCmdBufferPtr> leftOut;
    const auto commands = klasiolib::BuildFlushSendBufferCommands(
        {{1, Datagram(120, 8)}, {2, huge}, {3, Datagram(120, 8)}}, &leftOut);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].GetData()[8], 1);
    EXPECT_EQ(klasiolib::ReadFlushSendBufferCmd(commands[0]).globalIds,
              (std::vector<std::uint32_t>{1, 3}));
    ASSERT_EQ(leftOut.size(), 1u);
    EXPECT_EQ(leftOut[0], huge);

    // When the left-out entry is the last, the command before is complete.
    const auto tail = klasiolib::BuildFlushSendBufferCommands({{1, Datagram(120, 8)}, {2, huge}});
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].GetData()[8], 1);
}

TEST_F(UdpFlushSendBufferTest, MalformedPayloadsAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* name;
        std::string hex;
        const char* reason;  // null: accepted
    };
    const Case cases[] = {
        {"empty", "", "length < sizeof(uint16_t)"},
        {"one byte", "0c", "length < sizeof(uint16_t)"},
        {"header cut", "0c000000", "length < headerSize"},
        {"header beyond payload", "28000000000000000000000000000000", "length < headerSize"},
        {"header below 12", "08000000000000000000000000000000", "length < headerSize"},
        {"ids beyond payload", "0c000400ffffffff0000000000000000", "length < globalIDs"},
        {"ids beyond body", "0c00040002000000000000000000000000000000", "length < globalIDs"},
        {"body beyond payload", "0c00640000000000000000000000000000000000",
         "length < serializedBufferSize"},
        {"header and body beyond payload", "0c000800000000000000000000000000",
         "length < serializedBufferSize"},
        {"no commands", "0c000000000000000100000000", nullptr},
        {"one id", "0c000400010000000000000005000000", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const klhelper::CCommand command = Flush(kltest::FromHex(c.hex));
        if (c.reason == nullptr)
        {
            EXPECT_NO_THROW(klasiolib::CheckValidFlushSendBufferCmd(command));
            continue;
        }
        try
        {
            klasiolib::CheckValidFlushSendBufferCmd(command);
            ADD_FAILURE() << "accepted";
        }
        catch (const klhelper::CException& exception)
        {
            EXPECT_EQ(std::string(exception.what()),
                      std::string("CheckValidFlushSendBufferCmd(): ") + c.reason);
        }
    }
}

TEST_F(UdpFlushSendBufferTest, ACommandPartThatEndsEarlyGivesFewerCommandsThanIds)
{
    const auto first = Datagram(120, 4, 0x01);
    const auto second = Datagram(120, 4, 0x02);
    const auto commands = klasiolib::BuildFlushSendBufferCommands({{1, first}, {2, second}});
    ASSERT_EQ(commands.size(), 1u);
    std::vector<std::uint8_t> payload(commands[0].GetData(),
                                      commands[0].GetData() + commands[0].GetLength());
    // Cut the second frame short and shrink the body to match.
    payload.resize(payload.size() - 3);
    klasiolib::WriteU16LE(payload.data() + 2,
                          static_cast<std::uint16_t>(klasiolib::ReadU16LE(payload.data() + 2) - 3));
    const klhelper::CCommand cut = Flush(payload);
    ASSERT_NO_THROW(klasiolib::CheckValidFlushSendBufferCmd(cut));
    const auto flush = klasiolib::ReadFlushSendBufferCmd(cut);
    EXPECT_EQ(flush.globalIds.size(), 2u);
    ASSERT_EQ(flush.commands.size(), 1u);
    EXPECT_EQ(flush.commands[0].GetData()[0], 0x01);
}

}  // namespace
