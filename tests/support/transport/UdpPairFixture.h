#pragma once

#include <memory>

namespace klasiolib
{
class CUdpConnection;
}

namespace kltest
{

// Two UDP connections on 127.0.0.1, each aimed at the other's port and
// given the other's ID, as a finished set-up leaves them; with transmission
// control, both are switched to the numbered loss control first. Closes
// both when it goes away (on their strands; a carrier that took one ends
// with it).
struct UdpLoopbackPair
{
    explicit UdpLoopbackPair(bool transmissionControl);
    ~UdpLoopbackPair();
    UdpLoopbackPair(const UdpLoopbackPair&) = delete;
    UdpLoopbackPair& operator=(const UdpLoopbackPair&) = delete;

    std::shared_ptr<klasiolib::CUdpConnection> first;
    std::shared_ptr<klasiolib::CUdpConnection> second;
};

}  // namespace kltest
