#pragma once

#include "network/udp/UdpSetUpStandIn.h"

namespace klnetwork
{

// The partner-to-partner UDP set-up. Its state machine is not built yet:
// until then it fails every set-up loudly (UdpSetUpStandIn). Its answer
// whether the partner's disconnect-switched-to-UDP notice arrived is false.
class UdpHolePuncher : public UdpSetUpStandIn
{
public:
    UdpHolePuncher() : UdpSetUpStandIn(L"UdpHolePuncher") {}
};

}  // namespace klnetwork
