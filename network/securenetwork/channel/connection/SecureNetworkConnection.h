#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/system/error_code.hpp>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/securenetwork/channel/CertificateData.h"
#include "network/securenetwork/channel/ISecureNetwork.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"
#include "network/securenetwork/channel/connection/SerialWindow.h"
#include "transport/router/CRCmdAck.h"

namespace klencrypt
{

class CertificateMachine;
class Cipher;
class CipherFactory;
class CryptoKey;
class SecureNetwork;

// One secure connection between this endpoint and one peer endpoint: the
// certificate-authenticated handshake (as client or, for a received client
// hello, as server), then secure packets both ways with replay protection.
// The connection map makes connections; a connection talks to the network
// only through the facade handed to each operation.
//
// States: 0 closed, 1 new, 2 getting the own certificate, 3 client hello
// sent, 4 server hello sent, 5 client handshake sent, 9 connected. A closed
// connection never opens again.
//
// Threads: any; every handler takes the connection's mutex first and
// releases it before it sends, completes an acknowledgement, notifies or runs
// callbacks, so callbacks may call back into the connection. Sends leave in
// the order queued, one at a time, never under the mutex. Owned by shared
// pointers; every completion it hands out keeps it alive.
class SecureNetworkConnection : public std::enable_shared_from_this<SecureNetworkConnection>
{
public:
    enum State : int
    {
        STATE_CLOSED = 0,
        STATE_NEW = 1,
        STATE_GETTING_CERTIFICATE = 2,
        STATE_CLIENT_HELLO_SENT = 3,
        STATE_SERVER_HELLO_SENT = 4,
        STATE_CLIENT_HANDSHAKE_SENT = 5,
        STATE_CONNECTED = 9
    };

    // The server's wait for the client handshake after its server hello.
    static constexpr std::uint32_t kHandshakeTimeoutSeconds = 12;

    using Completion = ISecureNetwork::Completion;
    using UpdateCallback = std::function<void(const std::shared_ptr<SecureNetworkConnection>&)>;
    using NetworkPtr = std::shared_ptr<SecureNetwork>;
    using AckPtr = std::shared_ptr<klhelper::CRCmdAck>;

    SecureNetworkConnection(std::uint32_t remoteID, std::uint32_t connection, bool incoming);
    ~SecureNetworkConnection();
    SecureNetworkConnection(const SecureNetworkConnection&) = delete;
    SecureNetworkConnection& operator=(const SecureNetworkConnection&) = delete;

    // The algorithm choice of the answering side: the first own entry that
    // the offer contains; 0 when none.
    static std::uint32_t ChooseCipher(const std::vector<std::uint32_t>& offer,
                                      const std::vector<std::uint32_t>& own);
    static std::uint32_t ChooseHash(const std::vector<std::uint32_t>& offer,
                                    const std::vector<std::uint32_t>& own);

    // Starts the handshake as client.
    void Connect(const NetworkPtr& network);
    // A received class-15 command: types 1 and 4 (handshake, server side),
    // 10 (error), 11 (secure packet); any other type fails the connection.
    void HandleBCommand(const klhelper::BCommand& command, const NetworkPtr& network,
                        const AckPtr& ack);
    // Queues one payload to `destination` as a secure packet; false (and
    // nothing else) when not connected or the destination is not reachable.
    bool SendPacket(std::uint32_t destination,
                    klhelper::SecureNetworkCommands::PayloadType payloadType,
                    const klhelper::ByteArrayTuple& payload, const NetworkPtr& network,
                    Completion completion);
    // Closes the connection. Queued sends are dropped and their completions
    // get "SecureNetwork" 6; pending callbacks run.
    void Reset();

    int GetState() const { return m_state.load(); }
    bool IsIncoming() const { return m_incoming; }
    std::uint32_t GetConnectionID() const;
    std::uint32_t GetRemoteID() const;
    std::vector<std::uint32_t> GetReachableIDs() const;
    // The handshake digest the session key was made from (meaningful in
    // state 9); kept after a reset.
    klhelper::ByteArrayTuple GetKeyMaterial() const;
    // Called with the connection when it becomes connected and on each reset.
    // Set before the connection is shared.
    void SetUpdateCallback(UpdateCallback callback);
    // Runs the function once the handshake has ended either way (at once
    // when it has ended already); it reads the outcome from GetState.
    void AddPendingCallback(std::function<void()> callback);

