#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "transport/sessions/SessionTypes.h"

namespace klhelper
{
class CCommand;
class CRCmdAck;
class IOStrand;
struct tRouterCmd;
}  // namespace klhelper

namespace klasiolib
{

class Carrier;
class CRouterCommandHandlerRelay;
class RemoteSession;
struct IdentifyRecord;
struct RouterBCommand;

// Interprets the transport commands that arrive on the carriers of one
// remote session, with one operation per command; concrete handlers override
// what their session kind understands. The base dispatches by type, handles
// what every session shares (identification, disconnect, keep-alive beep,
// end of session, session ID, reconnect and its answer, router commands) and
// logs every other command at level 400 as not implemented.
//
// Router commands: CMD_ROUTERCMD chunks go to the handler's relay (when the
// peer announced router commands, feature flag 16), which hands complete
// commands back to ProcessRouterCmdBCmd, or each carried transport command to
// ProcessRouterCmdCCmd, with the acknowledgement object when the originator
// asked for one. The dispatch presets that object to 1 for a transport
// command; a default that only logs sets it to 6 ("not handled"), so no
// originator hears "processed" for a command nobody took. The relay comes
// from the process-wide relay factory when the handler is made; without one
// the handler has none and drops router commands with a log line.
//
// Threads: every operation runs on the session's strand. The handler lives
// as long as its session owns it; it must not destroy its session. Results
// are ignored except those of AcceptRemoteIP and UseShortKeepAliveTimeout.
class IProcessCommandHandler
{
public:
    using AckPtr = std::shared_ptr<klhelper::CRCmdAck>;

    explicit IProcessCommandHandler(RemoteSession& session);
    virtual ~IProcessCommandHandler();
    IProcessCommandHandler(const IProcessCommandHandler&) = delete;
    IProcessCommandHandler& operator=(const IProcessCommandHandler&) = delete;

    RemoteSession& GetRemoteSession() const { return m_Session; }
    bool HasRelay() const { return m_Relay != nullptr; }

    // --- Entries of the session.
    // Commands of type 89 and below, and those carried by router commands.
    virtual void ProcessGatewayCommand(klhelper::CCommand& command, CarrierType carrierType,
                                       const AckPtr& ack);
    // Types above 89 except 107 and 109.
    virtual void ProcessRoutedData(klhelper::CCommand& command, CarrierType carrierType);
    virtual void CmdDataStream(klhelper::CCommand& command);
    virtual void CmdDataDirected(klhelper::CCommand& command);

    // --- Notifications of the session and its carriers (empty here).
    virtual void RemoteSessionEnded(const std::shared_ptr<Carrier>& lastCarrier, bool gracefully);
    virtual bool AcceptRemoteIP(std::uint32_t address, CarrierType carrierType);
    virtual void CarrierReconnectStarted() {}
    virtual void RemoteSessionTerminated() {}
    virtual void CarrierReconnectAccepted(bool /*accepted*/) {}
    virtual void SessionEnding(CarrierType /*carrierType*/, std::uint32_t /*reason*/) {}
    virtual void StopTimers() {}
    virtual bool UseShortKeepAliveTimeout() const { return false; }
    // A transport command carried by a router command: dispatched like one
    // received (with the router command's acknowledgement object).
    virtual void ProcessRouterCmdCCmd(klhelper::CCommand& command, CarrierType carrierType,
                                      const klhelper::tRouterCmd& header, const AckPtr& ack);
    virtual void CarrierConnectionLost() {}
    virtual void CarrierReconnected() {}

    // --- Transport commands by type.
    virtual void ReceiveCmdIdentify(klhelper::CCommand& command, CarrierType carrierType,
                                    const AckPtr& ack);
    virtual void IdentifyReceived(const IdentifyRecord& /*record*/) {}
    virtual void ReceiveCmdDisconnect(klhelper::CCommand& command, CarrierType carrierType,
                                      const AckPtr& ack);
    virtual void ReceiveKeepAliveBeep(CarrierType carrierType);
    virtual void ReceivedCmdPingOk(klhelper::CCommand& command, CarrierType carrierType,
                                   const AckPtr& ack);
    virtual void ReceiveCmdRequestKeepAlive(klhelper::CCommand& command, CarrierType carrierType,
                                            const AckPtr& ack);
    virtual void ReceivedCmdPing(klhelper::CCommand& command, CarrierType carrierType,
                                 const AckPtr& ack);
    virtual void ReceivedCmdBuddy(klhelper::CCommand& command, CarrierType carrierType,
                                  const AckPtr& ack);
    virtual void CmdRequestRouteBuddy(klhelper::CCommand& command, CarrierType carrierType,
                                      const AckPtr& ack);
    virtual void CmdRequestRouteEncrypted(klhelper::CCommand& command, CarrierType carrierType,
                                          const AckPtr& ack);

