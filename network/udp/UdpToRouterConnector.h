#pragma once

#include <memory>

#include "transport/udp/connection/UdpConnectionCreatorFrontend.h"

namespace klasiolib
{
class EmergingUdpConnection;
class IRemoteSender;
}  // namespace klasiolib

namespace klnetwork
{

// The client-to-router UDP set-up: agrees a UDP path with the router that
// relays a session, through CMD_REQUEST_UDP_TO_ROUTER. The request and the
// final acknowledgement travel over the session, the client's response as a
// padded datagram from the new socket (resent every 2 seconds, failing after
// the sixth wait); once the router acknowledges it, the connection goes to
// the carrier layer. One state machine per set-up (UdpToRouterSMFront, in
// UdpToRouterConnector.cpp).
//
// Threads: as UdpHolePuncher (the connection's strand; Stop in the
// caller's context).
class UdpToRouterConnector : public klasiolib::UdpConnectionCreatorFrontend
{
public:
    UdpToRouterConnector();
    ~UdpToRouterConnector() override;

    void SetUp(std::shared_ptr<klasiolib::RemoteSession> session, bool onOwnInitiative,
               ResultCallback result, FinishedCallback finished) override;
    void Start() override;
    void ProcessCommand(const klhelper::CCommand& command) override;
    void Stop() override;

    // SetUp over any sender and UDP connection (SetUp: the session and a new
    // connection with the numbered buffers).
    void SetUpWith(std::shared_ptr<klasiolib::CUdpConnection> udp,
                   std::shared_ptr<klasiolib::IRemoteSender> sender, bool onOwnInitiative,
                   ResultCallback result, FinishedCallback finished);

    // The regions' current states joined by "|" (strand only; for tests).
    std::wstring DescribeStates() const;
    const std::shared_ptr<klasiolib::EmergingUdpConnection>& GetEmergingConnection() const
    {
        return m_connection;
    }

private:
    struct Machine;
    std::shared_ptr<Machine> m_machine;
    std::shared_ptr<klasiolib::EmergingUdpConnection> m_connection;
};

}  // namespace klnetwork