    // "[ remoteID: %1% connection: %2% remoteConnection: %3% ]".
    std::wstring ToString() const;

private:
    struct ConnectData;
    // A send waiting to leave: the command and what handles its answer. A
    // secure packet's answer is checked against its serial first
    // (Handle_SecureResponse), then handed to `next`.
    struct QueuedSend
    {
        NetworkPtr network;
        klhelper::BCommand command;
        Completion next;
        bool resetOnAnyError = false;
        bool securePacket = false;
        std::uint32_t serial = 0;
    };
    using SerialCheckFunction = std::function<bool(std::uint32_t)>;

    // --- Handshake, client.
    void OnConnectCertificateData(const NetworkPtr& network, const CertificateData& data,
                                  const klhelper::ByteArrayTuple& revocationResult);
    void ConnectInternal(const NetworkPtr& network,
                         const klhelper::ByteArrayTuple& revocationResult);
    void Handle_ServerHello(const boost::system::error_code& error, const klhelper::BCommand& reply,
                            const NetworkPtr& network);
    void Handle_ServerHelloInternal(const klhelper::BCommand& reply,
                                    const boost::posix_time::ptime& now, const NetworkPtr& network);
    bool ProcessServerHello(const klhelper::BCommand& reply, const boost::posix_time::ptime& now,
                            const NetworkPtr& network);
    // The steps of a server hello: its outer layer opened (the cipher taken,
    // the inner hello decrypted), the inner hello checked (certificate,
    // version, hash), the keys derived, and the client handshake built.
    bool OpenServerHello(const klhelper::BCommand& reply, const NetworkPtr& network,
                         klhelper::BCommand& serverHello);
    bool VerifyServerHello(const klhelper::BCommand& reply, const klhelper::BCommand& serverHello,
                           const boost::posix_time::ptime& now, const NetworkPtr& network);
    void StartClientKeyExchange(const klhelper::BCommand& reply,
                                const klhelper::BCommand& serverHello);
    bool MakeClientHandshakeOuter(klhelper::BCommand& outer);
    void Handle_ServerHandshake(const boost::system::error_code& error,
                                const klhelper::BCommand& reply, const NetworkPtr& network);
    bool ProcessServerHandshake(const klhelper::BCommand& reply);

    // --- Handshake, server.
    void Handle_ClientHello(const klhelper::BCommand& hello, const NetworkPtr& network,
                            const AckPtr& ack);
    void OnHelloCertificateData(const klhelper::BCommand& hello, const NetworkPtr& network,
                                const AckPtr& ack, const CertificateData& data,
                                const klhelper::ByteArrayTuple& revocationResult);
    void Handle_ClientHelloInternal(const klhelper::BCommand& hello, const NetworkPtr& network,
                                    const AckPtr& ack, const boost::posix_time::ptime& now,
                                    const klhelper::ByteArrayTuple& revocationResult);
    enum class HelloOutcome
    {
        Answered,
        Refused,
        ClosedWithoutAnswer
    };
    HelloOutcome ProcessClientHello(const klhelper::BCommand& hello, const NetworkPtr& network,
                                    const boost::posix_time::ptime& now,
                                    const klhelper::ByteArrayTuple& revocationResult,
                                    klhelper::BCommand& answer);
    // The steps of a client hello: the hash and cipher both sides share
    // (false with the refusal logged), then the server hello signed.
    bool NegotiateClientHello(const klhelper::BCommand& hello, std::uint32_t& hash,
                              std::uint32_t& cipher);
    bool MakeSignedServerHello(const NetworkPtr& network,
                               const klhelper::ByteArrayTuple& revocationResult, std::uint32_t hash,
                               std::uint32_t cipher, klhelper::BCommand& serverHello);
    void Handle_ClientHandshake(const klhelper::BCommand& handshake, const NetworkPtr& network,
                                const AckPtr& ack);
    bool ProcessClientHandshake(const klhelper::BCommand& handshake, klhelper::BCommand& answer);
    void CheckForConnectionTimeout();

