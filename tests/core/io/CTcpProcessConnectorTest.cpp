/*
 * Tests the TCP connector over real loopback sockets, with CAcceptServer supplying the server
 * side. RawClient writes and reads plain bytes, so frames can be split, joined or broken at will,
 * while other tests use a second connector or a helper process as the peer. Data, closes and
 * failures reach a recording owner as reasons from the I/O worker, so tests wait for them rather
 * than look at once. A short sleep before a count gives an unwanted extra report time to appear.
 */
#include "core/io/CTcpProcessConnector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/io/CAcceptServer.h"
#include "tests/support/ConnectorTestSupport.h"
#include "tests/support/IoWorkerDrain.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

using namespace std::chrono_literals;

using kltest::ConnectorOwner;
using kltest::RawClient;
using kltest::WaitUntil;
using Reasons = std::vector<CProcessConnector::EventFuncError>;

std::vector<std::uint8_t> FrameBytes(const BCommand& command)
{
    return *IpcFrame::Build(command);
}

// A header and payload as given, for frames that break the rules.
std::vector<std::uint8_t> RawFrame(std::uint16_t headerSize, std::uint32_t payloadLength,
                                   const std::string& payload)
{
    // The header is 8 bytes, little-endian: header size at 0, the value 1 at 2, payload length at
    // 4. Both sizes are written as given and need not match the payload: RawFrame(8, 100,
    // "partial") announces 100 bytes and carries 7.
    std::vector<std::uint8_t> bytes(8);
    WriteLE16(bytes.data(), headerSize);
    WriteLE16(bytes.data() + 2, 1);
    WriteLE32(bytes.data() + 4, payloadLength);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// An accept server on an ephemeral loopback port whose connectors report to
// one recording owner.
class TcpConnectorTest : public ::testing::Test
{
protected:
    // Port 0 lets the system choose a free port, which Port() then reports. With readOnData false
    // the owner only records notifications, and the commands stay in the connector.
    explicit TcpConnectorTest(bool readOnData = true)
        : m_owner(std::make_shared<ConnectorOwner>(readOnData)),
          m_server(CAcceptServer::Create(0, m_owner->Function()))
    {
    }
    // Does not wait for the I/O worker, so sockets of this test may still be closing when the next
    // one begins. A test that counts descriptors has to drain the worker first.
    ~TcpConnectorTest() override { m_server->Stop(); }

    std::uint16_t Port() const { return m_server->GetPort(); }

    // The server side of the n-th accepted connection (counting from 1).
    std::shared_ptr<CProcessConnector> Accepted(std::size_t n) const
    {
        // Accepting happens on the I/O worker, so a client that is already connected may not be
        // listed yet. Gives null when the wait runs out. The number is a place in the current
        // list: closed connectors keep theirs, while a removed one moves the later ones up.
        if (!WaitUntil([this, n] { return m_server->GetConnectors()->size() >= n; }))
        {
            return nullptr;
        }
        return m_server->GetConnectors()->at(n - 1);
    }

    // Declared before m_server because the server is created with this owner's function.
    std::shared_ptr<ConnectorOwner> m_owner;
    std::shared_ptr<CAcceptServer> m_server;
};

// Leaves reading to the test, so it can see what ReadBCommand gives after each arrival.
class TcpConnectorManualReadTest : public TcpConnectorTest
{
protected:
    TcpConnectorManualReadTest() : TcpConnectorTest(false) {}

    bool WaitForDataNotifications(std::size_t count) const
    {
        // Asks for at least count notifications: how many arrive depends on how the bytes are
        // split into reads.
        return WaitUntil([this, count]
                         { return m_owner->CountOf(CProcessConnector::DataAvailable) >= count; });
    }
};

TEST_F(TcpConnectorTest, CommandWithoutParametersGoesOutAsTenBytes)
{
    RawClient client(Port());
    ASSERT_TRUE(client.IsConnected());
    const auto connector = Accepted(1);
    ASSERT_NE(nullptr, connector);
    EXPECT_EQ(CProcessConnector::ConnectorTypeTcp, connector->GetConnectorType());
    ASSERT_TRUE(connector->SendBCommand(BCommand(7)));
    const auto bytes = client.Receive(10);
    // 08 00 is the header size, 01 00 the fixed value, 02 00 00 00 the payload length, and 07 00
    // the command itself.
    EXPECT_EQ("08 00 01 00 02 00 00 00 07 00", kltest::ToSpacedHex(bytes.data(), bytes.size()));
    // The client can have the bytes before the worker has counted the finished write, hence the
    // wait.
    ASSERT_TRUE(WaitUntil([&] { return connector->GetBytesSent() == 10; }));
}

TEST_F(TcpConnectorManualReadTest, TwoFramesInOneReadAreReturnedOneAfterTheOther)
{
    RawClient client(Port());
    std::vector<std::uint8_t> both = FrameBytes(kltest::NumberedCommand(1));
    const auto second = FrameBytes(kltest::NumberedCommand(2));
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_TRUE(client.Send(both));
    const auto connector = Accepted(1);
    ASSERT_NE(nullptr, connector);
    // Both frames must be in before the first read. One notification is enough to wait for, since
    // a single read may have brought both.
    ASSERT_TRUE(WaitUntil([&] { return connector->GetBytesReceived() == both.size(); }));
    ASSERT_TRUE(WaitForDataNotifications(1));

    const auto first = connector->ReadBCommand();
    const auto next = connector->ReadBCommand();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, next);
    EXPECT_TRUE(kltest::IsNumberedCommand(*first, 1));
    EXPECT_TRUE(kltest::IsNumberedCommand(*next, 2));
    // Null means that no complete frame is left, not that the connection failed.
    EXPECT_EQ(nullptr, connector->ReadBCommand());
}

