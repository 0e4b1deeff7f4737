// The identify record: what this side sends, how received records of every
// size and version read, and what an incoming session does with them.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/CommandTypes.h"
#include "settings/network/FeatureMasks.h"
#include "tests/support/LogFileCapture.h"
#include "tests/transport/SessionTestSupport.h"
#include "transport/base/AsioLibError.h"
#include "transport/connections/CCommandStreamParser.h"
#include "transport/sessions/keepalive/IdentifyRecord.h"

namespace klasiolib
{
namespace identifytest
{
using namespace std::chrono_literals;
using kltest::WaitForTransport;

std::vector<std::uint8_t> Words(std::vector<std::uint32_t> words, std::size_t size)
{
    std::vector<std::uint8_t> bytes(std::max<std::size_t>(size, words.size() * 4));
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        klhelper::WriteLE32(bytes.data() + 4 * i, words[i]);
    }
    bytes.resize(size);
    return bytes;
}

TEST(IdentifyRecordTest, ThisSidesRecordIsExact)
{
    kltest::TransportEnvironment environment;
    kltest::SetClientID(environment, 987654321);
    IdentifyRecord record;
    FillIdentifyCommandData(record);
    const klhelper::CCommand command = MakeIdentifyCommand(record);
    EXPECT_EQ(klhelper::CMD_IDENTIFY, command.GetCommandType());
    const auto settings = GetTransportSettings();
    const std::vector<std::uint8_t> expected =
        Words({987654321, 0, 0, 2, 41, 0x000161D7, klclientbase::GetSupportedFeatures(settings),
               klclientbase::GetSupportedFeatures2(settings)},
              32);
    EXPECT_EQ(expected, std::vector<std::uint8_t>(command.GetData(),
                                                  command.GetData() + command.GetLength()));
    // Read back, this side's record gives every field.
    const auto parsed = ParseIdentifyRecord(command.GetData(), command.GetLength());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(record.supportedFeatures, parsed->supportedFeatures);
    EXPECT_EQ(record.supportedFeatures2, parsed->supportedFeatures2);
}

TEST(IdentifyRecordTest, ReceivedRecordsReadByTheirSizeVersionAndFlags)
{
    struct Case
    {
        std::size_t size;
        std::uint32_t version;
        std::uint32_t flags;
        // Expected fields 2, 5, 6, 7 (0, 1, 3 and 4 are always read).
        std::uint32_t word2;
        std::uint32_t featureFlags;
        std::uint32_t supported;
        std::uint32_t supported2;
    };
    const Case cases[] = {{20, 41, 0x4100, 0, 0, 0, 0},       {24, 41, 0x4100, 0, 0, 0, 0},
                          {31, 41, 0x4100, 0, 0, 0, 0},       {32, 41, 0x4100, 7, 0x4100, 66, 77},
                          {32, 41, 0x0100, 7, 0x0100, 66, 0}, {32, 41, 0x4000, 7, 0x4000, 0, 77},
                          {32, 41, 0x0010, 7, 0x0010, 0, 0},  {32, 40, 0x4100, 7, 0, 0, 0},
                          {32, 36, 0x4100, 7, 0, 0, 0},       {40, 41, 0x4100, 7, 0x4100, 66, 77}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.size << " bytes, version " << c.version << ", flags " << c.flags);
        const auto bytes = Words({11, 5, 7, 2, c.version, c.flags, 66, 77}, c.size);
        const auto record = ParseIdentifyRecord(bytes.data(), bytes.size());
        ASSERT_TRUE(record);
        EXPECT_EQ(11u, record->clientID);
        EXPECT_EQ(5u, record->word1);
        EXPECT_EQ(c.word2, record->word2);
        EXPECT_EQ(2u, record->word3);
        EXPECT_EQ(c.version, record->version);
        EXPECT_EQ(c.featureFlags, record->featureFlags);
        EXPECT_EQ(c.supported, record->supportedFeatures);
        EXPECT_EQ(c.supported2, record->supportedFeatures2);
    }
    const auto shortRecord = Words({1, 2, 3, 4, 41}, 19);
    EXPECT_FALSE(ParseIdentifyRecord(shortRecord.data(), shortRecord.size()));
}

// Counts what IdentifyReceived saw.
class IdentifyCounter : public IProcessCommandHandler
{
public:
    IdentifyCounter(RemoteSession& session, std::shared_ptr<std::atomic<int>> count)
        : IProcessCommandHandler(session), m_Count(std::move(count))
    {
    }
    void IdentifyReceived(const IdentifyRecord&) override { ++*m_Count; }

private:
    const std::shared_ptr<std::atomic<int>> m_Count;
};

