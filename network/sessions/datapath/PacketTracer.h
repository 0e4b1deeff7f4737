#pragma once

#include <atomic>
#include <cstdint>

namespace klnetwork
{

// The four counters of a session's legacy packet numbering, shared by the
// session's legacy data sender and receiver.
//
// Threads: any. The sender builds packets on the threads that send commands
// while the receiver runs on the I/O worker, so the counters are atomic.
class PacketTracer
{
public:
    virtual ~PacketTracer() = default;

    // The highest packet ID received and handed on in order.
    virtual std::int32_t LastPacketReceived() const = 0;
    virtual void SetLastPacketReceived(std::int32_t id) = 0;
    // The value of LastPacketReceived last reported to the partner.
    virtual std::int32_t LastPacketAcknowledged() const = 0;
    virtual void SetLastPacketAcknowledged(std::int32_t id) = 0;
    // The ID of the last numbered packet sent.
    virtual std::int32_t LastPacketSent() const = 0;
    virtual void SetLastPacketSent(std::int32_t id) = 0;
    // Packets named in resend requests, sent or received.
    virtual std::int32_t ResendCount() const = 0;
    virtual void AddResendCount(std::int32_t count) = 0;
};

class PacketTracerImpl : public PacketTracer
{
public:
    std::int32_t LastPacketReceived() const override { return m_lastReceived; }
    void SetLastPacketReceived(std::int32_t id) override { m_lastReceived = id; }
    std::int32_t LastPacketAcknowledged() const override { return m_lastAcknowledged; }
    void SetLastPacketAcknowledged(std::int32_t id) override { m_lastAcknowledged = id; }
    std::int32_t LastPacketSent() const override { return m_lastSent; }
    void SetLastPacketSent(std::int32_t id) override { m_lastSent = id; }
    std::int32_t ResendCount() const override { return m_resendCount; }
    void AddResendCount(std::int32_t count) override { m_resendCount += count; }

private:
    std::atomic<std::int32_t> m_lastReceived{0};
    std::atomic<std::int32_t> m_lastAcknowledged{0};
    std::atomic<std::int32_t> m_lastSent{0};
    std::atomic<std::int32_t> m_resendCount{0};
};

}  // namespace klnetwork
