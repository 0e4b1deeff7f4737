#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "network/udp/HolePunchingConnection.h"
#include "transport/udp/connection/UdpConnectionCreatorFrontend.h"

namespace kludp
{
struct UdpConnectivity;
}

namespace klnetwork
{

// The partner-to-partner UDP set-up: learns this machine's public endpoint
// from the master's two ping servers (or, when they stay silent, from the
// master over TCP), exchanges flow records with the partner over the
// session, punches through both firewalls, tests the datagram size and
// hands the working UDP connection to the carrier layer. A punch counts only
// when it names an address this side's address flows announced and comes
// from a host the partner's named (from any port: a NAT may map it anew);
// any other is dropped and counted as from a wrong address. An MTU test is
// answered only when it comes from an endpoint whose punch was taken; any
// other is dropped and counted alike. One state machine per attempt
// (HolePunchSMFront, in UdpHolePuncher.cpp), over a fresh UDP connection.
//
// Threads: the producer calls every operation on the I/O worker; Start and
// ProcessCommand continue on the connection's strand, where the machine
// runs and its callbacks come from. Stop runs in the caller's context and
// reports a failure at once when the attempt was still running.
class UdpHolePuncher : public klasiolib::UdpConnectionCreatorFrontend
{
public:
    // The master's connectivity for (client ID, thread ID); the answer
    // handler runs once.
    using ConnectivityRequest = std::function<void(
        std::int32_t, std::int32_t, std::function<void(const kludp::UdpConnectivity&)>)>;

    UdpHolePuncher();
    ~UdpHolePuncher() override;

    void SetUp(std::shared_ptr<klasiolib::RemoteSession> session, bool onOwnInitiative,
               ResultCallback result, FinishedCallback finished) override;
    void Start() override;
    void ProcessCommand(const klhelper::CCommand& command) override;
    void Stop() override;
    bool HasPartnerSwitchedToUdp() const override;

    // SetUp over any sender and routing source (the session's are used by
    // SetUp); the request goes to the master unless given.
    void SetUpWith(std::shared_ptr<klasiolib::CUdpConnection> udp,
                   std::shared_ptr<klasiolib::IRemoteSender> sender,
                   HolePunchingConnection::RoutingSource routing,
                   std::shared_ptr<klasiolib::UdpFirewallConsideration> consideration,
                   bool onOwnInitiative, ResultCallback result, FinishedCallback finished,
                   ConnectivityRequest request = nullptr);

    // The regions' current states joined by "|" (strand only; for tests).
    std::wstring DescribeStates() const;
    const std::shared_ptr<HolePunchingConnection>& GetHolePunchingConnection() const
    {
        return m_connection;
    }

private:
    struct Machine;
    std::shared_ptr<Machine> m_machine;
    std::shared_ptr<HolePunchingConnection> m_connection;
};

}  // namespace klnetwork