// A raw peer that sends identify records and reads what comes back.
class IdentifyingPeer
{
public:
    explicit IdentifyingPeer(std::uint16_t port) : m_Socket(m_Service)
    {
        m_Socket.connect({boost::asio::ip::address_v4::loopback(), port});
    }

    void Send(const std::vector<std::uint8_t>& payload)
    {
        std::vector<std::uint8_t> frame;
        klhelper::CCommand(klhelper::CMD_IDENTIFY, payload.data(),
                           static_cast<std::uint32_t>(payload.size()))
            .WriteTo(frame);
        boost::asio::write(m_Socket, boost::asio::buffer(frame));
    }

    // The session IDs of the CMD_SESSIONID frames that came within a moment.
    std::vector<std::uint32_t> SessionIDsReceived()
    {
        std::this_thread::sleep_for(300ms);
        std::vector<std::uint32_t> ids;
        while (m_Socket.available() > 0)
        {
            std::vector<std::uint8_t> bytes(m_Socket.available());
            boost::asio::read(m_Socket, boost::asio::buffer(bytes));
            m_Parser.Append(bytes.data(), bytes.size());
        }
        for (;;)
        {
            klhelper::CCommand command;
            CCommandHeader header;
            if (m_Parser.Parse(command, header))
            {
                return ids;
            }
            if (command.GetCommandType() == klhelper::CMD_SESSIONID && command.GetLength() >= 8)
            {
                ids.push_back(klhelper::ReadLE32(command.GetData() + 4));
            }
        }
    }

private:
    boost::asio::io_context m_Service;
    boost::asio::ip::tcp::socket m_Socket;
    CCommandStreamParser m_Parser;
};

TEST(IdentifyRecordTest, AnIncomingSessionTakesTheRecordAndAnswersWithItsSessionID)
{
    struct Case
    {
        std::size_t size;
        std::uint32_t version;
        bool sessionID;
        std::uint32_t featureFlags;
    };
    const Case cases[] = {{32, 36, false, 0},
                          {32, 40, true, 0},
                          {32, 41, true, 0x161D7},
                          {24, 41, true, 0},
                          {20, 36, false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, version " << c.version);
        kltest::TransportEnvironment environment;
        kltest::LogFileCapture log(klhelper::LogLevelError);
        auto count = std::make_shared<std::atomic<int>>(0);
        IncomingSessionFactories factories;
        factories.commandHandler = [count](RemoteSession& session)
        { return std::unique_ptr<IProcessCommandHandler>(new IdentifyCounter(session, count)); };
        auto server =
            CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp, factories);
        IdentifyingPeer peer(server->GetPort());
        const auto record = Words({31337, 0, 0, 2, c.version, 0x161D7, 1, 2}, c.size);
        peer.Send(record);
        ASSERT_TRUE(WaitForTransport([&] { return *count == 1; }));
        const auto session = RemoteSessionManager::FindIncomingSessionOfClient(
            31337, SessionType::SessionType_Unknown, nullptr);
        ASSERT_TRUE(session);
        EXPECT_EQ(c.featureFlags != 0, session->HasFeatureFlag(kFeatureRouterCommands));
        EXPECT_EQ(c.sessionID, session->SupportsEndSession());
        std::vector<std::uint32_t> ids = peer.SessionIDsReceived();
        EXPECT_EQ(c.sessionID ? 1u : 0u, ids.size());

        // The same client again: the record is replaced and the same ID sent.
        peer.Send(record);
        ASSERT_TRUE(WaitForTransport([&] { return *count == 2; }));
        const std::vector<std::uint32_t> again = peer.SessionIDsReceived();
        EXPECT_EQ(ids, again);
        // Another client ID on the same session is refused, nothing applied.
        peer.Send(Words({4242, 0, 0, 2, 41, 0x161D7, 1, 2}, 32));
        EXPECT_TRUE(log.WaitForLine("ReceiveCmdIdentify(): ClientID 4242 already set (31337)"));
        EXPECT_EQ(2, count->load());
        EXPECT_EQ(31337u, session->GetClientID());
        peer.Send(Words({1, 2}, 19));
        EXPECT_TRUE(log.WaitForLine("ReceiveCmdIdentify(): CCommand has wrong size (19 Bytes)"));
    }
}

}  // namespace identifytest
}  // namespace klasiolib
