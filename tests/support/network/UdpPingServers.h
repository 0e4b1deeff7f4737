#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

namespace kltest
{

// The master's two UDP ping servers: each answers a master ping (kind 1 or
// 2) with a connectivity record (kind 3) that holds the sender's address
// and port as it saw them. Silent ones answer nothing, so that the hole
// punch falls back to the master's answer over TCP; what they saw is kept
// by thread identifier for that answer. The port is fixed (5938), so they
// run where the test owns the network (a private namespace).
//
// Threads: a thread of its own; the queries from any thread.
class UdpPingServers
{
public:
    using Endpoint = boost::asio::ip::udp::endpoint;

    static constexpr std::uint16_t kPort = 5938;

    explicit UdpPingServers(const std::vector<std::string>& addresses, std::uint16_t port = kPort);
    ~UdpPingServers();
    UdpPingServers(const UdpPingServers&) = delete;
    UdpPingServers& operator=(const UdpPingServers&) = delete;

    void SetSilent(bool silent) { m_silent.store(silent); }
    int Pings() const { return m_pings.load(); }
    // The payloads of the master pings server `index` took, in order.
    std::vector<std::vector<std::uint8_t>> PingsTo(std::size_t index) const;
    // Where the pings of a thread identifier came from; none when none came.
    std::vector<Endpoint> SeenFor(std::uint32_t threadId) const;
    // The master's answer text of "GetUDPConnectivity" for a thread
    // identifier: the first sender's address and the ports of every ping,
    // "ADDRESS:PORT:PORT..."; "UNKNOWN" when no ping came.
    std::string ConnectivityText(std::uint32_t threadId) const;

private:
    void Receive(std::size_t index);

    boost::asio::io_context m_context;
    std::vector<std::unique_ptr<boost::asio::ip::udp::socket>> m_sockets;
    std::vector<std::vector<std::uint8_t>> m_buffers;
    std::vector<Endpoint> m_senders;
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_pings{0};
    mutable std::mutex m_mutex;
    std::map<std::uint32_t, std::vector<Endpoint>> m_seen;
    std::map<std::size_t, std::vector<std::vector<std::uint8_t>>> m_payloads;
    std::thread m_thread;
};

}  // namespace kltest
