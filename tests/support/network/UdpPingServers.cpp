/*
 * Runs one UDP socket per address on a single background thread and answers hole-punch pings with
 * the sender's address and port. The constructor arms a receive on each socket before the thread
 * starts, and a handled datagram arms the next one. What was seen goes into two maps under a
 * mutex, because test threads read them while the handler writes; the silent switch and the ping
 * count are atomics.
 */
#include "tests/support/network/UdpPingServers.h"

#include <boost/asio/ip/address.hpp>

#include "network/udp/HolePunchRecords.h"
#include "tests/support/network/UdpDatagrams.h"

namespace kltest
{

UdpPingServers::UdpPingServers(const std::vector<std::string>& addresses, std::uint16_t port)
{
    for (const std::string& address : addresses)
    {
        // Binds at once, so a port in use throws here, before the thread exists.
        m_sockets.push_back(std::make_unique<boost::asio::ip::udp::socket>(
            m_context, Endpoint(boost::asio::ip::make_address(address), port)));
        m_buffers.emplace_back(65536);
        m_senders.emplace_back();
    }
    // Starts only after the loop above has finished: pending receives keep references to elements
    // of m_buffers and m_senders, which growing the vectors would move.
    for (std::size_t i = 0; i < m_sockets.size(); ++i)
    {
        Receive(i);
    }
    m_thread = std::thread([this] { m_context.run(); });
}

UdpPingServers::~UdpPingServers()
{
    // stop ends run without waiting for pending receives; the join keeps handlers from touching
    // members that are being destroyed.
    m_context.stop();
    m_thread.join();
}

std::vector<std::vector<std::uint8_t>> UdpPingServers::PingsTo(std::size_t index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_payloads.find(index);
    return found == m_payloads.end() ? std::vector<std::vector<std::uint8_t>>() : found->second;
}

std::vector<UdpPingServers::Endpoint> UdpPingServers::SeenFor(std::uint32_t threadId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_seen.find(threadId);
    return found == m_seen.end() ? std::vector<Endpoint>() : found->second;
}

std::string UdpPingServers::ConnectivityText(std::uint32_t threadId) const
{
    const std::vector<Endpoint> seen = SeenFor(threadId);
    if (seen.empty())
    {
        return "UNKNOWN";
    }
    std::string text = seen[0].address().to_string();
    // Pings from ports 4000 and 4001 of one host give "HOST:4000:4001".
    for (const Endpoint& sender : seen)
    {
        text += ":" + std::to_string(sender.port());
    }
    return text;
}

void UdpPingServers::Receive(std::size_t index)
{
    m_sockets[index]->async_receive_from(
        boost::asio::buffer(m_buffers[index]), m_senders[index],
        [this, index](const boost::system::error_code& error, std::size_t count)
        {
            if (error)
            {
                return;
            }
            const std::vector<std::uint8_t> bytes(m_buffers[index].begin(),
                                                  m_buffers[index].begin() + count);
            // A set-up that switched its transmission control on sends
            // numbered datagrams and expects the answer in that form.
            DatagramLayout layout = DatagramLayout::Legacy;
            auto command = DecodeDatagram(bytes, layout);
            if (!command)
            {
                layout = DatagramLayout::Numbered;
                command = DecodeDatagram(bytes, layout);
            }
            const auto record = command ? klnetwork::PingRecordOf(*command) : std::nullopt;
            // Kind 0 stands for a datagram that is no ping record; it skips to the next receive.
            const std::uint8_t kind = record ? (*record)[klnetwork::ping::kKind] : 0;
            if (kind == klnetwork::PingKindMaster1 || kind == klnetwork::PingKindMaster2)
            {
                const Endpoint sender = m_senders[index];
                ++m_pings;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_seen[klnetwork::ReadU32(&(*record)[klnetwork::ping::kThreadId])].push_back(
                        sender);
                    m_payloads[index].emplace_back(command->GetData(),
                                                   command->GetData() + command->GetLength());
                }
                // The ping is recorded before it is answered, so a test that has the answer also
                // finds the ping in the maps.
                if (!m_silent.load())
                {
                    klnetwork::PingRecord answer{};
                    answer[klnetwork::ping::kKind] = klnetwork::PingKindConnectivity;
                    klnetwork::WriteText(&answer[klnetwork::ping::kAddress],
                                         klnetwork::ping::kAddressSize,
                                         sender.address().to_string(), 16);
                    klnetwork::WriteU16(&answer[klnetwork::ping::kPorts], sender.port());
                    const auto datagram = EncodeDatagram(
                        klnetwork::MakePingCommand(answer, klnetwork::kPingRecordSize), layout);
                    // With an error code passed in, a failed send does not throw out of the
                    // thread's run.
                    boost::system::error_code ignored;
                    m_sockets[index]->send_to(boost::asio::buffer(datagram), sender, 0, ignored);
                }
            }
            // Comes last because the next receive overwrites the same buffer and sender.
            Receive(index);
        });
}

}  // namespace kltest
