#include "transport/udp/buffers/UdpCmdBufferFactory.h"

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/statistics/UdpStatisticsCollector.h"
#include "transport/udp/buffers/UdpCmdBufferHandle.h"
#include "transport/udp/buffers/UdpCmdBufferLegacy.h"
#include "transport/udp/buffers/UdpCmdBufferPlc.h"

namespace klasiolib
{

UdpCmdBufferFactory::UdpCmdBufferFactory(std::shared_ptr<UdpStatisticsCollector> statistics,
                                         std::uint64_t poolByteLimit)
    : m_statistics(std::move(statistics)), m_poolByteLimit(poolByteLimit)
{
}

UdpCmdBufferFactory::~UdpCmdBufferFactory() = default;

std::shared_ptr<UdpCmdBufferHandle> UdpCmdBufferFactory::CreateFromCCommand(
    const klhelper::CCommand& cmd)
{
    const std::uint32_t poolIndex = GetPoolIndex(cmd.GetCommandType());
    const bool large = ChooseUdpBufferCapacity(cmd.GetWireSize()) == kUdpLargeCapacity;
    std::shared_ptr<IUdpCmdBuffer> buffer = TakeFromPool(poolIndex, large);
    if (buffer)
    {
        buffer->SetCCommand(cmd);
    }
    else
    {
        buffer = NewBuffer(cmd);
    }
    return Wrap(std::move(buffer));
}

std::shared_ptr<UdpCmdBufferHandle> UdpCmdBufferFactory::CreateForReceive()
{
    std::shared_ptr<IUdpCmdBuffer> buffer = TakeFromPool(GetPoolIndex(0), true);
    if (!buffer)
    {
        buffer = NewEmptyBuffer();
    }
    return Wrap(std::move(buffer));
}

void UdpCmdBufferFactory::ReturnToPool(std::shared_ptr<IUdpCmdBuffer> buffer)
{
    if (!buffer || buffer->GetBufferKind() >= m_pools.size())
    {
        return;
    }
    const bool small = buffer->GetCapacity() < kUdpSmallCapacity + 1;
    buffer->Reset();
    Pool& pool = m_pools[buffer->GetBufferKind()];
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        const std::uint64_t pooledBytes = pool.small.size() * std::uint64_t{kUdpSmallCapacity} +
                                          pool.large.size() * std::uint64_t{kUdpLargeCapacity};
        if (pooledBytes <= m_poolByteLimit)
        {
            (small ? pool.small : pool.large).push_back(std::move(buffer));
            return;
        }
    }
    // Freed outside the lock.
    buffer.reset();
    if (m_statistics)
    {
        m_statistics->Add(UdpStatisticsCollector::BufferNotReturned, 1);
    }
}

std::size_t UdpCmdBufferFactory::PooledCount(std::uint32_t poolIndex) const
{
    const Pool& pool = m_pools.at(poolIndex);
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.small.size() + pool.large.size();
}

std::shared_ptr<IUdpCmdBuffer> UdpCmdBufferFactory::TakeFromPool(std::uint32_t poolIndex,
                                                                 bool large)
{
    Pool& pool = m_pools.at(poolIndex);
    std::lock_guard<std::mutex> lock(pool.mutex);
    auto& stack = large ? pool.large : pool.small;
    if (stack.empty())
    {
        return nullptr;
    }
    std::shared_ptr<IUdpCmdBuffer> buffer = std::move(stack.back());
    stack.pop_back();
    return buffer;
}

std::shared_ptr<UdpCmdBufferHandle> UdpCmdBufferFactory::Wrap(std::shared_ptr<IUdpCmdBuffer> buffer)
{
    // shared_from_this throws std::bad_weak_ptr for a factory not owned by
    // a shared pointer; the buffer is then simply freed.
    return std::make_shared<UdpCmdBufferHandle>(shared_from_this(), std::move(buffer));
}

UdpCmdBufferFactoryLegacy::UdpCmdBufferFactoryLegacy(
    std::shared_ptr<UdpStatisticsCollector> statistics, std::uint64_t poolByteLimit)
    : UdpCmdBufferFactory(std::move(statistics), poolByteLimit)
{
}

std::shared_ptr<IUdpCmdBuffer> UdpCmdBufferFactoryLegacy::NewBuffer(const klhelper::CCommand& cmd)
{
    return std::make_shared<UdpCmdBufferLegacy>(cmd);
}

std::shared_ptr<IUdpCmdBuffer> UdpCmdBufferFactoryLegacy::NewEmptyBuffer()
{
    return std::make_shared<UdpCmdBufferLegacy>();
}

std::uint32_t UdpCmdBufferFactoryLegacy::GetPoolIndex(std::uint16_t) const
{
    return UdpBufferKindLegacy;
}

UdpCmdBufferFactoryPlc::UdpCmdBufferFactoryPlc(std::shared_ptr<UdpStatisticsCollector> statistics,
                                               std::uint64_t poolByteLimit)
    : UdpCmdBufferFactory(std::move(statistics), poolByteLimit)
{
}

std::shared_ptr<IUdpCmdBuffer> UdpCmdBufferFactoryPlc::NewBuffer(const klhelper::CCommand& cmd)
{
    if (cmd.GetCommandType() == klhelper::CMD_MEETING_CONTROL)
    {
        return std::make_shared<UdpCmdBufferPlcProtected>(cmd);
    }
    return std::make_shared<UdpCmdBufferPlc>(cmd);
}

std::shared_ptr<IUdpCmdBuffer> UdpCmdBufferFactoryPlc::NewEmptyBuffer()
{
    return std::make_shared<UdpCmdBufferPlc>();
}

std::uint32_t UdpCmdBufferFactoryPlc::GetPoolIndex(std::uint16_t commandType) const
{
    return commandType == klhelper::CMD_MEETING_CONTROL ? UdpBufferKindPlcProtected
                                                        : UdpBufferKindPlc;
}

}  // namespace klasiolib
