#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include "crypto/certificates/Certificate.h"
#include "network/securenetwork/channel/CertificateData.h"
#include "network/securenetwork/channel/ISecureNetwork.h"

namespace klhelper
{
class CRCmdAck;
}

namespace klencrypt
{

class CryptoKey;
class SecureNetworkImplementation;
struct SecureNetworkData;
struct SecureNetworkState;

// The network side's endpoint of the secure channel: certificate-
// authenticated, encrypted commands to and from machines and servers by
// numeric ID, and the machine's certificate life cycle at the certificate
// authority (ID 14). Abstract: the network binding (klnetwork::SecureNetwork)
// supplies the own IDs, the time, the router path and the persistence.
//
// Any number of facades share one SecureNetworkState. A facade is always
// owned by a shared pointer: it hands one to itself to its completions.
//
// Threads: any. Completions, callbacks and receivers are never called while
// a mutex of the facade is held; the connections' mutexes come before the
// facade's.
class SecureNetwork : public ISecureNetwork, public std::enable_shared_from_this<SecureNetwork>
{
public:
    // The own certificate data, the revocation-check result bytes and the
    // CA certificate; all empty when there is no usable certificate.
    using CertificateDataCallback = std::function<void(
        const CertificateData&, const klhelper::ByteArrayTuple&, const Certificate&)>;
    using TimeCallback = std::function<void(const boost::posix_time::ptime&)>;
    using KeyCallback = std::function<void(const std::shared_ptr<CryptoKey>&)>;

    explicit SecureNetwork(std::shared_ptr<SecureNetworkState> state);
    ~SecureNetwork() override;
    SecureNetwork(const SecureNetwork&) = delete;
    SecureNetwork& operator=(const SecureNetwork&) = delete;

    // Payload type BCommand through the implementation, without retries.
    void SendSecureCommand(std::uint32_t destination, const klhelper::BCommand& command,
                           Completion completion) override;
    void SendSecurePayload(std::uint32_t destination,
                           klhelper::SecureNetworkCommands::PayloadType payloadType,
                           const klhelper::ByteArrayTuple& payload, Completion completion) override;
    boost::signals2::connection RegisterCommandReceiver(int commandClass,
                                                        DataReceiver receiver) override;
    // Ends the process's secure channel: receivers, connections, the pending
    // certificate request (false), the retry logic (outstanding sends
    // "Cancel"), and every time-out runs now. Final.
    virtual void Shutdown();
    virtual boost::signals2::connection RegisterDestinationReceiver(std::uint32_t destination,
                                                                    DataReceiver receiver);

    // The ID put as sender on router commands not sent as the machine.
    virtual std::uint32_t GetSenderID() = 0;
    virtual std::uint32_t GetOwnQuorlixID() = 0;
    // The server time, once; not-a-date-time when none is known.
    virtual void GetCurrentTime(TimeCallback callback) = 0;
    // The further IDs the machine certificate must cover, sorted, without
    // the own ID.
    virtual std::vector<std::uint32_t> GetProviderIDs() = 0;
    // A plain command to an ID as a router command; the completion runs once.
    virtual void SendBCommand(std::uint32_t destination, const klhelper::BCommand& command,
                              Completion completion, bool sendAsMachine) = 0;
    virtual CertificateData GetCertificateData() = 0;
    // Replaces and persists the own certificate data.
    virtual void SetCertificateData(const CertificateData& data) = 0;
    virtual klhelper::ByteArrayTuple GetRevocationCheckResult();
    virtual void SetRevocationCheckResult(const klhelper::ByteArrayTuple& result);
    virtual Certificate GetCACertificate();
    virtual void SetCACertificate(const Certificate& certificate);
    // The two-argument form with fetch-time set.
    virtual void CallbackWithCertificateData(CertificateDataCallback callback);
    // The built-in root that CA certificates are verified against.
    virtual Certificate GetRootCertificate() = 0;
    // GetProviderIDs and the own ID, sorted.
    virtual std::vector<std::uint32_t> GetOwnIDs() = 0;
    // Runs the function after whole seconds, or at once when the facade shuts
    // down first (and promptly when called after Shutdown). Must not be
    // called with a connection's mutex held.
    virtual void RunAfter(std::uint32_t seconds, std::function<void()> function);
    // Makes sure a certificate request runs (or joins the one running); the
    // completion gets its outcome, or true at once while the certificate is
    // valid, false after Shutdown.
    virtual void RequestNewCertificate(std::function<void(bool)> completion);
    // Calls back once with a certificate that covers the current IDs and a
    // revocation-check result valid past now + 300 s, requesting and checking
    // at the authority as needed; empty data when that fails, when
    // requestIfNeeded is false or now is not-a-date-time.
    virtual void CallbackWithCertificateDataInternal(const boost::posix_time::ptime& now,
                                                     CertificateDataCallback callback,
                                                     bool requestIfNeeded);

    // A class-15 command that arrived as a router command from `senderID`
    // (the receiver ID is not used).
    void ReceiveCommand(const klhelper::BCommand& command, std::uint32_t receiverID,
                        std::uint32_t senderID, const std::shared_ptr<klhelper::CRCmdAck>& ack);
    // A decrypted secure packet, to the receivers of its class and its
    // destination ID.
    void DispatchReceivedData(const SecureNetworkData& data);
    // With fetchTime the time comes from GetCurrentTime; without it the
    // answer is empty data at once.
    void CallbackWithCertificateData(CertificateDataCallback callback, bool fetchTime);
    // The public key of another machine's certificate (from the authority);
    // empty when it cannot be had.
    void GetPublicKeyForMachine(std::uint32_t machineID, KeyCallback callback);
    // The own private key (after the certificate checks); empty on failure.
    void GetOwnPrivateKey(KeyCallback callback);
    // Drops every secure connection; the channel goes on.
    void ResetConnections();

protected:
    const std::shared_ptr<SecureNetworkState>& GetSharedState() const { return m_state; }
    std::shared_ptr<SecureNetworkImplementation> GetImplementation() const;

private:
    // What one call of CallbackWithCertificateDataInternal may still ask of
    // the authority: the steps run again after each answer, and an answer
    // that does not help (a fresh result still too short-lived, a new
    // certificate rejected at once) must not be asked for again and again.
    struct Allowance
    {
        bool revocationCheck;
        bool certificateRequest;
    };
    void ContinueWithCertificateData(const boost::posix_time::ptime& now,
                                     const CertificateDataCallback& callback, bool requestIfNeeded,
                                     Allowance allowance);
    void ContinueAfterTime(const CertificateDataCallback& callback, bool requestIfNeeded,
                           Allowance allowance);

    const std::shared_ptr<SecureNetworkState> m_state;
};

}  // namespace klencrypt
