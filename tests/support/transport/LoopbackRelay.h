#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace kltest
{

// A TCP relay on 127.0.0.1 (ephemeral port) in front of a target port on
// 127.0.0.1: every accepted connection is forwarded to a new connection to
// the target, in chunks of at most the chosen size. With a cut set, the
// first connection is closed on both sides once that many bytes (both
// directions together) went through; later connections are forwarded
// without limit. Held, the relay goes on reading what the clients send but
// keeps it, and an end they make, until released; what the target sends
// passes. Runs on a thread of its own, joined when it goes away.
class LoopbackRelay
{
public:
    LoopbackRelay(std::uint16_t targetPort, std::size_t chunkSize);
    ~LoopbackRelay();
    LoopbackRelay(const LoopbackRelay&) = delete;
    LoopbackRelay& operator=(const LoopbackRelay&) = delete;

    std::uint16_t GetPort() const { return m_port; }
    // Cut the next connection after `bytes` (0: at once after accepting).
    void CutAfter(std::size_t bytes);
    std::size_t GetConnectionCount() const { return m_connections.load(); }
    // Closes every open relayed connection on both sides now.
    void CutAll();
    // Any thread; returns once it took effect for the reads that complete
    // from then on. Released,
    // what was kept goes on to the target in its order (then the client's
    // end).
    void HoldUpstream(bool hold);
    // The local port of the latest connection to the target (0: none yet),
    // which the target sees as its peer's.
    std::uint16_t GetTargetSidePort() const { return m_targetSidePort.load(); }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::uint16_t m_port = 0;
    std::atomic<std::size_t> m_connections{0};
    std::atomic<std::uint16_t> m_targetSidePort{0};
    std::thread m_thread;
};

}  // namespace kltest
