#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kltest
{

// A UDP relay on 127.0.0.1 between two endpoints: what the first sends to
// FirstSidePort goes to the second from SecondSidePort, and the other way
// round, so that each endpoint sees one steady sender. A rule chooses how
// many copies of each datagram pass on (0 drops it, 2 repeats it). Runs on a
// thread of its own, joined when it goes away; the rule runs there.
class UdpRelayFixture
{
public:
    using Rule = std::function<int(bool fromFirst, const std::vector<std::uint8_t>& datagram)>;

    UdpRelayFixture(std::uint16_t firstPort, std::uint16_t secondPort);
    ~UdpRelayFixture();
    UdpRelayFixture(const UdpRelayFixture&) = delete;
    UdpRelayFixture& operator=(const UdpRelayFixture&) = delete;

    std::uint16_t FirstSidePort() const { return m_firstSidePort; }
    std::uint16_t SecondSidePort() const { return m_secondSidePort; }
    // Any thread; the relay passes everything on until a rule is set.
    void SetRule(Rule rule);
    // Any thread: sends the datagram on as if it had come from that side
    // (past the rule); returns once it left.
    void Inject(bool fromFirst, const std::vector<std::uint8_t>& datagram);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::uint16_t m_firstSidePort = 0;
    std::uint16_t m_secondSidePort = 0;
    std::thread m_thread;
};

}  // namespace kltest
