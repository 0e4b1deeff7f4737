#include "network/udp/HolePunchingConnection.h"

#include "transport/udp/connection/UdpFirewallConsideration.h"

namespace klnetwork
{

HolePunchingConnection::HolePunchingConnection(
    std::shared_ptr<klasiolib::CUdpConnection> connection,
    std::shared_ptr<klasiolib::IRemoteSender> sender, RoutingSource routing,
    std::shared_ptr<klasiolib::UdpFirewallConsideration> consideration)
    : EmergingUdpConnection(std::move(connection), std::move(sender)), m_routing(std::move(routing))
{
    SetFirewallConsideration(std::move(consideration));
}

PartnerRouting HolePunchingConnection::Routing() const
{
    return m_routing ? m_routing() : PartnerRouting{};
}

std::uint32_t HolePunchingConnection::GetPartnerProtocolVersion() const
{
    return Routing().partnerProtocolVersion;
}

std::uint32_t HolePunchingConnection::GetPartnerClientId() const
{
    return Routing().partnerClientId;
}

bool HolePunchingConnection::IsMeeting() const
{
    const PartnerRouting routing = Routing();
    return routing.present && routing.meeting;
}

bool HolePunchingConnection::IsUdpAllowed() const
{
    const PartnerRouting routing = Routing();
    // The passive-carrier flag is the emerging connection's active flag.
    if (!routing.present || IsActive())
    {
        return true;
    }
    if (routing.meeting)
    {
        return false;
    }
    return !(GetDetachValue() != 0 && routing.sessionReporting);
}

}  // namespace klnetwork
