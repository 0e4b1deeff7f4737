#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/system/error_code.hpp>

#include "core/bytes/ByteArrayTuple.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "network/securenetwork/channel/ISecureNetwork.h"
#include "network/securenetwork/channel/SecureChannelTimers.h"

namespace klhelper
{
class BCommand;
class CRCmdAck;
}  // namespace klhelper

namespace klencrypt
{

class Certificate;
class CryptoKey;
class SecureNetwork;
class SecureNetworkConnectionMap;
class SecureNetworkRequest;
struct CertificateData;
struct SecureNetworkData;

// The one object behind every facade of a process (or of one simulated
// machine): the connection map and the receiver registries; it dispatches
// the class-15 commands that arrive as router commands, sends through
// secure connections and talks to the certificate authority (ID 14): new
// certificates, revocation checks, other machines' certificates.
//
// Threads: any; commands arrive on the I/O worker. The registries and the
// revocation request each have their own mutex, never held while a
// receiver or completion runs.
class SecureNetworkImplementation : public std::enable_shared_from_this<SecureNetworkImplementation>
{
public:
    using Completion = ISecureNetwork::Completion;
    using DataReceiver = ISecureNetwork::DataReceiver;
    using NetworkPtr = std::shared_ptr<SecureNetwork>;

    // The ID of the product's certificate authority.
    static constexpr std::uint32_t kCertificateAuthorityID = 14;

    // A started implementation (its connection map checks for idle
    // connections).
    static std::shared_ptr<SecureNetworkImplementation> Create(
        std::shared_ptr<SecureChannelTimers> timers);
    ~SecureNetworkImplementation();
    SecureNetworkImplementation(const SecureNetworkImplementation&) = delete;
    SecureNetworkImplementation& operator=(const SecureNetworkImplementation&) = delete;

    void SendSecureCommand(const NetworkPtr& network, std::uint32_t destination,
                           const klhelper::BCommand& command, Completion completion);
    // Through the connection for the destination (made and connected when
    // needed); when it cannot send yet, once more when its handshake has
    // ended, and then "Could not connect".
    void SendSecurePayload(const NetworkPtr& network, std::uint32_t destination,
                           std::uint32_t payloadType, const klhelper::ByteArrayTuple& payload,
                           Completion completion);
    boost::signals2::connection RegisterCommandReceiver(int commandClass, DataReceiver receiver);
    boost::signals2::connection RegisterDestinationReceiver(std::uint32_t destination,
                                                            DataReceiver receiver);
    void DispatchReceivedData(const SecureNetworkData& data);
    void ReceiveCommand(const klhelper::BCommand& command, const NetworkPtr& network,
                        std::uint32_t senderID, const std::shared_ptr<klhelper::CRCmdAck>& ack);

    // The certificate authority.
    void RequestNewCertificate(const NetworkPtr& network, std::uint32_t machineID,
                               const std::vector<std::uint32_t>& providerIDs,
                               const std::shared_ptr<CryptoKey>& privateKey,
                               const std::shared_ptr<SecureNetworkRequest>& request);
    void RequestRevocationCheck(const NetworkPtr& network, const CertificateData& data,
                                std::function<void(bool)> completion);
    void GetCertificateForMachine(const NetworkPtr& network, std::uint32_t machineID,
                                  std::function<void(const Certificate&)> callback);

    void ResetConnections();
    void Shutdown();

    const std::shared_ptr<SecureNetworkConnectionMap>& GetConnectionMap() const
    {
        return m_connectionMap;
    }

private:
    class ReceiverRegistries;

    explicit SecureNetworkImplementation(std::shared_ptr<SecureChannelTimers> timers);

    void HandleConnectionCommand(std::uint32_t senderID, const klhelper::BCommand& command,
                                 std::uint8_t connectionParameter, const NetworkPtr& network,
                                 const std::shared_ptr<klhelper::CRCmdAck>& ack);
    void RequestNewCertificateInternal(const NetworkPtr& network, std::uint32_t machineID,
                                       const std::vector<std::uint32_t>& providerIDs,
                                       const std::shared_ptr<CryptoKey>& privateKey,
                                       const std::shared_ptr<SecureNetworkRequest>& request,
                                       bool retry);
    void ReceivedNewCertificate(const boost::system::error_code& error,
                                const klhelper::BCommand& answer,
                                const std::shared_ptr<SecureNetworkRequest>& request,
                                const std::shared_ptr<CryptoKey>& privateKey,
                                const NetworkPtr& network, std::uint32_t machineID,
                                const std::vector<std::uint32_t>& providerIDs, bool retry);
    void ReceivedNewRevocationCheck(const boost::system::error_code& error,
                                    const klhelper::BCommand& answer, const NetworkPtr& network);
    static void GetCertificateCallbackHelper(
        const std::function<void(const Certificate&)>& callback, const NetworkPtr& network,
        std::uint32_t machineID, const boost::system::error_code& error,
        const klhelper::BCommand& answer);

    const std::shared_ptr<SecureNetworkConnectionMap> m_connectionMap;
    const std::unique_ptr<ReceiverRegistries> m_receivers;
    std::mutex m_revocationMutex;
    std::shared_ptr<SecureNetworkRequest> m_pendingRevocationCheck;
};

}  // namespace klencrypt