    // --- Handshake, both sides (caller holds the mutex).

    // Where a hello keeps its fields and what its refusals say.
    struct HelloCheck
    {
        std::uint8_t fieldList;
        std::uint8_t signature;
        std::uint8_t idList;
        const std::vector<std::uint8_t>& required;
        const wchar_t* certificateRefused;  // %1% description, %2% and %3% the certificates
        const wchar_t* resultRefused;       // %1% description
        const wchar_t* signatureRefused;    // %1% description
        const wchar_t* senderRefused;       // %1% description, %2% the ID
    };
    // The peer's certificate in parameter 3 (against the CA certificate and
    // its revocation result in parameter 8 at `now`), the signature, the
    // reachable IDs it names, and `claimedID` among them; false with the
    // refusal logged.
    bool CheckPeerHello(const klhelper::BCommand& hello, const Certificate& caCertificate,
                        const boost::posix_time::ptime& now, std::uint32_t claimedID,
                        const HelloCheck& check);
    std::optional<std::vector<std::uint8_t>> CheckSignature(
        const klhelper::BCommand& command, std::uint8_t fieldListParameter,
        std::uint8_t signatureParameter, const std::vector<std::uint8_t>& required);
    void UpdateReachableIDs(const klhelper::BCommand& command, std::uint8_t idListParameter,
                            const std::vector<std::uint8_t>& signedFields);
    bool VerifyPeerCertificate(const CertificateMachine& certificate,
                               const Certificate& caCertificate) const;
    void SetReachableFromCertificate(const CertificateMachine& certificate);
    void Sign(klhelper::BCommand& command, std::uint8_t fieldListParameter,
              std::uint8_t signatureParameter) const;
    void DeriveSessionKey(const klhelper::ByteArrayTuple& clientRandom,
                          const klhelper::ByteArrayTuple& serverRandom,
                          const klhelper::ByteArrayTuple& clientSecret);
    std::pair<klhelper::ByteArrayTuple, klhelper::ByteArrayTuple> AsymetricEncrypt(
        const klhelper::BCommand& command) const;
    klhelper::BCommand AsymetricDecrypt(const klhelper::ByteArrayTuple& payload,
                                        const klhelper::ByteArrayTuple& key) const;
    klhelper::ByteArrayTuple SymetricEncrypt(const klhelper::BCommand& command) const;

    // Writes a plaintext of a length known beforehand to the address it is
    // given. Refers to the callable it is made from, which must outlive it:
    // made for one call, it costs no copy and no allocation on the packet
    // path.
    class PlaintextWriter
    {
    public:
        template <typename Write, typename = std::enable_if_t<
                                      !std::is_same_v<std::decay_t<Write>, PlaintextWriter>>>
        PlaintextWriter(const Write& write)  // NOLINT(google-explicit-constructor): a lambda
            : m_write(&write),
              m_call([](const void* callable, std::uint8_t* out)
                     { (*static_cast<const Write*>(callable))(out); })
        {
        }
        void operator()(std::uint8_t* out) const { m_call(m_write, out); }

    private:
        const void* m_write;
        void (*m_call)(const void*, std::uint8_t*);
    };
    // The sealing of every message under the session key. Seal: the
    // `length` bytes of plaintext that `write` writes, sealed in a buffer of
    // their own. With a cipher that knows its message length beforehand
    // (SealedLength, 0 otherwise and for a plaintext of more than 32 bits),
    // SealTo writes the plaintext into `room`, which holds its message of
    // SealedLength(length) bytes, and seals it there. Seal throws CException
    // for a plaintext too large for a message.
    klhelper::ByteArrayTuple Seal(std::uint64_t length, const PlaintextWriter& write) const;
    std::uint32_t SealedLength(std::uint64_t length) const;
    void SealTo(std::uint32_t length, const PlaintextWriter& write, std::uint8_t* room) const;
    // `length` as a message's length; CException where it does not fit in 32
    // bits.
    static std::uint32_t MessageLength(std::uint64_t length);
    // Throws CryptoException before a session key is derived.
    const Cipher& SessionCipher() const;
    klhelper::BCommand SymetricDecrypt(const klhelper::ByteArrayTuple& bytes) const;

