#pragma once

#include <memory>

#include "tests/support/transport/UdpRelayFixture.h"

namespace klasiolib
{
class CUdpConnection;
}

namespace kltest
{

// Two UDP connections on 127.0.0.1, each aimed at the other's port (or,
// through a relay, at the relay's side for it) and given the other's ID, as
// a finished set-up leaves them; with transmission control, both are
// switched to the numbered loss control first. Closes both when it goes
// away (on their strands; a carrier that took one ends with it).
struct UdpLoopbackPair
{
    explicit UdpLoopbackPair(bool transmissionControl, bool throughRelay = false);
    ~UdpLoopbackPair();
    UdpLoopbackPair(const UdpLoopbackPair&) = delete;
    UdpLoopbackPair& operator=(const UdpLoopbackPair&) = delete;

    std::shared_ptr<klasiolib::CUdpConnection> first;
    std::shared_ptr<klasiolib::CUdpConnection> second;
    // Between the two when asked for: what `first` sends travels "from
    // first".
    std::unique_ptr<UdpRelayFixture> relay;
};

}  // namespace kltest