TEST_F(TcpConnectorManualReadTest, FrameArrivingOneByteAtATimeIsReturnedWhenComplete)
{
    RawClient client(Port());
    const auto connector = Accepted(1);
    ASSERT_NE(nullptr, connector);
    const auto frame = FrameBytes(kltest::NumberedCommand(9));
    for (std::size_t index = 0; index < frame.size(); ++index)
    {
        ASSERT_TRUE(client.Send(&frame[index], 1));
        // The next byte goes out only after the notification for this one, so no two bytes share a
        // read and the count rises by one each time.
        ASSERT_TRUE(WaitForDataNotifications(index + 1)) << "byte " << index;
        const auto command = connector->ReadBCommand();
        // An incomplete frame gives null and its bytes are kept. A read that dropped them would
        // never reach the command at the last byte.
        if (index + 1 < frame.size())
        {
            ASSERT_EQ(nullptr, command) << "byte " << index;
        }
        else
        {
            ASSERT_NE(nullptr, command);
            EXPECT_TRUE(kltest::IsNumberedCommand(*command, 9));
        }
    }
}

// Whatever breaks the framing closes that one connection with a log line
// that shows lengths only; the server goes on accepting.
TEST_F(TcpConnectorTest, MalformedInputClosesThatConnectionAndTheServerGoesOn)
{
    kltest::LogFileCapture log{50};
    const std::string secret = "hunter2-password";
    // A well-framed payload one byte longer than its command: the length field is raised by 1 and
    // a zero byte appended. The expected line takes 8 header bytes off the size for the payload,
    // and one more for the part that was parsed.
    std::vector<std::uint8_t> trailingByte = FrameBytes(kltest::NumberedCommand(3));
    WriteLE32(trailingByte.data() + 4, ReadLE32(trailingByte.data() + 4) + 1);
    trailingByte.push_back(0);
    const std::string trailingLine =
        "Malformed command of " + std::to_string(trailingByte.size() - 8) + " bytes from PID 0 (" +
        std::to_string(trailingByte.size() - 9) + " bytes parsed)";
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string logLine;
    };
    const std::string garbage = "GET / HTTP/1.1\r\nAuthorization: " + secret + "\r\n\r\n";
    // The cases fail at different stages. Garbage fails on the header size: its first two bytes,
    // 'G' (0x47) and 'E' (0x45), read little-endian as 0x4547, which is 17735. The 4 GiB frame is
    // refused from its header alone, as its payload never arrives. The last two arrive whole and
    // fail only when the command is parsed.
    const Case cases[] = {
        {"garbage", std::vector<std::uint8_t>(garbage.begin(), garbage.end()),
         "Received wrong Data from PID 0, size=17735, expected 8"},
        {"header size 12", RawFrame(12, 2, "\x07\x00" + secret), "size=12, expected 8"},
        {"header size 0", RawFrame(0, 2, secret), "size=0, expected 8"},
        {"4 GiB frame", RawFrame(8, 0xFFFFFFFFu, secret),
         "Frame of 4294967295 bytes from PID 0 exceeds the limit of 67108864 bytes"},
        {"payload of another length than its command", trailingByte, trailingLine},
        {"payload that does not parse", RawFrame(8, 16, secret), "Malformed command of 16 bytes"},
    };
    std::size_t accepted = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RawClient client(Port());
        ASSERT_TRUE(client.Send(c.bytes));
        // Nothing removes closed connectors from the list here, so the connector of the n-th case
        // stands at place n.
        const auto connector = Accepted(++accepted);
        ASSERT_NE(nullptr, connector);
        EXPECT_TRUE(client.WaitForEnd());
        EXPECT_TRUE(log.WaitForLine(c.logLine)) << log.Text();
        // All connections report to the same owner, so the event has to match this connector. An
        // IOError from an earlier case would otherwise end the wait too soon.
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                for (const auto& event : m_owner->Events())
                {
                    if (event.connector == connector.get() &&
                        event.reason == CProcessConnector::IOError)
                    {
                        return true;
                    }
                }
                return false;
            }));
    }
    EXPECT_EQ(std::string::npos, log.Text().find(secret)) << "payload bytes in the log";

    // A fresh client after all the broken ones shows that the server still accepts and that frames
    // are still read.
    RawClient good(Port());
    ASSERT_TRUE(good.Send(FrameBytes(kltest::NumberedCommand(5))));
    ASSERT_TRUE(m_owner->WaitForCommands(1));
    EXPECT_TRUE(kltest::IsNumberedCommand(*m_owner->Commands().front(), 5));
}

