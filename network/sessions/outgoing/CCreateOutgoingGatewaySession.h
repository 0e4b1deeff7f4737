#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "transport/connections/IConnection.h"

namespace klhelper
{
class BCommand;
class CProcessConnector;
}  // namespace klhelper

namespace klnetwork
{

class KLSessionInformation;

// The common base of the outgoing-session creators and the factory that
// picks one for an interface's connect command (type 2, class 2): mode 1, 5
// or 6 builds a classic session, or an instant-support one when parameter
// 31 is present; mode 9 a meeting; any other mode nothing (the interface's
// wait runs into its own time-out). A creator makes the session record,
// gets a route, opens the transport connection, introduces the session to
// the partner and answers the connect command once on every path; any
// answer but "Success" closes the session with reason 7.
//
// A creator keeps itself alive only through the shared pointers bound into
// its pending callbacks (master answer, key answer, transport connect); no
// registry holds it.
//
// Threads: the I/O worker: the factory is called from the IPC server's
// command handling, the callbacks are posted there. No locks of its own.
class CCreateOutgoingGatewaySession
    : public std::enable_shared_from_this<CCreateOutgoingGatewaySession>
{
public:
    // The kind-of-connection byte of CMD_REQUESTCONNECT.
    static constexpr std::uint8_t kKindClassic = 0;
    static constexpr std::uint8_t kKindMeetingLocal = 2;
    static constexpr std::uint8_t kKindMeetingRouted = 3;
    static constexpr std::uint8_t kKindClassicAction = 4;
    static constexpr std::uint8_t kKindInstantSupport = 5;
    static constexpr int kReasonConnectAnswer = 7;

    static void Create(const std::shared_ptr<klhelper::BCommand>& connectCommand,
                       const std::shared_ptr<klhelper::CProcessConnector>& connector);

    virtual ~CCreateOutgoingGatewaySession();
    CCreateOutgoingGatewaySession(const CCreateOutgoingGatewaySession&) = delete;
    CCreateOutgoingGatewaySession& operator=(const CCreateOutgoingGatewaySession&) = delete;

    virtual void Start(const std::shared_ptr<CCreateOutgoingGatewaySession>& self) = 0;

    const std::shared_ptr<KLSessionInformation>& GetSessionInformation() const
    {
        return m_sessionInformation;
    }

protected:
    // From the interface's connect command: reads parameters 10 and 13.
    CCreateOutgoingGatewaySession(std::shared_ptr<klhelper::BCommand> connectCommand,
                                  std::shared_ptr<klhelper::CProcessConnector> connector,
                                  std::uint8_t kind);
    // Without a connect command (a session on behalf of a registered
    // process): no router address, mode 0.
    CCreateOutgoingGatewaySession(std::shared_ptr<klhelper::CProcessConnector> connector,
                                  std::uint8_t kind);

    virtual void AddConnectAnswerParameters(klhelper::BCommand& answer) = 0;

    // Creates the record under the wanted session ID (parameter 252) and
    // fills its own ID, endpoint, OS session, initiator flag, target and
    // mode.
    void SetupSessionInformation();
    // CMD_REQUESTCONNECT with the partner value and the record's connection
    // number; CMD_SESSIONMODE with the record's 28 route bytes.
    void SendRequestConnect(std::uint32_t partner);
    void SendSessionMode();
    // Answers the connect command through the connector; closes the session
    // (reason 7) unless the result is "Success".
    void SendConnectAnswer(const std::wstring& result);
    // Starts reading on the transport session's current carrier.
    void StartReadingOnCarrier();

    // A 32-bit parameter of the connect command (0 when it is missing or not
    // four bytes long).
    std::int32_t ConnectInt(std::uint8_t number) const;
    std::wstring ConnectText(std::uint8_t number) const;
    std::uint32_t OwnID() const;
    // The "ConnectionProtocol" setting's connection kind.
    static klasiolib::IConnection::PortIndex ConfiguredProtocol();

    std::shared_ptr<KLSessionInformation> m_sessionInformation;
    const std::shared_ptr<klhelper::BCommand> m_connectCommand;
    const std::shared_ptr<klhelper::CProcessConnector> m_processConnector;
    std::wstring m_partnerSuffix;
    std::uint32_t m_sessionKind;
    std::wstring m_routerAddress;
    std::int32_t m_connectionMode = 0;
    const int m_osSessionID;
};

}  // namespace klnetwork
