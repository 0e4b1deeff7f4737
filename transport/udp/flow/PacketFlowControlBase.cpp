#include "transport/udp/flow/PacketFlowControlBase.h"

#include "transport/udp/caches/CUDPSendCache.h"

namespace klasiolib
{

PacketFlowControlBase::PacketFlowControlBase() = default;

PacketFlowControlBase::~PacketFlowControlBase() = default;

void PacketFlowControlBase::Stop()
{
    m_readyToSend.clear();
    m_lossControl.reset();
}

void PacketFlowControlBase::ConnectReadyToSend(std::function<void()> callback)
{
    m_readyToSend.push_back(std::move(callback));
}

void PacketFlowControlBase::SetLossControl(std::shared_ptr<IPacketLossControlAccess> lossControl)
{
    m_lossControl = std::move(lossControl);
}

std::shared_ptr<IFlowControlAccess> PacketFlowControlBase::GetAccess()
{
    return shared_from_this();
}

void PacketFlowControlBase::RaiseReadyToSend()
{
    // A callback may stop the control: walk a copy.
    const auto callbacks = m_readyToSend;
    for (const auto& callback : callbacks)
    {
        callback();
    }
}

std::shared_ptr<CUDPSendCache> PacketFlowControlLegacy::CopySendCache() const
{
    return std::make_shared<CUDPSendCache>();
}

}  // namespace klasiolib
