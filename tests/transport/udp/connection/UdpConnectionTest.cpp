// The UDP socket, the connection's own rules (local ID, packet size) and the
// set-up facade's reading of the partner's flag word, and the carrier
// factory's refusals for UDP connections.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <string>

#include <boost/asio/ip/address_v6.hpp>

#include "core/errors/CException.h"
#include "core/io/IOStrand.h"
#include "tests/support/LogFileCapture.h"
#include "tests/transport/SessionTestSupport.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "tests/transport/udp/UdpSenderProbe.h"
#include "transport/carriers/CarrierFactory.h"
#include "transport/udp/buffers/UdpCmdBufferFactory.h"
#include "transport/udp/buffers/UdpCmdBufferHandle.h"
#include "transport/udp/connection/CUdpConnection.h"
#include "transport/udp/connection/EmergingUdpConnection.h"
#include "transport/udp/connection/NativeUdpSocket.h"

namespace
{

template <typename Work>
void OnConnectionStrand(klasiolib::CUdpConnection& connection, Work work)
{
    auto done = std::make_shared<std::promise<void>>();
    connection.GetStrand().Post(
        [done, work]
        {
            work();
            done->set_value();
        });
    done->get_future().wait();
}

class UdpConnectionTest : public ::testing::Test
{
protected:
    ~UdpConnectionTest() override
    {
        for (const auto& connection : connections)
        {
            connection->Close(false);
        }
        kltest::WaitForIOWorker();
    }

    std::shared_ptr<klasiolib::CUdpConnection> Make()
    {
        connections.push_back(klasiolib::CUdpConnection::PlcFactory());
        return connections.back();
    }

    kltest::TransportEnvironment environment;
    std::vector<std::shared_ptr<klasiolib::CUdpConnection>> connections;
};

TEST_F(UdpConnectionTest, ANewSocketIsBoundToAnEphemeralPortAndAimsAtTheDefaultPort)
{
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    auto socket = klasiolib::NativeUdpSocket::Create();
    boost::system::error_code error;
    const auto local = socket->LocalEndpoint(error);
    EXPECT_FALSE(error);
    EXPECT_NE(local.port(), 0);
    EXPECT_EQ(socket->RemoteEndpoint().address().to_string(), "0.0.0.0");
    EXPECT_EQ(socket->RemoteEndpoint().port(), 5938);
    EXPECT_EQ(klasiolib::CreateSocketOption(*socket, 0), nullptr);
    EXPECT_NE(klasiolib::CreateSocketOption(*socket, 1), nullptr);

    socket->Shutdown(7);
    EXPECT_FALSE(socket->IsOpen());
    socket->Shutdown(7);
    EXPECT_FALSE(log.Contains("NativeUdpSocket"));
    socket->LocalEndpoint(error);
    EXPECT_TRUE(error);
}

TEST_F(UdpConnectionTest, LocalIdIsClientIdPlusConnectionNumberAndPacketSizeOnlyRises)
{
    kltest::SetClientID(environment, 70000);
    const auto connection = Make();
    EXPECT_EQ(connection->GetLocalID(),
              static_cast<std::uint16_t>(70000 + connection->GetConnectionNumber()));
    EXPECT_EQ(connection->GetConnectionKind(), 6);
    EXPECT_EQ(connection->GetMaxPacketSize(), 448);
    OnConnectionStrand(*connection,
                       [connection]
                       {
                           EXPECT_EQ(connection->RaiseMaxPacketSize(900), 900);
                           EXPECT_EQ(connection->RaiseMaxPacketSize(300), 900);
                           EXPECT_EQ(connection->RaiseMaxPacketSize(2000), 1008);
                       });
}

// Until a set-up machine chose the peer, the partner ID alone decides; from
// then on, before the carrier's transmission starts too, a datagram from
// any other endpoint (another port, another host) is dropped and counted,
// whether it comes off the socket or the set-up hands it on. A datagram
// with a wrong ID from the peer marks the end of each round: it counts too.
TEST_F(UdpConnectionTest, OnceThePeerIsChosenOnlyItsEndpointIsHeard)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    const auto connection = Make();
    const std::uint16_t kPartner = 0x1234;
    const klhelper::CCommand command = kltest::NumberedPayloadCommand(120, 7, 16);
    const std::vector<std::uint8_t> right = kltest::NumberedDatagram(command, kPartner);
    const std::vector<std::uint8_t> wrongID = kltest::NumberedDatagram(command, kPartner + 1);
    kltest::ForeignUdpSocket peer("127.0.0.1");
    kltest::ForeignUdpSocket otherPort("127.0.0.1");
    kltest::ForeignUdpSocket otherHost("127.0.0.2");
    const auto target = kltest::LoopbackEndpointOf(*connection);
    const auto countReaches = [&](std::uint32_t count)
    {
        EXPECT_TRUE(kltest::WaitForTransport(
            [&] { return kltest::CountedWrongAddress(*connection, log) >= count; }));
        kltest::WaitForIOWorker();
        EXPECT_EQ(kltest::CountedWrongAddress(*connection, log), count);
    };
    OnConnectionStrand(*connection, [&] { connection->SetPartnerID(kPartner); });
    connection->StartRead();

