/*
 * Builds a certificate authority and two endpoints whose certificates it signs, links them to each
 * other and opens a connection from each side. A command that one endpoint sends is recorded and
 * handed to the other within the same call, and the result comes back through an ack object. Both
 * endpoints live in one static pair, so certificates, connections and recorded commands carry over
 * from one use to the next until something replaces or clears them.
 */
#pragma once

// Two secure-channel endpoints in one process, joined directly (each send is
// delivered at once to the other), with certificates of a CA made here: a
// connected pair for the fuzz targets of the secure channel and the seeds
// of their corpora. Made once per process; single-threaded use.

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/identity/Guid.h"
#include "crypto/certificates/CertificateCreatorMachine.h"
#include "crypto/certificates/CertificateMutable.h"
#include "crypto/certificates/CertificateValidatorCA.h"
#include "crypto/certificates/CertificateValidatorMachine.h"
#include "crypto/certificates/CertificationAuthority.h"
#include "crypto/certificates/SignableBytes.h"
#include "crypto/hashes/SignatureRSA_SHA2_512.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "fuzz/network/StillTimers.h"
#include "network/securenetwork/channel/SecureNetwork.h"
#include "network/securenetwork/channel/SecureNetworkImplementation.h"
#include "network/securenetwork/channel/SecureNetworkState.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnection.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnectionMap.h"
#include "transport/router/CRCmdAck.h"
#include "transport/router/RCmdAckMap.h"

namespace klfuzz
{

// One endpoint: fixed IDs and time, its own certificate, sends straight to
// the other endpoint.
class DirectFacade : public klencrypt::SecureNetwork
{
public:
    DirectFacade(std::shared_ptr<klencrypt::SecureNetworkState> state, std::uint32_t id)
        : klencrypt::SecureNetwork(std::move(state)), m_id(id)
    {
    }

    std::uint32_t GetSenderID() override { return m_id; }
    std::uint32_t GetOwnQuorlixID() override { return m_id; }
    // The callback runs before this returns, with midnight of 1 January 2030 each time, so
    // certificate dates are judged the same whatever the machine's clock says.
    void GetCurrentTime(TimeCallback callback) override
    {
        callback(boost::posix_time::ptime(boost::gregorian::date(2030, 1, 1)));
    }
    std::vector<std::uint32_t> GetProviderIDs() override { return {}; }
    // The destination ID and the final flag are ignored, since there is only one place to deliver
    // to. The peer handles the command inside this call and can send back before it returns, so
    // "sent" may grow meanwhile and references into it may not stay valid.
    void SendBCommand(std::uint32_t, const klhelper::BCommand& command, Completion completion,
                      bool) override
    {
        sent.push_back(command);
        // With no peer linked the command is only recorded, and the completion is not called.
        if (!peer)
        {
            return;
        }
        // The ack captures the ID and the completion by value, so it needs nothing from this
        // object when it is answered.
        const std::uint32_t from = m_id;
        auto ack = klhelper::CRCmdAck::Create(
            [completion, from](klhelper::CRCmdAck::TContent& content)
            { klrcmd::AckWrapper(completion, content.ackResult, from, content.payload); });
        // The receiver's ID comes before the sender's: a command from the client arrives as
        // (command, 1002, 1001, ack).
        peer->ReceiveCommand(command, peer->m_id, m_id, ack);
    }
    klencrypt::CertificateData GetCertificateData() override { return data; }
    void SetCertificateData(const klencrypt::CertificateData& certificateData) override
    {
        data = certificateData;
    }
    klencrypt::Certificate GetRootCertificate() override { return root; }
    std::vector<std::uint32_t> GetOwnIDs() override { return {m_id}; }

    // MakeEndpoint() fills this in directly; later SetCertificateData() can replace it as a whole.
    klencrypt::CertificateData data;
    klencrypt::Certificate root;
    std::shared_ptr<DirectFacade> peer;
    // Every command sent (the seeds' source); the targets clear it.
    std::vector<klhelper::BCommand> sent;

    std::shared_ptr<klencrypt::SecureNetworkImplementation> Implementation() const
    {
        return GetImplementation();
    }

private:
    std::uint32_t m_id;
};

class SecureChannelPair
{
public:
    // The same ID names the facade, goes into its certificate's creator and is what the other side
    // asks a connection for, so the three have to agree.
    static constexpr std::uint32_t kClientID = 1001;
    static constexpr std::uint32_t kServerID = 1002;

