#pragma once

#include <memory>
#include <string>

#include "network/sessions/routing/CommandHandlerRouting.h"

namespace klnetwork
{

// The command handler of a direct session with a partner in the same
// network, without a router: the outgoing side connects by TCP to the
// partner's address, the incoming side is accepted by the registry's LAN
// accept server. It identifies itself like the routed handler (the incoming
// side answers the partner's identification with its own first), starts the
// incoming session on the partner's connect request with remote ID 77, and
// installs the fixed LAN session cipher (the machine setting
// "LanSessionKey") instead of negotiating one; partners of protocol version
// 32 or lower are refused with reason 24.
//
// Threads: as the routed handler, the transport session's strand.
class CommandHandlerRoutingLan : public CommandHandlerRouting
{
public:
    static constexpr std::uint32_t kLanRemoteID = 77;
    static constexpr std::uint32_t kLowestPartnerVersion = 33;

    CommandHandlerRoutingLan(klasiolib::RemoteSession& session, bool outgoing);

    // The factories of outgoing LAN connections and of the LAN accept server
    // (a fresh record with its LAN flag for every accepted connection).
    static klasiolib::RemoteSessionFactories OutgoingFactories();
    static klasiolib::IncomingSessionFactories IncomingFactories();
    // Null while offline; the callback is then told of the failure.
    static std::shared_ptr<klasiolib::RemoteSession> CreateOutgoing(
        const std::wstring& address, const std::shared_ptr<KLSessionInformation>& session,
        ConnectCallback callback);

    void ReceiveCmdIdentify(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                            const AckPtr& ack) override;
    void CmdRequestConnect(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                           const AckPtr& ack) override;

protected:
    void StartEncryption() override;

private:
    bool EncryptLANConnection();
};

}  // namespace klnetwork