TEST_F(TcpConnectorTest, PeerClosingGivesConnectionClosedOnceAndResetGivesConnectionBroken)
{
    kltest::LogFileCapture log{50};
    {
        // The end of this block closes the socket in the ordinary way, so the server reads an end
        // of stream and reports ConnectionClosed.
        RawClient client(Port());
        ASSERT_NE(nullptr, Accepted(1));
    }
    ASSERT_TRUE(m_owner->WaitForReason(CProcessConnector::ConnectionClosed));
    EXPECT_TRUE(log.WaitForLine("Socket gracefully closed (PID=0)"));

    RawClient resetting(Port());
    ASSERT_NE(nullptr, Accepted(2));
    // Sends 7 of the 100 announced bytes, so the reset hits a connection with an incomplete frame.
    // The pause lets the server read them first.
    ASSERT_TRUE(resetting.Send(RawFrame(8, 100, "partial")));
    std::this_thread::sleep_for(50ms);
    resetting.Reset();
    ASSERT_TRUE(m_owner->WaitForReason(CProcessConnector::ConnectionBroken));
    EXPECT_TRUE(
        log.WaitForLine("Connection broken (PID=0, Error=" + std::to_string(ECONNRESET) + ")"));
    std::this_thread::sleep_for(50ms);
    // The owner serves both connections, so one of each reason means that neither connection
    // reported twice.
    EXPECT_EQ(1u, m_owner->CountOf(CProcessConnector::ConnectionClosed));
    EXPECT_EQ(1u, m_owner->CountOf(CProcessConnector::ConnectionBroken));
}

