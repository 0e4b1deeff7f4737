#pragma once

#include <cstdint>
#include <memory>

#include "transport/sessions/SessionTypes.h"

namespace klhelper
{
class CCommand;
class IOStrand;
}  // namespace klhelper

namespace klasiolib
{

class Carrier;
class RemoteSession;

// Interprets the transport commands that arrive on the carriers of one
// remote session; concrete handlers override what their session kind
// understands. The base hands the carrier-management commands to the carrier
// of the type they arrived on (13 CMD_DISCONNECT, 27 CMD_KEEPALIVEBEEP,
// 53 CMD_ENDSESSION, 55 CMD_RECONNECT_TO_SESSION, 56 its answer), ignores 21,
// 33 and 63, and logs every other command as unknown.
//
// This is the part the transport calls; the rest of the dispatch (identify,
// session ID, router commands and the per-command defaults) comes with the
// session layer.
//
// Threads: every operation runs on the session's strand. The handler lives as
// long as its session owns it; it must not destroy its session.
class IProcessCommandHandler
{
public:
    explicit IProcessCommandHandler(RemoteSession& session);
    virtual ~IProcessCommandHandler();
    IProcessCommandHandler(const IProcessCommandHandler&) = delete;
    IProcessCommandHandler& operator=(const IProcessCommandHandler&) = delete;

    RemoteSession& GetRemoteSession() const { return m_Session; }

    // Commands of type 89 and below.
    virtual void ProcessGatewayCommand(klhelper::CCommand& command, CarrierType carrierType);
    // Types above 89 except 107 and 109; logged as not implemented here.
    virtual void ProcessRoutedData(klhelper::CCommand& command, CarrierType carrierType);
    virtual void CmdDataStream(klhelper::CCommand& command);
    virtual void CmdDataDirected(klhelper::CCommand& command);

    // Notifications of the session and its carriers (empty here).
    virtual void RemoteSessionEnded(const std::shared_ptr<Carrier>& lastCarrier, bool gracefully);
    virtual bool AcceptRemoteIP(std::uint32_t address, CarrierType carrierType);
    virtual void CarrierReconnectStarted() {}
    virtual void RemoteSessionTerminated() {}
    virtual void CarrierReconnectAccepted(bool /*accepted*/) {}
    virtual void SessionEnding(CarrierType /*carrierType*/, std::uint32_t /*reason*/) {}
    virtual void StopTimers() {}
    virtual bool UseShortKeepAliveTimeout() const { return false; }
    virtual void CarrierConnectionLost() {}
    virtual void CarrierReconnected() {}

    // The carrier-management commands.
    virtual void ReceiveCmdDisconnect(klhelper::CCommand& command, CarrierType carrierType);
    virtual void ReceiveKeepAliveBeep(CarrierType carrierType);
    virtual void CmdEndSession(klhelper::CCommand& command, CarrierType carrierType);
    virtual void CmdReconnectToSession(klhelper::CCommand& command, CarrierType carrierType);
    virtual void CmdReconnectToSessionAnswer(klhelper::CCommand& command, CarrierType carrierType);

protected:
    klhelper::IOStrand& GetStrand() const;

private:
    RemoteSession& m_Session;
};

}  // namespace klasiolib
