#include "tests/support/transport/UdpPairFixture.h"

#include <future>

#include <boost/asio/ip/address_v4.hpp>

#include "core/io/IOStrand.h"
#include "transport/udp/connection/CUdpConnection.h"
#include "transport/udp/connection/IUdpSocket.h"

namespace kltest
{
namespace
{
template <typename Work>
void RunOnUdpStrand(klasiolib::CUdpConnection& connection, Work work)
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

std::uint16_t LocalPort(klasiolib::CUdpConnection& connection)
{
    boost::system::error_code error;
    return connection.GetSocket().LocalEndpoint(error).port();
}

// `port`: where `from` sends to reach `to`.
void AimAt(klasiolib::CUdpConnection& from, klasiolib::CUdpConnection& to, std::uint16_t port,
           bool transmissionControl)
{
    const std::uint16_t partnerID = to.GetLocalID();
    RunOnUdpStrand(
        from,
        [&]
        {
            if (transmissionControl)
            {
                from.ActivateTransmissionControl();
            }
            from.GetSocket().RemoteEndpoint() =
                klasiolib::IUdpSocket::Endpoint(boost::asio::ip::address_v4::loopback(), port);
            from.SetRemoteAddress(boost::asio::ip::address_v4::loopback().to_uint(), port);
            from.SetPartnerID(partnerID);
        });
}
}  // namespace

UdpLoopbackPair::UdpLoopbackPair(bool transmissionControl, bool throughRelay)
    : first(klasiolib::CUdpConnection::PlcFactory()),
      second(klasiolib::CUdpConnection::PlcFactory())
{
    std::uint16_t toSecond = LocalPort(*second);
    std::uint16_t toFirst = LocalPort(*first);
    if (throughRelay)
    {
        relay = std::make_unique<UdpRelayFixture>(toFirst, toSecond);
        toSecond = relay->FirstSidePort();
        toFirst = relay->SecondSidePort();
    }
    AimAt(*first, *second, toSecond, transmissionControl);
    AimAt(*second, *first, toFirst, transmissionControl);
}

UdpLoopbackPair::~UdpLoopbackPair()
{
    first->Close(false);
    second->Close(false);
}

}  // namespace kltest