// A program started later inherits none of them: the listener, the client's
// socket and the accepted one are each opened close-on-exec.
TEST(TcpConnectorDescriptorTest, ListenerAndBothEndsAreCloseOnExec)
{
    // An earlier test's sockets close on the I/O worker: counted before and
    // gone after, they would hide one of the three this test opens.
    ASSERT_TRUE(kltest::WaitForIoWorker());
    const std::set<int> before = kltest::OpenDescriptors();
    auto owner = std::make_shared<ConnectorOwner>();
    auto server = CAcceptServer::Create(0, owner->Function());
    auto clientOwner = std::make_shared<ConnectorOwner>();
    auto client = CTcpProcessConnector::Create(clientOwner->Function());
    ASSERT_TRUE(client->StartClient(server->GetPort(), true));
    ASSERT_TRUE(WaitUntil([&] { return server->GetConnectors()->size() == 1; }));
    // Without this check, an empty list below could also mean that the sockets were not open yet.
    // The three are the listener, the client's socket and the accepted one.
    EXPECT_GE(kltest::OpenDescriptors().size(), before.size() + 3)
        << "not the listener and two ends";
    EXPECT_EQ(std::vector<int>{}, kltest::InheritableSince(before));
    client->Stop();
    server->Stop();
}

TEST_F(TcpConnectorTest, ClientStopSendsWhatIsQueuedAndBothEndsHearConnectionClosed)
{
    auto clientOwner = std::make_shared<ConnectorOwner>();
    auto client = CTcpProcessConnector::Create(clientOwner->Function());
    ASSERT_TRUE(client->StartClient(Port(), true));
    // A client's first DataAvailable tells that the connection stands; nothing has been sent to it
    // at this point.
    ASSERT_TRUE(clientOwner->WaitForReason(CProcessConnector::DataAvailable));
    constexpr std::uint32_t kCount = 200;
    for (std::uint32_t index = 0; index < kCount; ++index)
    {
        ASSERT_TRUE(client->SendBCommand(kltest::NumberedCommand(index)));
    }
    // The sends above only queue their frames. Stop has to let the queue drain before it ends the
    // stream, or the last commands would be missing on the server side.
    client->Stop();
    EXPECT_TRUE(client->IsClosing());

    ASSERT_TRUE(m_owner->WaitForReason(CProcessConnector::ConnectionClosed));
    // No wait is needed: the end of the stream comes behind the last frame, so all commands have
    // been read once ConnectionClosed is reported.
    ASSERT_EQ(kCount, m_owner->CommandCount());
    const auto commands = m_owner->Commands();
    for (std::uint32_t index = 0; index < kCount; ++index)
    {
        ASSERT_TRUE(kltest::IsNumberedCommand(*commands[index], index)) << index;
    }
    // The server end closed in turn; the client hears the end of the stream.
    ASSERT_TRUE(clientOwner->WaitForReason(CProcessConnector::ConnectionClosed));
    EXPECT_EQ((Reasons{CProcessConnector::DataAvailable, CProcessConnector::ConnectionClosed}),
              clientOwner->Reasons());
    EXPECT_FALSE(client->SendBCommand(BCommand(1))) << "sent through a closed connection";
}

TEST_F(TcpConnectorTest, CloseConnectionWithoutReasonNotifiesNobody)
{
    kltest::LogFileCapture log{50};
    auto clientOwner = std::make_shared<ConnectorOwner>();
    auto client = CTcpProcessConnector::Create(clientOwner->Function());
    // Gives this connector's log lines a number of their own, since connectors without a process
    // ID log PID 0.
    client->SetProcessID(4711);
    ASSERT_TRUE(client->StartClient(Port(), true));
    ASSERT_TRUE(clientOwner->WaitForReason(CProcessConnector::DataAvailable));
    // DataAvailable is no failure, and as a close reason it means closing without a report. It
    // also detaches the owner, so the IOError of the second close is logged but reaches nobody.
    client->CloseConnection(CProcessConnector::DataAvailable);
    client->CloseConnection(CProcessConnector::IOError);  // owner already detached
    ASSERT_TRUE(m_owner->WaitForReason(CProcessConnector::ConnectionClosed));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Reasons{CProcessConnector::DataAvailable}, clientOwner->Reasons());
    const std::string text = log.Text();
    const std::string line = "CloseConnection(): PID=4711";
    const auto first = text.find(line);
    ASSERT_NE(std::string::npos, first);
    EXPECT_NE(std::string::npos, text.find(line, first + 1)) << "second close not logged";
}

