#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "transport/udp/buffers/IUdpCmdBuffer.h"

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

class UdpCmdBufferHandle;
class UdpStatisticsCollector;

// Makes the datagram buffers of one UDP connection and keeps returned ones
// for reuse: three pools (one per buffer kind), each with a small and a large
// class, reused last-in first-out. Must be owned by a shared pointer: every
// handle keeps the factory alive. Any thread: each pool has its own mutex,
// since handles may go away on whichever thread held the last reference.
class UdpCmdBufferFactory : public std::enable_shared_from_this<UdpCmdBufferFactory>
{
public:
    // Above this many pooled bytes a returned buffer is freed ("bnr").
    static constexpr std::uint64_t kPoolByteLimit = 0x7FFFFFF;

    virtual ~UdpCmdBufferFactory();
    UdpCmdBufferFactory(const UdpCmdBufferFactory&) = delete;
    UdpCmdBufferFactory& operator=(const UdpCmdBufferFactory&) = delete;

    virtual std::shared_ptr<IUdpCmdBuffer> NewBuffer(const klhelper::CCommand& cmd) = 0;
    virtual std::shared_ptr<IUdpCmdBuffer> NewEmptyBuffer() = 0;
    virtual std::uint32_t GetPoolIndex(std::uint16_t commandType) const = 0;

    // A buffer holding the command's short frame, from the pool when one of
    // its kind and size class is there. Throws std::bad_weak_ptr when the
    // factory is not owned by a shared pointer.
    std::shared_ptr<UdpCmdBufferHandle> CreateFromCCommand(const klhelper::CCommand& cmd);
    // A large buffer of the factory's receive kind.
    std::shared_ptr<UdpCmdBufferHandle> CreateForReceive();
    // Called by the handle: clears the buffer and pools it, or frees it when
    // the pool is over its byte limit.
    void ReturnToPool(std::shared_ptr<IUdpCmdBuffer> buffer);

    // Buffers waiting in the pool of a kind (small and large together).
    std::size_t PooledCount(std::uint32_t poolIndex) const;

protected:
    // `poolByteLimit` is kPoolByteLimit but for tests of the limit.
    explicit UdpCmdBufferFactory(std::shared_ptr<UdpStatisticsCollector> statistics,
                                 std::uint64_t poolByteLimit = kPoolByteLimit);

private:
    struct Pool
    {
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<IUdpCmdBuffer>> small;
        std::vector<std::shared_ptr<IUdpCmdBuffer>> large;
    };

    std::shared_ptr<IUdpCmdBuffer> TakeFromPool(std::uint32_t poolIndex, bool large);
    std::shared_ptr<UdpCmdBufferHandle> Wrap(std::shared_ptr<IUdpCmdBuffer> buffer);

    std::shared_ptr<UdpStatisticsCollector> m_statistics;
    const std::uint64_t m_poolByteLimit;
    std::array<Pool, 3> m_pools;
};

// A freshly set-up partner connection's buffers: legacy only, one pool.
class UdpCmdBufferFactoryLegacy : public UdpCmdBufferFactory
{
public:
    explicit UdpCmdBufferFactoryLegacy(std::shared_ptr<UdpStatisticsCollector> statistics,
                                       std::uint64_t poolByteLimit = kPoolByteLimit);

    std::shared_ptr<IUdpCmdBuffer> NewBuffer(const klhelper::CCommand& cmd) override;
    std::shared_ptr<IUdpCmdBuffer> NewEmptyBuffer() override;
    std::uint32_t GetPoolIndex(std::uint16_t commandType) const override;
};

// Buffers under loss control: meeting-control commands (57) protected.
class UdpCmdBufferFactoryPlc : public UdpCmdBufferFactory
{
public:
    explicit UdpCmdBufferFactoryPlc(std::shared_ptr<UdpStatisticsCollector> statistics,
                                    std::uint64_t poolByteLimit = kPoolByteLimit);

    std::shared_ptr<IUdpCmdBuffer> NewBuffer(const klhelper::CCommand& cmd) override;
    std::shared_ptr<IUdpCmdBuffer> NewEmptyBuffer() override;
    std::uint32_t GetPoolIndex(std::uint16_t commandType) const override;
};

}  // namespace klasiolib