    // --- Packets.
    void HandleSecurePacket(const klhelper::BCommand& packet, const NetworkPtr& network,
                            const AckPtr& ack);
    // Fills `data`, which the caller made empty, with the packet's contents
    // (left empty for the empty payload type). Holds the mutex; throws
    // SecureNetworkException for a refused packet.
    void HandleSecurePacketInternal(const klhelper::BCommand& packet, const NetworkPtr& network,
                                    const SerialCheckFunction& serialCheck,
                                    SecureNetworkData& data);
    void Handle_SecureResponse(const boost::system::error_code& error,
                               const klhelper::BCommand& reply, const NetworkPtr& network,
                               std::uint32_t serial, const Completion& completion);
    // Caller holds the mutex.
    bool SerialCheck(std::uint32_t serial);
    static bool SerialCheckResponse(std::uint32_t expected, std::uint32_t received);
    void EncryptResponse(std::uint32_t sender, std::uint32_t destination, std::uint32_t serial,
                         klhelper::CRCmdAck::TContent& content);
    // Caller holds the mutex.
    klhelper::BCommand BuildSecurePacket(std::uint32_t destination, std::uint32_t sender,
                                         std::uint32_t serial,
                                         klhelper::SecureNetworkCommands::PayloadType payloadType,
                                         const klhelper::ByteArrayTuple& payload) const;
    // The same packet's wire form. Caller holds the mutex.
    klhelper::ByteArrayTuple SerializeSecurePacket(
        std::uint32_t destination, std::uint32_t sender, std::uint32_t serial,
        klhelper::SecureNetworkCommands::PayloadType payloadType,
        const klhelper::ByteArrayTuple& payload) const;
    // --- The connection itself.
    void Handle_SecureNetworkError(const klhelper::BCommand& command, const AckPtr& ack);
    void NotifyUpdate();
    void RunPendingCallbacks();
    // Caller holds the mutex.
    void QueueSend(const NetworkPtr& network, klhelper::BCommand command, Completion next,
                   bool resetOnAnyError);
    void FlushSendQueue();
    // The outcome of a send for its completion (resets the connection on a
    // lost router or a refusal).
    boost::system::error_code SendCallbackHandler(const boost::system::error_code& error,
                                                  const klhelper::BCommand& reply,
                                                  bool resetOnAnyError);
    // Hands a send's outcome to what handles its answer: `next`, for a
    // secure packet (`serial`) after its check.
    void CompleteSend(bool securePacket, const NetworkPtr& network, std::uint32_t serial,
                      const Completion& next, const boost::system::error_code& result,
                      const klhelper::BCommand& reply);
    void Fail(const klhelper::BCommand& command, const NetworkPtr& network);
    // Caller holds the mutex.
    bool IsReachable(std::uint32_t id) const;
    std::wstring Describe() const;

    UpdateCallback m_updateCallback;
    std::uint32_t m_remoteID;
    std::uint32_t m_sendSerial = 0;
    SerialWindow m_received;
    std::uint32_t m_remoteConnection = 0;
    std::unique_ptr<ConnectData> m_connectData;
    std::vector<std::uint32_t> m_reachableIDs;
    klhelper::ByteArrayTuple m_keyMaterial;
    std::shared_ptr<CryptoKey> m_sessionKey;
    // The session key's cipher, made once: it keeps its keyed library objects.
    std::shared_ptr<Cipher> m_sessionCipher;
    std::shared_ptr<CipherFactory> m_cipherFactory;
    std::atomic<int> m_state{STATE_NEW};
    const std::uint32_t m_connection;
    const bool m_incoming;
    mutable std::mutex m_mutex;
    std::deque<QueuedSend> m_sendQueue;
    bool m_flushing = false;
};

}  // namespace klencrypt
