#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>

#include "core/wire/CCommand.h"
#include "transport/base/TransportTimer.h"
#include "transport/sessions/SessionTypes.h"

namespace klasiolib
{

// The receiving side's order across a move from the Router carrier to a new
// UdpToPartner carrier. A partner that moved first (it forced the move, or
// accepted ours) sends over UDP while this side still reads what it wrote
// before on the Router stream; delivered as they come, the two would
// interleave. So while this side is still on Router, what the new UDP
// carrier delivers is held, in its order, until the Router stream is read to
// the partner's "switched" message (CMD_CARRIER_SWITCH, state 2, naming
// UdpToPartner), which the partner writes behind its last Router command, or
// until the Router carrier goes away. A partner that never sends the message
// must not stall the session: after kHoldLimit, or once more than
// kMaxHeldBytes are held, the held commands are delivered as they are.
//
// Only a carrier this side has not been on yet is ordered so: once it was
// current, late datagrams of its stream precede what comes over Router
// afterwards and pass at once. Bandwidth tests travel over a carrier that is
// not the current one by design and always pass.
//
// Threads: the session's strand (the timer's too). Deliveries run inside the
// calls; `deliver` may re-enter Receive.
class CarrierReceiveOrder
{
public:
    using Deliver = std::function<void(klhelper::CCommand&, CarrierType)>;

    static constexpr std::chrono::seconds kHoldLimit{10};
    static constexpr std::size_t kMaxHeldBytes = 0x1000000;

    CarrierReceiveOrder(klhelper::IOStrand& strand, std::uint64_t logID, Deliver deliver);
    CarrierReceiveOrder(const CarrierReceiveOrder&) = delete;
    CarrierReceiveOrder& operator=(const CarrierReceiveOrder&) = delete;

    // A new UdpToPartner carrier was added: its deliveries are ordered
    // behind the Router stream until it becomes current.
    void Arm();
    // A command received by the carrier of `from`; `current` is the session's
    // current carrier type, `routerActive` whether its Router carrier is
    // present and not ending.
    void Receive(klhelper::CCommand& command, CarrierType from, std::uint32_t current,
                 bool routerActive);
    // The Router stream ended: what is held is delivered.
    void RouterStreamEnded();
    std::size_t GetHeldCount() const { return m_Held.size(); }

private:
    // Delivers what is held and lets the carrier's commands pass from now on.
    void Release(const wchar_t* reason, int level);
    void HandleHoldLimit(const boost::system::error_code& error);
    bool IsSwitchedMarker(const klhelper::CCommand& command) const;

    TransportTimer m_Timer;
    const std::uint64_t m_LogID;
    const Deliver m_Deliver;
    bool m_Armed = false;
    std::deque<klhelper::CCommand> m_Held;
    std::size_t m_HeldBytes = 0;
};

}  // namespace klasiolib
