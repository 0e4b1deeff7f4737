#pragma once

#include <memory>
#include <string>

#include "network/master/CMasterConnectorAsio.h"
#include "network/sessions/outgoing/CCreateOutgoingGatewaySession.h"
#include "transport/connections/IConnection.h"

namespace klnetwork
{

class CommandHandlerRouting;

// The creator of a session to a partner ID (remote control, file transfer,
// VPN): a number is looked up at the master ("RequestRoute2") and reached
// through the router it names; any other text is a host name or address in
// the local network and is connected directly. Once the transport stands,
// the partner hears CMD_IDENTIFY, CMD_REQUESTCONNECT and CMD_SESSIONMODE and
// the interface "Success".
//
// Threads: as the base, the I/O worker.
class CCreateClassicSession : public CCreateOutgoingGatewaySession
{
public:
    CCreateClassicSession(std::shared_ptr<klhelper::BCommand> connectCommand,
                          std::shared_ptr<klhelper::CProcessConnector> connector);

    void Start(const std::shared_ptr<CCreateOutgoingGatewaySession>& self) override;

    // The typed partner text as the routing sees it: lower case, without a
    // leading "#", cut at the first "@" (the rest goes to `suffix`).
    static std::wstring NormalisePartner(const std::wstring& typed, std::wstring& suffix);
    // The decimal ID of the normalised text; 0 (the LAN path) for anything
    // else, empty text and numbers beyond 32 bits included.
    static std::uint32_t PartnerNumber(const std::wstring& normalised);

protected:
    void AddConnectAnswerParameters(klhelper::BCommand& answer) override;

private:
    void StartRouted(const std::shared_ptr<CCreateClassicSession>& self);
    void StartLan(const std::shared_ptr<CCreateClassicSession>& self);
    void RouteAnswer(const std::shared_ptr<CCreateClassicSession>& self,
                     const CMasterConnectorAsio::RequestRouteResponse& answer);
    void ConnectResult(CommandHandlerRouting* handler, klasiolib::ConnectResult result);

    std::wstring m_partnerText;
    std::wstring m_routerHint;
    std::int32_t m_actionID = 0;
    CMasterConnectorAsio::SupportAccess m_access;
    CMasterConnectorAsio::RequestRouteResponse m_routeAnswer;
};

}  // namespace klnetwork
