#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSessionFactories.h"

namespace klnetwork
{

class KLSessionInformation;
class NegotiateEncryptionBase;
class TransportSessionView;

// The command handler of a session through a router. The active form opens
// the connection for a session this side starts; the passive form connects
// to the router that a partner's connect request names and asks it for the
// waiting partner. It hands the session's transport commands to the
// record's transport-command receiver first, sends this side's
// identification, starts the encryption negotiation once the partner has
// identified itself (version 2 when the partner's flags carry bit 16) and
// then releases the held-back data, or closes the session with reason 24.
// The transport's end of the session finishes it on the session control.
//
// Threads: everything on the transport session's strand; the static
// creators from any thread. The handler is owned by its transport session
// and holds the record; the record holds the transport session weakly.
class CommandHandlerRouting : public klasiolib::IProcessCommandHandler
{
public:
    // The handler is null when the session could not be created (offline).
    using ConnectCallback = std::function<void(CommandHandlerRouting*, klasiolib::ConnectResult)>;

    static constexpr std::size_t kRequestLength = 48;
    static constexpr std::uint32_t kConnectTimeoutSeconds = 5;
    static constexpr int kReasonEncryptionFailed = 24;

    explicit CommandHandlerRouting(klasiolib::RemoteSession& session);
    ~CommandHandlerRouting() override;

    // The handler and carrier-producer factories of routed sessions.
    static klasiolib::RemoteSessionFactories Factories();
    // Null while the network side is offline; the callback then runs on the
    // I/O worker with no handler and a failed result, so that the creator
    // can answer at once.
    static std::shared_ptr<klasiolib::RemoteSession> CreateActiveSession(
        const std::wstring& routerAddress, klasiolib::IConnection::PortIndex protocol,
        const std::shared_ptr<KLSessionInformation>& session, ConnectCallback callback);
    static std::shared_ptr<klasiolib::RemoteSession> CreatePassiveSession(
        const klhelper::ByteArrayTuple& request, klasiolib::IConnection::PortIndex protocol,
        const std::shared_ptr<KLSessionInformation>& session);

    void SetSession(const std::shared_ptr<KLSessionInformation>& session);
    // Stores the transport session (weakly) and its number in the record.
    void AttachTransport();
    const std::shared_ptr<KLSessionInformation>& GetSessionInformation() const { return m_session; }
    bool IsActive() const { return m_active; }
    void SendIdentify();

    // --- The transport session's entries.
    void ProcessGatewayCommand(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                               const AckPtr& ack) override;
    void ProcessRoutedData(klhelper::CCommand& command,
                           klasiolib::CarrierType carrierType) override;
    void CmdDataStream(klhelper::CCommand& command) override;
    void CmdDataDirected(klhelper::CCommand& command) override;
    void RemoteSessionEnded(const std::shared_ptr<klasiolib::Carrier>& lastCarrier,
                            bool gracefully) override;
    void CarrierConnectionLost() override;
    void CarrierReconnected() override;
    void IdentifyReceived(const klasiolib::IdentifyRecord& record) override;
    void CmdDisconnectSwitchToUDP(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                                  const AckPtr& ack) override;
    void CmdCarrierSwitch(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                          const AckPtr& ack) override;
    void CmdPartnerReconnect(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                             const AckPtr& ack) override;
    void CmdRequestUdpToRouter(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                               const AckPtr& ack) override;
    // Hands the carrier the session's bandwidth-estimator factory, then lets
    // its estimator, once it has one, take the test packet.
    void CmdBandwidthTest(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                          const AckPtr& ack) override;

protected:
    // After the partner's identification: the negotiation (or, on LAN
    // sessions, the fixed cipher).
    virtual void StartEncryption();
    // Releases the negotiation; success sends the held-back data, failure
    // closes with reason 24; nothing when the default carrier is ending.
    void EncryptionDone(bool success);
    void SetActive(bool active) { m_active = active; }
    void SetConnectCallback(ConnectCallback callback) { m_connectCallback = std::move(callback); }
    void HandleConnectActive(klasiolib::ConnectResult result);
    // Logs that the operation found the network side offline and tells the
    // creator's callback, when there is one, of the failure (posted).
    static void ReportOffline(const wchar_t* operation, const ConnectCallback& callback);
    std::uint64_t Number() const;

private:
    void HandleConnectPassive(klasiolib::ConnectResult result,
                              const klhelper::ByteArrayTuple& request);
    bool OfferToReceiver(const klhelper::CCommand& command);

    std::shared_ptr<KLSessionInformation> m_session;
    std::shared_ptr<NegotiateEncryptionBase> m_negotiation;
    ConnectCallback m_connectCallback;
    bool m_active = false;
    // The direct UDP carrier waits for the encryption: a handshake command
    // that went on it would travel without resends.
    bool m_udpAfterEncryption = false;
    std::shared_ptr<TransportSessionView> m_view;
};

// The router host of a 48-byte connect request: bytes 8 to 42 up to the
// first NUL.
std::string RouterHostOfRequest(const klhelper::ByteArrayTuple& request);

}  // namespace klnetwork
