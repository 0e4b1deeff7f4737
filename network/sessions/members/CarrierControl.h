#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klasiolib
{
class Carrier;
}

namespace klnetwork
{

// The other members' access to the carriers of the session's transport
// session: slots 1 (default, TCP or HTTP), 2 (UDP to the partner) and 3 (UDP
// to the router), or the selectors 1000 (the carrier in use) and 1001 (the
// other main carrier). Every answer is empty, 0 or nothing done once the
// transport session is gone.
//
// Threads: any; the transport session guards its carriers. The answers that
// the data path reads are virtual, so that its tests can set the carriers.
class CarrierControl : public KLSessionInformationMember
{
public:
    using KLSessionInformationMember::KLSessionInformationMember;

    std::shared_ptr<klasiolib::Carrier> GetCarrier(std::uint32_t index) const;
    // 1, 2 or 3; 0 without a transport session.
    virtual std::uint32_t GetCurrentCarrierType() const;
    virtual bool HasTransportSession() const;
    // The carrier in use's datagram room: 0 for TCP and HTTP carriers,
    // while switching and without a transport session.
    virtual std::uint32_t GetCurrentMaxPacketSize() const;
    // True when the session's default carrier is an HTTP carrier.
    virtual bool IsDefaultCarrierHttp() const;
    // For statistics and logs: the kind of the carrier in use, "+UDP" when
    // it is a default carrier beside a UDP carrier to the router, then the
    // other main carrier's kind in brackets; empty without carriers.
    std::wstring DescribeCarriers() const;
    // Posted onto the transport session's strand.
    void RequestNewCarrier(std::uint32_t slot, bool onOwnInitiative);
};

// The name of a carrier's connection kind as logs and statistics show it.
std::wstring CarrierKindName(int kind);

}  // namespace klnetwork
