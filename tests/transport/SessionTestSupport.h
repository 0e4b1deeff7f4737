#pragma once

#include <future>
#include <memory>

#include "core/bytes/ValueSerialization.h"
#include "crypto/legacy/CEncryption.h"
#include "tests/support/transport/LoopbackRelay.h"
#include "tests/support/transport/StandInCarrier.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/carriers/CarrierActivators.h"
#include "transport/connections/ConnectionContainer.h"

namespace kltest
{

// Runs the work on the session's strand and waits for it.
template <typename Work>
auto RunOnStrand(klasiolib::RemoteSession& session, Work work) -> decltype(work())
{
    using Result = decltype(work());
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    session.GetStrand().Post(
        [promise, work]
        {
            if constexpr (std::is_void_v<Result>)
            {
                work();
                promise->set_value();
            }
            else
            {
                promise->set_value(work());
            }
        });
    return future.get();
}

inline void SetClientID(TransportEnvironment& environment, std::uint32_t clientID)
{
    environment.Settings().SetProperty(L"ClientID", static_cast<int>(clientID), true,
                                       klhelper::ChangedByLogic);
}

// The process-wide own key pairs of the legacy encryption, made once.
inline void EnsureOwnKeys()
{
    if (klhelper::CEncryption::GetPublicKeysChecksum() == 0)
    {
        klhelper::CEncryption::GeneratePrivateKeys();
    }
}

// Lets transport time pass in steps short enough for the connections'
// inactivity checks to keep the link alive (their beeps answer within a
// step).
inline void AdvanceInSteps(std::chrono::milliseconds total,
                           std::chrono::milliseconds step = std::chrono::seconds(40))
{
    while (total.count() > 0)
    {
        const auto now = std::min(total, step);
        AdvanceTransportClock(now);
        total -= now;
    }
}

// A numbered routed command (type 120) whose first four payload bytes hold
// the index; `udpToRouter` sets piece flag 4.
inline klhelper::CCommand Numbered(std::uint32_t index, bool udpToRouter = false)
{
    klhelper::CCommand command = NumberedPayloadCommand(120, index, 16);
    if (udpToRouter)
    {
        command.SetPieceFlags(command.GetPieceFlags() | klhelper::CCommand::kPiecePriority);
    }
    return command;
}

// A routing-like session pair over loopback whose handlers hand carrier
// switches to their containers and record what arrives, and a linked pair
// of stand-in carriers for a slot added on request.
struct SwitchingPair
{
    // The client session's producers come from `clientProducers` when given;
    // with `throughRelay`, the TCP connection runs through `relay`.
    explicit SwitchingPair(std::function<std::unique_ptr<klasiolib::CarrierProducerContainer>(
                               klasiolib::RemoteSession&)>
                               clientProducers = nullptr,
                           bool throughRelay = false)
    {
        clientRecord->producers = std::move(clientProducers);
        server = klasiolib::CAcceptServer::CreateAcceptServer(
            "127.0.0.1", 0, klasiolib::IConnection::PortIndexTcp, SwitchingFactories(serverRecord));
        if (throughRelay)
        {
            relay = std::make_unique<LoopbackRelay>(server->GetPort(), 65536);
        }
        client = klasiolib::IConnection::CreateConnection(
            klasiolib::IConnection::PortIndexTcp,
            static_cast<int>(klasiolib::SessionType::SessionType_RoutingSession),
            SwitchingFactories(clientRecord));
        auto result = std::make_shared<std::atomic<int>>(0);
        client->Connect(
            "127.0.0.1", relay ? relay->GetPort() : server->GetPort(), std::nullopt,
            [result](klasiolib::ConnectResult r) { *result = static_cast<int>(r); }, 5);
        WaitForTransport([&] { return *result != 0; });
        clientSession = client->GetRemoteSession();
        client->GetCarrier()->StartReading();
        WaitForTransport(
            [&]
            {
                serverSession =
                    relay ? AcceptedPeerOf(relay->GetTargetSidePort()) : AcceptedPeerOf(*client);
                return serverSession != nullptr;
            });
    }

    // The incoming session whose connection is the other end of `client`
    // (the accept server keeps a session ready for its next connection too).
    static std::shared_ptr<klasiolib::RemoteSession> AcceptedPeerOf(
        const klasiolib::IConnection& client)
    {
        return AcceptedPeerOf(client.GetLocalPort());
    }

    // The incoming session whose peer is at `port`.
    static std::shared_ptr<klasiolib::RemoteSession> AcceptedPeerOf(std::uint16_t port)
    {
        for (const auto& session : klasiolib::RemoteSessionManager::GetAllRemoteSessions())
        {
            const auto carrier = session->GetCarrier(klasiolib::CarrierType_Router);
            const auto connection =
                carrier ? carrier->GetConnections()->GetFirstConnection() : nullptr;
            if (session->GetDirection() == klasiolib::SessionDirection::Dir_Incoming &&
                connection && port != 0 && connection->GetRemotePort() == port)
            {
                return session;
            }
        }
        return nullptr;
    }

    // Adds linked stand-ins of the type to both sessions (no activation).
    void AddStandIns(klasiolib::CarrierType type)
    {
        clientStandIn = StandInCarrier::Create(clientSession, type);
        serverStandIn = StandInCarrier::Create(serverSession, type);
        StandInCarrier::Link(clientStandIn, serverStandIn);
        for (const auto& [session, carrier] : {std::make_pair(clientSession, clientStandIn),
                                               std::make_pair(serverSession, serverStandIn)})
        {
            auto added = carrier;
            RunOnStrand(
                *session, [session = session, added, type]
                { session->AddRequestedCarrier(type, added, klasiolib::NoOpCarrierActivator()); });
        }
    }

    TransportEnvironment environment;
    std::shared_ptr<SwitchRecord> serverRecord = std::make_shared<SwitchRecord>();
    std::shared_ptr<SwitchRecord> clientRecord = std::make_shared<SwitchRecord>();
    std::unique_ptr<LoopbackRelay> relay;
    std::shared_ptr<klasiolib::CAcceptServer> server;
    std::shared_ptr<klasiolib::IConnection> client;
    std::shared_ptr<klasiolib::RemoteSession> clientSession;
    std::shared_ptr<klasiolib::RemoteSession> serverSession;
    std::shared_ptr<StandInCarrier> clientStandIn;
    std::shared_ptr<StandInCarrier> serverStandIn;
};

}  // namespace kltest
