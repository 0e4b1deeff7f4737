#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace klbench
{

// A connected pair of non-blocking TCP sockets on loopback whose two ends
// one thread drives through one epoll set: the cheapest way to move bytes
// through the kernel's stream, and so the fair baseline for what a carrier
// spends per byte. A pair whose writer runs on a thread of its own measures
// the scheduler's wake-ups as much as the copies.
class OneThreadSocketPair
{
public:
    OneThreadSocketPair();
    ~OneThreadSocketPair();
    OneThreadSocketPair(const OneThreadSocketPair&) = delete;
    OneThreadSocketPair& operator=(const OneThreadSocketPair&) = delete;

    // Whether the pair was set up.
    bool IsOpen() const { return m_epoll >= 0 && m_writer >= 0 && m_reader >= 0; }
    // Writes `bytes` whole and reads it all back at the other end; false
    // when a socket fails.
    bool Move(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& received);

private:
    int m_epoll = -1;
    int m_writer = -1;
    int m_reader = -1;
};

}  // namespace klbench
