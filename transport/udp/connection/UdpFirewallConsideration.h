#pragma once

#include <memory>

namespace klasiolib
{

// The hooks a UDP connection offers its set-up: the consider hook runs each
// time punching starts (a derived consideration may adapt to the local
// gateway), the release hook when the connection stops. Both do nothing
// here. Called on the connection's strand.
class UdpFirewallConsideration : public std::enable_shared_from_this<UdpFirewallConsideration>
{
public:
    UdpFirewallConsideration() = default;
    virtual ~UdpFirewallConsideration() = default;
    UdpFirewallConsideration(const UdpFirewallConsideration&) = delete;
    UdpFirewallConsideration& operator=(const UdpFirewallConsideration&) = delete;

    virtual void Consider() {}
    virtual void Release() {}
};

}  // namespace klasiolib
