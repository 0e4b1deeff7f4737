#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "transport/udp/connection/EmergingUdpConnection.h"

namespace klnetwork
{

// What a hole punch needs to know of the partner, from the identification
// its session's routing handler recorded; `present` is false for a session
// without routing data.
struct PartnerRouting
{
    bool present = false;
    std::uint32_t partnerClientId = 0;
    std::uint32_t partnerProtocolVersion = 0;
    bool meeting = false;
    // The route answer asked for session reporting (and legacy clients
    // with it may not use UDP).
    bool sessionReporting = false;
};

// The UDP connection of a hole punch while it is being set up: the emerging
// connection with the hole-punching firewall consideration and the
// partner's routing data, read anew at each question.
//
// Threads: as EmergingUdpConnection (the connection's strand).
class HolePunchingConnection : public klasiolib::EmergingUdpConnection
{
public:
    using RoutingSource = std::function<PartnerRouting()>;

    HolePunchingConnection(std::shared_ptr<klasiolib::CUdpConnection> connection,
                           std::shared_ptr<klasiolib::IRemoteSender> sender, RoutingSource routing,
                           std::shared_ptr<klasiolib::UdpFirewallConsideration> consideration);

    std::uint32_t GetPartnerProtocolVersion() const;
    std::uint32_t GetPartnerClientId() const;
    bool IsMeeting() const;
    bool IsUdpAllowed() const;

    bool PartnerSwitchedToUdp() const { return m_partnerSwitchedToUdp; }
    void SetPartnerSwitchedToUdp() { m_partnerSwitchedToUdp = true; }

private:
    PartnerRouting Routing() const;

    const RoutingSource m_routing;
    bool m_partnerSwitchedToUdp = false;
};

}  // namespace klnetwork
