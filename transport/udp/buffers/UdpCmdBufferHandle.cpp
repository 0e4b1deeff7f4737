#include "transport/udp/buffers/UdpCmdBufferHandle.h"

#include "transport/udp/buffers/UdpCmdBufferFactory.h"

namespace klasiolib
{

UdpCmdBufferHandle::UdpCmdBufferHandle(std::shared_ptr<UdpCmdBufferFactory> factory,
                                       std::shared_ptr<IUdpCmdBuffer> buffer)
    : m_factory(std::move(factory)), m_buffer(std::move(buffer))
{
}

UdpCmdBufferHandle::~UdpCmdBufferHandle()
{
    m_factory->ReturnToPool(std::move(m_buffer));
}

}  // namespace klasiolib