// The last word of a process that goes away (its disconnect command) is sent
// and then the connection closed at once, from the same thread.
TEST_F(TcpConnectorTest, CommandSentJustBeforeCloseConnectionReachesThePeer)
{
    // A lost command would depend on timing between this thread and the I/O worker, so a single
    // round could pass by luck.
    for (std::uint32_t round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        auto clientOwner = std::make_shared<ConnectorOwner>();
        auto client = CTcpProcessConnector::Create(clientOwner->Function());
        ASSERT_TRUE(client->StartClient(Port(), true));
        ASSERT_TRUE(clientOwner->WaitForReason(CProcessConnector::DataAvailable));
        // The owner collects commands over all rounds, so the arrival shows as a count one higher
        // than before.
        const std::size_t before = m_owner->CommandCount();
        ASSERT_TRUE(client->SendBCommand(kltest::NumberedCommand(round)));
        client->CloseConnection(CProcessConnector::DataAvailable);
        ASSERT_TRUE(WaitUntil([&] { return m_owner->CommandCount() == before + 1; }));
        EXPECT_TRUE(kltest::IsNumberedCommand(*m_owner->Commands().back(), round));
    }
}

// A write of several steps (the peer reads slowly) whose connector is let go
// between them: the steps still under way end quietly, and the worker goes
// on serving other connections.
TEST_F(TcpConnectorTest, ConnectorLetGoDuringALongWriteEndsQuietly)
{
    const std::vector<std::uint8_t> payload(4u << 20, 0x5A);
    BCommand large(1);
    large.AddParam(1, payload.data(), static_cast<std::int32_t>(payload.size()));
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE(round);
        RawClient client(Port());
        ASSERT_TRUE(client.IsConnected());
        // Each round removes its connector from the list again, so the new one is at place 1 every
        // time.
        auto connector = Accepted(1);
        ASSERT_NE(nullptr, connector);
        ASSERT_TRUE(connector->SendBCommand(large));
        ASSERT_TRUE(connector->SendBCommand(large));
        // Takes only 1 MiB of the more than 8 MiB queued, so the writes are most likely still
        // under way when the connector is let go.
        std::thread reader([&client] { client.Receive(1u << 20); });
        // Drops the list's reference, and the reset drops this test's own. From then on, only
        // operations still pending can keep the connector alive.
        m_server->RemoveConnector(connector);
        connector.reset();
        reader.join();
    }
    // All connections share the one worker, so a reply here shows that it outlived the abandoned
    // writes.
    RawClient client(Port());
    ASSERT_TRUE(client.IsConnected());
    const auto connector = Accepted(1);
    ASSERT_NE(nullptr, connector);
    ASSERT_TRUE(connector->SendBCommand(BCommand(7)));
    EXPECT_EQ(10u, client.Receive(10).size());
}

TEST(TcpConnectorConnectTest, RefusedConnectReportsConnectFailedOrBrokenWhenPeerWasRunning)
{
    // A port that was free a moment ago and has no listener.
    std::uint16_t port = 0;
    {
        auto probe = CAcceptServer::Create(0, [](auto, auto) {});
        port = probe->GetPort();
        probe->Stop();
    }
    struct Case
    {
        bool peerKnownRunning;
        CProcessConnector::EventFuncError expected;
    };
    // The refusal is the same in both cases and only the caller's knowledge differs: ConnectFailed
    // when the peer was not known to run, ConnectionBroken when it was.
    for (const Case c : {Case{false, CProcessConnector::ConnectFailed},
                         Case{true, CProcessConnector::ConnectionBroken}})
    {
        SCOPED_TRACE(c.peerKnownRunning ? "peer known running" : "peer not known running");
        auto owner = std::make_shared<ConnectorOwner>();
        auto client = CTcpProcessConnector::Create(owner->Function());
        // True means only that the attempt has begun. The refusal comes later, through the owner.
        ASSERT_TRUE(client->StartClient(port, c.peerKnownRunning));
        ASSERT_TRUE(owner->WaitForReason(c.expected));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(Reasons{c.expected}, owner->Reasons());
    }
}

