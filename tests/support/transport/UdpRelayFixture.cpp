#include "tests/support/transport/UdpRelayFixture.h"

#include <array>
#include <future>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>

namespace kltest
{
using boost::asio::ip::udp;

struct UdpRelayFixture::Impl
{
    Impl(std::uint16_t firstPort, std::uint16_t secondPort)
        : firstSide(service, udp::endpoint(boost::asio::ip::address_v4::loopback(), 0)),
          secondSide(service, udp::endpoint(boost::asio::ip::address_v4::loopback(), 0)),
          first(boost::asio::ip::address_v4::loopback(), firstPort),
          second(boost::asio::ip::address_v4::loopback(), secondPort)
    {
    }

    // Receives on `in` and passes each datagram on through `out` to `to`.
    void Forward(udp::socket& in, udp::socket& out, const udp::endpoint& to, bool fromFirst,
                 std::array<std::uint8_t, 65536>& buffer)
    {
        in.async_receive_from(boost::asio::buffer(buffer), fromFirst ? upSender : downSender,
                              [this, &in, &out, &to, fromFirst, &buffer](
                                  const boost::system::error_code& error, std::size_t count)
                              {
                                  if (error == boost::asio::error::operation_aborted)
                                  {
                                      return;
                                  }
                                  if (!error)
                                  {
                                      const std::vector<std::uint8_t> datagram(
                                          buffer.begin(), buffer.begin() + count);
                                      int copies = 1;
                                      {
                                          std::lock_guard<std::mutex> lock(mutex);
                                          if (rule)
                                          {
                                              copies = rule(fromFirst, datagram);
                                          }
                                      }
                                      for (int i = 0; i < copies; ++i)
                                      {
                                          boost::system::error_code ignored;
                                          out.send_to(boost::asio::buffer(datagram), to, 0,
                                                      ignored);
                                      }
                                  }
                                  Forward(in, out, to, fromFirst, buffer);
                              });
    }

    boost::asio::io_context service;
    udp::socket firstSide;
    udp::socket secondSide;
    const udp::endpoint first;
    const udp::endpoint second;
    udp::endpoint upSender;
    udp::endpoint downSender;
    std::array<std::uint8_t, 65536> up{};
    std::array<std::uint8_t, 65536> down{};
    std::mutex mutex;
    Rule rule;
};

UdpRelayFixture::UdpRelayFixture(std::uint16_t firstPort, std::uint16_t secondPort)
    : m_impl(std::make_unique<Impl>(firstPort, secondPort))
{
    m_firstSidePort = m_impl->firstSide.local_endpoint().port();
    m_secondSidePort = m_impl->secondSide.local_endpoint().port();
    m_impl->Forward(m_impl->firstSide, m_impl->secondSide, m_impl->second, true, m_impl->up);
    m_impl->Forward(m_impl->secondSide, m_impl->firstSide, m_impl->first, false, m_impl->down);
    m_thread = std::thread([this] { m_impl->service.run(); });
}

UdpRelayFixture::~UdpRelayFixture()
{
    boost::asio::post(m_impl->service,
                      [this]
                      {
                          boost::system::error_code ignored;
                          m_impl->firstSide.close(ignored);
                          m_impl->secondSide.close(ignored);
                      });
    m_thread.join();
}

void UdpRelayFixture::SetRule(Rule rule)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->rule = std::move(rule);
}

void UdpRelayFixture::Inject(bool fromFirst, const std::vector<std::uint8_t>& datagram)
{
    std::promise<void> sent;
    // On the relay's thread: its sockets are not used from two at once.
    boost::asio::post(m_impl->service,
                      [this, fromFirst, &datagram, &sent]
                      {
                          boost::system::error_code ignored;
                          if (fromFirst)
                          {
                              m_impl->secondSide.send_to(boost::asio::buffer(datagram),
                                                         m_impl->second, 0, ignored);
                          }
                          else
                          {
                              m_impl->firstSide.send_to(boost::asio::buffer(datagram),
                                                        m_impl->first, 0, ignored);
                          }
                          sent.set_value();
                      });
    sent.get_future().wait();
}

}  // namespace kltest
