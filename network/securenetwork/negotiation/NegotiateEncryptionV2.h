#pragma once

#include <memory>

#include "network/securenetwork/binding/SecureNetwork.h"
#include "network/securenetwork/negotiation/NegotiateEncryptionBase.h"
#include "transport/router/CRCmdAck.h"

namespace klencrypt
{
class SecureNetworkConnection;
}

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

// The session encryption negotiation of version 2: the certificate-
// authenticated handshake of the secure channel, carried across the session
// itself in CCommand 114 (each one serialised class-15 message); the two
// AES-256 OFB directions of the session encryption are made from the
// handshake's key material. The responder confirms with 94.
//
// Its connection (number 1) is the client at the initiator and the server at
// the responder, and talks to a secure-network facade of the negotiation
// whose sends to the partner go into the session instead of the router path.
// That facade reaches the negotiation only weakly: a handshake that never
// ends (the partner does not answer) must not keep a released negotiation
// alive through the completions its connection holds. There is no time-out
// beyond the server's 12-second handshake time-out.
//
// Threads: the I/O worker, with the session.
class NegotiateEncryptionV2 : public NegotiateEncryptionBase,
                              public std::enable_shared_from_this<NegotiateEncryptionV2>
{
public:
    static constexpr std::uint32_t kConnectionNumber = 1;

    static std::shared_ptr<NegotiateEncryptionV2> Create(
        NegotiationCompletion completion, KLSessionInformation& session, int mode,
        std::shared_ptr<SecureNetworkContext> context);
    ~NegotiateEncryptionV2() override;

    void Start() override;
    bool ReceivedEncryptCommand(const klhelper::CCommand& command) override;

    // To the partner: into the session as CCommand 114, the reply function
    // waiting for the partner's next 114 (replacing an earlier one); any
    // other ID: the router path.
    void SendBCommand(std::uint32_t destination, const klhelper::BCommand& command,
                      SecureNetwork::Completion completion, bool sendAsMachine);

    const std::shared_ptr<klencrypt::SecureNetworkConnection>& GetConnection() const
    {
        return m_connection;
    }
    // The facade the connection uses.
    const std::shared_ptr<SecureNetwork>& GetSecureNetwork() const { return m_network; }

private:
    class SessionChannel;

    NegotiateEncryptionV2(NegotiationCompletion completion, KLSessionInformation& session, int mode,
                          std::shared_ptr<SecureNetworkContext> context);

    void CmdRequestEncryptionV2(const klhelper::CCommand& command);
    void SendReply(klhelper::CRCmdAck::TContent& content);
    void CheckState();
    void InstallSessionKeys();
    static void LogHandshakeCommand(const klhelper::BCommand& command, bool sent);

    std::shared_ptr<SecureNetwork> m_network;
    std::shared_ptr<klencrypt::SecureNetworkConnection> m_connection;
    SecureNetwork::Completion m_pendingReply;
};

}  // namespace klnetwork