TEST_F(TcpConnectorTest, FullSendQueueClosesTheConnection)
{
    RawClient client(Port());  // never reads
    const auto connector = Accepted(1);
    ASSERT_NE(nullptr, connector);
    BCommand large(1);
    // Just below the frame limit: the 64 bytes leave room for the command number and the
    // parameter's own fields. Two such frames fit into the send queue; the third does not, and its
    // refusal also closes the connection with IOError.
    const std::vector<std::uint8_t> bytes(IpcFrame::kMaxPayloadLength - 64, 0x5a);
    large.AddParam(1, bytes.data(), static_cast<std::int32_t>(bytes.size()), false);
    EXPECT_TRUE(connector->SendBCommand(large));
    EXPECT_TRUE(connector->SendBCommand(large));
    EXPECT_FALSE(connector->SendBCommand(large));
    ASSERT_TRUE(m_owner->WaitForReason(CProcessConnector::IOError));

    BCommand tooLarge(1);
    // The data alone is as large as the whole payload may be, so the command number and parameter
    // fields push the frame over the limit.
    const std::vector<std::uint8_t> more(IpcFrame::kMaxPayloadLength, 0x5a);
    tooLarge.AddParam(1, more.data(), static_cast<std::int32_t>(more.size()), false);
    auto other = CTcpProcessConnector::Create(nullptr);
    EXPECT_FALSE(other->SendBCommand(tooLarge)) << "a frame above the limit was accepted";
}

// The peer goes while frames wait to be written: the pending write fails,
// the queued frames are dropped, the connection closes and the owner hears
// of the end once, whichever of the write and the read fails first.
TEST_F(TcpConnectorTest, FailedWriteDropsTheQueueClosesAndTheOwnerHearsOnce)
{
    kltest::LogFileCapture log{50};
    RawClient client(Port());  // reads nothing, so the first frame stays half-written
    const auto connector = std::dynamic_pointer_cast<CTcpProcessConnector>(Accepted(1));
    ASSERT_NE(nullptr, connector);
    BCommand large(1);
    const std::vector<std::uint8_t> bytes(16 * 1024 * 1024, 0x5a);
    large.AddParam(1, bytes.data(), static_cast<std::int32_t>(bytes.size()), false);
    // The size of the whole frame, header included, which is what the queue counts. A frame stays
    // counted in full until it is completely written, so two queued frames give exactly twice this
    // value.
    const std::uint64_t frameSize = IpcFrame::Build(large)->size();
    ASSERT_TRUE(connector->SendBCommand(large));
    ASSERT_TRUE(connector->SendBCommand(large));
    EXPECT_EQ(2 * frameSize, connector->GetQueuedSendBytes());
    std::this_thread::sleep_for(100ms);
    // Bytes count as sent only once their frame is finished. The socket has taken part of the
    // first frame, yet the value is still 0.
    EXPECT_EQ(0u, connector->GetBytesSent()) << "the first frame went out whole";

    // The reset fails both the pending write and the pending read. Either may be handled first,
    // and the second failure must find the connection already closed and report nothing.
    client.Reset();
    EXPECT_TRUE(log.WaitForLine("CTcpProcessConnector::HandleWrite error sending to process 0"))
        << log.Text();
    // The queue is emptied on the worker, possibly after the log line is written, so this is
    // waited for as well.
    EXPECT_TRUE(WaitUntil([&] { return connector->GetQueuedSendBytes() == 0; }))
        << connector->GetQueuedSendBytes() << " bytes still queued";
    ASSERT_TRUE(m_owner->WaitForReason(CProcessConnector::ConnectionBroken));
    EXPECT_TRUE(log.WaitForLine("CTcpProcessConnector::CloseConnection(): PID=0"));
    EXPECT_FALSE(connector->SendBCommand(BCommand(1))) << "sent through a closed connection";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Reasons{CProcessConnector::ConnectionBroken}, m_owner->Reasons());
}