    otherPort.SendTo(right, target);
    peer.SendTo(wrongID, target);
    countReaches(1);

    OnConnectionStrand(*connection,
                       [&] { connection->GetSocket().RemoteEndpoint() = peer.Local(); });
    otherPort.SendTo(right, target);
    otherHost.SendTo(right, target);
    peer.SendTo(right, target);
    peer.SendTo(wrongID, target);
    countReaches(4);

    const auto handOn = [&](const kltest::ForeignUdpSocket& from)
    {
        const klasiolib::UdpCmdBufferPtr buffer =
            connection->GetBufferFactory()->CreateForReceive();
        const klasiolib::UdpBufferSequence parts =
            buffer->GetReceiveBuffers(klasiolib::kUdpReceivePayload);
        std::size_t offset = 0;
        for (std::size_t i = 0; i < parts.count && offset < right.size(); ++i)
        {
            const std::size_t n = std::min(parts.parts[i].size, right.size() - offset);
            std::memcpy(parts.parts[i].data, right.data() + offset, n);
            offset += n;
        }
        connection->DeliverDatagram({}, right.size(), buffer, from.Local());
    };
    SCOPED_TRACE("handed on by the set-up");
    handOn(peer);
    handOn(otherHost);
    countReaches(5);
}

TEST_F(UdpConnectionTest, ThePartnersFlagWordSetsActiveWideDetachAndTransmissionControl)
{
    struct Case
    {
        std::uint16_t flags;
        bool activeBefore;
        bool activeAfter;
        std::uint32_t detach;
        bool logged;
    };
    const Case cases[] = {
        {0x8003, true, true, 1, false},
        {0x8000, true, false, 0, true},
        {0x8002, true, false, 1, true},
        {0x0002, true, true, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        const auto connection = Make();
        auto emerging = std::make_shared<klasiolib::EmergingUdpConnection>(connection, nullptr);
        OnConnectionStrand(*connection,
                           [&]
                           {
                               emerging->SetActive(c.activeBefore);
                               emerging->ApplyDetachFlags(c.flags);
                           });
        EXPECT_EQ(emerging->IsActive(), c.activeAfter);
        EXPECT_EQ(emerging->GetDetachValue(), c.detach);
        EXPECT_EQ(log.Contains("HolePunchingConnection.DetachPassiveCarrier"), c.logged);
    }

    const auto connection = Make();
    auto emerging = std::make_shared<klasiolib::EmergingUdpConnection>(connection, nullptr);
    OnConnectionStrand(*connection,
                       [&]
                       {
                           emerging->ApplyActiveFlag(0x0200);
                           emerging->ApplyWideFlag(0x0400);
                           emerging->SetMaxPacketSize(100);
                       });
    EXPECT_TRUE(emerging->IsActive());
    EXPECT_TRUE(emerging->IsWide());
    EXPECT_EQ(connection->GetMaxPacketSize(), 448);
    // Handed over active: not passive.
    EXPECT_EQ(emerging->TakeConnection(), connection);
    EXPECT_FALSE(connection->IsPassive());
}

TEST_F(UdpConnectionTest, ARemoteEndpointThatIsNotIpv4FailsTheSetUpInsteadOfThrowing)
{
    const auto connection = Make();
    auto emerging = std::make_shared<klasiolib::EmergingUdpConnection>(connection, nullptr);
    bool applied = true;
    OnConnectionStrand(*connection,
                       [&]
                       {
                           emerging->GetRemoteEndpoint() = klasiolib::IUdpSocket::Endpoint(
                               boost::asio::ip::address_v6::loopback(), 5938);
                           applied = emerging->ApplyRemoteEndpoint();
                       });
    EXPECT_FALSE(applied);
    OnConnectionStrand(*connection,
                       [&]
                       {
                           emerging->GetRemoteEndpoint() = klasiolib::IUdpSocket::Endpoint(
                               boost::asio::ip::make_address_v4("127.0.0.2"), 4711);
                           applied = emerging->ApplyRemoteEndpoint();
                       });
    EXPECT_TRUE(applied);
    EXPECT_EQ(connection->GetRemoteIP(), 0x7F000002u);
    EXPECT_EQ(connection->GetRemotePort(), 4711);
}

TEST_F(UdpConnectionTest, TheCarrierFactoryRefusesUdpConnectionsForOtherSlots)
{
    const auto connection = Make();
    struct Case
    {
        klasiolib::CarrierType type;
        const char* text;
    };
    const Case cases[] = {
        {klasiolib::CarrierType_None,
         "CarrierFactory::CreateUdpCarrier: resulting carrier is ambiguous"},
        {klasiolib::CarrierType_Router,
         "CarrierFactory::CreateUdpCarrier: incompatible connection"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        try
        {
            klasiolib::CarrierFactory::CreateCarrier(connection, nullptr, 8192, c.type, false);
            ADD_FAILURE() << "no exception";
        }
        catch (const klhelper::CException& exception)
        {
            EXPECT_EQ(std::string(exception.what()), c.text);
        }
    }
}

}  // namespace