    static SecureChannelPair& Get()
    {
        static SecureChannelPair pair;
        return pair;
    }

    std::shared_ptr<DirectFacade> client;
    std::shared_ptr<DirectFacade> server;
    std::shared_ptr<klencrypt::SecureNetworkConnection> clientConnection;
    std::shared_ptr<klencrypt::SecureNetworkConnection> serverConnection;
    // A new connection pair, connected.
    void Reconnect()
    {
        // Only the two connection pointers are replaced here; the endpoints, their certificates
        // and their recorded commands stay.
        clientConnection = Connection(*client, kServerID);
        serverConnection = Connection(*server, kClientID);
    }

    // The facade must already be owned by a shared_ptr, as those from MakeEndpoint() are, because
    // shared_from_this() is called on it.
    static std::shared_ptr<klencrypt::SecureNetworkConnection> Connection(DirectFacade& facade,
                                                                          std::uint32_t id)
    {
        return facade.Implementation()->GetConnectionMap()->GetConnectionForSend(
            id, std::static_pointer_cast<klencrypt::SecureNetwork>(facade.shared_from_this()));
    }

private:
    SecureChannelPair()
    {
        const auto caKey = std::make_shared<klencrypt::CryptoKeyRSA>(true);
        klencrypt::CertificateMutable building;
        building.SetCertificateType(klencrypt::CERT_CA);
        building.SetCertificateID(klhelper::CreateGuid());
        building.SetPublicKey(caKey);
        klencrypt::Certificate unsignedCA;
        unsignedCA = building;
        // The authority's certificate is issuer and subject at once, signed with its own key.
        const klencrypt::Certificate ca =
            klencrypt::CertificationAuthority(caKey, unsignedCA)
                .SignCertificate(unsignedCA, std::make_shared<klencrypt::CertificateValidatorCA>());
        client = MakeEndpoint(kClientID, caKey, ca);
        server = MakeEndpoint(kServerID, caKey, ca);
        // Both links must be in place before Reconnect(), or anything sent while connecting would
        // be recorded but not delivered.
        client->peer = server;
        server->peer = client;
        Reconnect();
    }

    static std::shared_ptr<DirectFacade> MakeEndpoint(
        std::uint32_t id, const std::shared_ptr<klencrypt::CryptoKeyRSA>& caKey,
        const klencrypt::Certificate& ca)
    {
        auto state =
            std::make_shared<klencrypt::SecureNetworkState>(std::make_shared<StillTimers>());
        state->CreateChannelObjects();
        auto facade = std::make_shared<DirectFacade>(state, id);
        klencrypt::CertificateCreatorMachine creator(id, {});
        const auto created = creator.CreateCertificate(true, nullptr);
        // The signed certificate and the private key stored with it must come from the same
        // CreateCertificate() call, or they would not match.
        facade->data.certificate = klencrypt::CertificationAuthority(caKey, ca).SignCertificate(
            created.first, creator.GetValidator());
        facade->data.privateKey = created.second;
        facade->root = ca;

        // A revocation answer for this one certificate, made locally: parameter 2 is the
        // endpoint's certificate ID and parameter 4 the authority's. It therefore has to be built
        // after the certificate is signed.
        klhelper::BCommand result(40, 15, nullptr);
        result.AddParam(1, std::string("20990101T000000"));
        result.AddParamGUID(2, facade->data.certificate.GetCertificateID().first.bytes);
        const std::uint8_t fields[] = {1, 2, 3, 4};
        result.AddParam(3, fields, sizeof(fields));
        result.AddParamGUID(4, ca.GetCertificateID().first.bytes);
        // The signature is computed over the command as it stands, so it is added last, after
        // parameters 1 to 4. It uses the key of the same authority whose certificate is installed
        // below.
        result.AddParam(5, klencrypt::SignatureRSA_SHA2_512(caKey).Sign(
                               klencrypt::GetSignableBytes(result, 3)));
        facade->SetRevocationCheckResult(result.Serialize());
        facade->SetCACertificate(ca);
        return facade;
    }
};

}  // namespace klfuzz
