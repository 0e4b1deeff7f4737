#include "transport/udp/flow/PacketLossControlBase.h"

#include "core/logging/Logging.h"

namespace klasiolib
{

PacketLossControlBase::PacketLossControlBase(klhelper::IOStrand& strand) : m_strand(strand) {}

PacketLossControlBase::~PacketLossControlBase() = default;

void PacketLossControlBase::Stop()
{
    m_flowControl.reset();
}

void PacketLossControlBase::HandleUdpAck2(const klhelper::CCommand&)
{
    klhelper::Log(L"PacketLossControlBase::HandleUdpAck2(): CMD_UDP_ACK2 not handled",
                  klhelper::LogLevelCritical);
}

void PacketLossControlBase::SetFlowControl(std::shared_ptr<IFlowControlAccess> flowControl)
{
    m_flowControl = std::move(flowControl);
}

}  // namespace klasiolib