    // --- Router commands by class and type.
    virtual void RCmdStartMeeting(RouterBCommand& command);
    virtual void RCmdUpdateCommand(RouterBCommand& command);
    virtual void RCmdCompleteRoutingMap(RouterBCommand& command);
    virtual void RCmdChangeRoutingMap(RouterBCommand& command);
    virtual void RCmdAck(RouterBCommand& command);
    virtual void RCmdNoRoute(RouterBCommand& command);
    virtual void RCmdPingRouter(RouterBCommand& command);
    virtual void RCmdPingRouterResponse(RouterBCommand& command);
    virtual void RCmdPing(RouterBCommand& command);
    virtual void RCmdSecureNetwork(RouterBCommand& command);
    virtual void RCmdCompleteMonitorMap(RouterBCommand& command);
    virtual void RCmdChangeMonitorMap(RouterBCommand& command);
    virtual void RCmdCompleteProviderRegistrationMap(RouterBCommand& command);
    virtual void RCmdChangeProviderRegistrationMap(RouterBCommand& command);
    virtual void NewMonitoringAgentInstalled(RouterBCommand& command);
    virtual void MonitoringAgentUninstalledNotification(RouterBCommand& command);
    virtual void RCmdBuddyMoved(RouterBCommand& command);
    virtual void RCmdBuddyDeleted(RouterBCommand& command);
    virtual void RCmdDeactivateMonitoringDevices(RouterBCommand& command);
    virtual void RCmdGroupDeleted(RouterBCommand& command);

    // --- Further transport commands by type.
    virtual void CmdKeepaliveRequest(klhelper::CCommand& command, CarrierType carrierType,
                                     const AckPtr& ack);
    virtual void CmdRequestRoutingSession(klhelper::CCommand& command, CarrierType carrierType,
                                          const AckPtr& ack);
    virtual void CmdConnectToWaitingthread(klhelper::CCommand& command, CarrierType carrierType,
                                           const AckPtr& ack);
    virtual void CmdRequestConnect(klhelper::CCommand& command, CarrierType carrierType,
                                   const AckPtr& ack);
    virtual void CmdSessionMode(klhelper::CCommand& command, CarrierType carrierType,
                                const AckPtr& ack);
    virtual void CmdTimeout(klhelper::CCommand& command, CarrierType carrierType,
                            const AckPtr& ack);
    virtual void CmdDisconnectSwitchToUDP(klhelper::CCommand& command, CarrierType carrierType,
                                          const AckPtr& ack);
    virtual void CmdSendmodeUDP(klhelper::CCommand& command, CarrierType carrierType,
                                const AckPtr& ack);
    virtual void CmdNewMasterLogin(klhelper::CCommand& command, CarrierType carrierType,
                                   const AckPtr& ack);
    virtual void CmdRouteCmdToClient(klhelper::CCommand& command, CarrierType carrierType,
                                     const AckPtr& ack);
    virtual void ReceivedMasterResponse(klhelper::CCommand& command, CarrierType carrierType,
                                        const AckPtr& ack);
    virtual void ReceivedMasterCommand(klhelper::CCommand& command, CarrierType carrierType,
                                       const AckPtr& ack);
    virtual void CmdKlConFailed(klhelper::CCommand& command, CarrierType carrierType,
                                const AckPtr& ack);
    virtual void CmdEndSession(klhelper::CCommand& command, CarrierType carrierType,
                               const AckPtr& ack);
    virtual void CmdSessionID(klhelper::CCommand& command, CarrierType carrierType,
                              const AckPtr& ack);
    virtual void CmdReconnectToSession(klhelper::CCommand& command, CarrierType carrierType,
                                       const AckPtr& ack);
    virtual void CmdReconnectToSessionAnswer(klhelper::CCommand& command, CarrierType carrierType,
                                             const AckPtr& ack);
    virtual void CmdOk(klhelper::CCommand& command, CarrierType carrierType, const AckPtr& ack);
    virtual void CmdFailed(klhelper::CCommand& command, CarrierType carrierType, const AckPtr& ack);
    virtual void CmdKeepAliveRequestAnswer(klhelper::CCommand& command, CarrierType carrierType,
                                           const AckPtr& ack);
    virtual void CmdMeetingControl(klhelper::CCommand& command, CarrierType carrierType,
                                   const AckPtr& ack);
    virtual void CmdCarrierSwitch(klhelper::CCommand& command, CarrierType carrierType,
                                  const AckPtr& ack);
    virtual void CmdMeetingAuthentication(klhelper::CCommand& command, CarrierType carrierType,
                                          const AckPtr& ack);
    virtual void CmdCongestionControl(klhelper::CCommand& command, CarrierType carrierType,
                                      const AckPtr& ack);
    virtual void CmdRouterCmd(klhelper::CCommand& command, CarrierType carrierType,
                              const AckPtr& ack);
    virtual void CmdPartnerReconnect(klhelper::CCommand& command, CarrierType carrierType,
                                     const AckPtr& ack);
    virtual void CmdBandwidthTest(klhelper::CCommand& command, CarrierType carrierType,
                                  const AckPtr& ack);
    virtual void CmdRequestUdpToRouter(klhelper::CCommand& command, CarrierType carrierType,
                                       const AckPtr& ack);

    // A complete router command for this machine, from the relay.
    void ProcessRouterCmdBCmd(RouterBCommand& command);

protected:
    klhelper::IOStrand& GetStrand() const;
    // A hex dump of at most the first 1,024 payload bytes, for log lines.
    static std::wstring DumpForLog(const klhelper::CCommand& command);
    // The default of a transport command nobody here takes: the level-400
    // "IProcessCommandHandler::<name> is not implemented" and result 6.
    void NotImplemented(const wchar_t* name, const AckPtr& ack) const;
    // The same for a router command, with its sender and short text.
    void RouterCommandNotImplemented(const wchar_t* name, RouterBCommand& command) const;

private:
    RemoteSession& m_Session;
    std::unique_ptr<CRouterCommandHandlerRelay> m_Relay;
};

}  // namespace klasiolib