// --- Two processes: the helper program is the other end.

using kltest::PeerProcess;

TEST_F(TcpConnectorTest, TenThousandRecordsSplitAtOddOffsetsArriveInOrderBothWays)
{
    constexpr std::uint32_t kCount = 10000;
    // Echoes each command on the connector it came from. Set before the peer starts, so no command
    // can arrive without being answered.
    m_owner->onCommand = [](CProcessConnector& connector, const BCommand& command)
    { connector.SendBCommand(command); };
    PeerProcess peer({"raw-exchange", std::to_string(Port()), std::to_string(kCount)});
    ASSERT_TRUE(peer.IsStarted());

    ASSERT_TRUE(m_owner->WaitForCommands(kCount));
    // The exit code carries the peer's own comparison of the echoes, so this covers the way back
    // and the loop below the way there.
    EXPECT_EQ(0, peer.Wait()) << "the peer's check of the echoed records failed";
    const auto commands = m_owner->Commands();
    ASSERT_EQ(kCount, commands.size());
    for (std::uint32_t index = 0; index < kCount; ++index)
    {
        ASSERT_TRUE(kltest::IsNumberedCommand(*commands[index], index)) << "record " << index;
    }
    // Several frames completed by one read, and frames split across reads.
    std::size_t most = 0;
    // commandsRead tells how many commands one notification took out. A maximum above 1 shows
    // frames that arrived together, and more than one notification shows that the data did not all
    // come in a single read.
    for (const auto& event : m_owner->Events())
    {
        most = std::max(most, event.commandsRead);
    }
    EXPECT_GT(most, 1u);
    EXPECT_GT(m_owner->CountOf(CProcessConnector::DataAvailable), 1u);
    ASSERT_TRUE(m_owner->WaitForReason(CProcessConnector::ConnectionClosed));
}

TEST_F(TcpConnectorTest, ConnectorInAnotherProcessEchoesAndEndsWhenThisSideStops)
{
    constexpr std::uint32_t kCount = 10000;
    PeerProcess peer({"connector-echo", std::to_string(Port())});
    ASSERT_TRUE(peer.IsStarted());
    const auto connector = Accepted(1);
    ASSERT_NE(nullptr, connector);
    for (std::uint32_t index = 0; index < kCount; ++index)
    {
        ASSERT_TRUE(connector->SendBCommand(kltest::NumberedCommand(index)));
    }
    // What the owner receives here are the echoes, so the order check covers the way out and the
    // way back together.
    ASSERT_TRUE(m_owner->WaitForCommands(kCount));
    const auto commands = m_owner->Commands();
    for (std::uint32_t index = 0; index < kCount; ++index)
    {
        ASSERT_TRUE(kltest::IsNumberedCommand(*commands[index], index)) << "record " << index;
    }
    // The ending passes both ways: the peer hears ConnectionClosed, closes its end and exits with
    // 0, and only then does this side's owner hear the same reason.
    connector->Stop();
    EXPECT_EQ(0, peer.Wait()) << "the peer did not hear ConnectionClosed";
    ASSERT_TRUE(m_owner->WaitForReason(CProcessConnector::ConnectionClosed));
}

TEST_F(TcpConnectorTest, PeerProcessKilledGivesConnectionClosed)
{
    auto peer = std::make_unique<PeerProcess>(
        std::vector<std::string>{"connector-echo", std::to_string(Port())});
    ASSERT_TRUE(peer->IsStarted());
    ASSERT_NE(nullptr, Accepted(1));
    // The system closes a killed process's sockets. Nothing was sent to the peer, so no unread
    // data turns that close into a reset, and the reason is ConnectionClosed rather than
    // ConnectionBroken.
    peer.reset();  // killed
    ASSERT_TRUE(m_owner->WaitForReason(CProcessConnector::ConnectionClosed));
}

}  // namespace
}  // namespace klhelper
