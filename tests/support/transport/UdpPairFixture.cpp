#include "tests/support/transport/UdpPairFixture.h"

#include <future>

#include <boost/asio/ip/address_v4.hpp>

#include "core/io/IOStrand.h"
#include "transport/udp/CUdpConnection.h"
#include "transport/udp/IUdpSocket.h"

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

void AimAt(klasiolib::CUdpConnection& from, klasiolib::CUdpConnection& to, bool transmissionControl)
{
    boost::system::error_code error;
    const std::uint16_t port = to.GetSocket().LocalEndpoint(error).port();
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

UdpLoopbackPair::UdpLoopbackPair(bool transmissionControl)
    : first(klasiolib::CUdpConnection::PlcFactory()),
      second(klasiolib::CUdpConnection::PlcFactory())
{
    AimAt(*first, *second, transmissionControl);
    AimAt(*second, *first, transmissionControl);
}

UdpLoopbackPair::~UdpLoopbackPair()
{
    first->Close(false);
    second->Close(false);
}

}  // namespace kltest
