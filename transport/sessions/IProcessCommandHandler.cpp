#include "transport/sessions/IProcessCommandHandler.h"

#include "core/logging/Logging.h"
#include "core/net/ConnectionKindNames.h"
#include "core/net/NetworkAddress.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/carriers/Carrier.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{
namespace
{
constexpr std::uint32_t kReconnectAnswerMinimum = 4;
}  // namespace

IProcessCommandHandler::IProcessCommandHandler(RemoteSession& session) : m_Session(session) {}

IProcessCommandHandler::~IProcessCommandHandler() = default;

klhelper::IOStrand& IProcessCommandHandler::GetStrand() const
{
    return m_Session.GetStrand();
}

void IProcessCommandHandler::ProcessGatewayCommand(klhelper::CCommand& command,
                                                   CarrierType carrierType)
{
    switch (command.GetCommandType())
    {
        case klhelper::CMD_DISCONNECT:
            ReceiveCmdDisconnect(command, carrierType);
            return;
        case klhelper::CMD_KEEPALIVEBEEP:
            ReceiveKeepAliveBeep(carrierType);
            return;
        case klhelper::CMD_ENDSESSION:
            CmdEndSession(command, carrierType);
            return;
        case klhelper::CMD_RECONNECT_TO_SESSION:
            CmdReconnectToSession(command, carrierType);
            return;
        case klhelper::CMD_RECONNECT_TO_SESSION_ANSWER:
            CmdReconnectToSessionAnswer(command, carrierType);
            return;
        case klhelper::CMD_NOPARTNERCONNECT:
        case klhelper::CMD_STARTLOGGING:
        case klhelper::CMD_ACK:
            return;
        default:
            break;
    }
    klhelper::Log(
        klhelper::LogFormat(L"IProcessCommandHandler[%1%]::ProcessGatewayCommand(): "
                            L"Receive Unknown Command: %2%, ClientID %3%, ClientIP: %4%") %
            m_Session.GetObjectNumber() %
            klhelper::CommandToString(static_cast<std::int16_t>(command.GetCommandType())) %
            m_Session.GetClientID() % klhelper::IPToString(m_Session.GetRemoteIP(carrierType)),
        klhelper::LogLevelCritical);
}

void IProcessCommandHandler::ProcessRoutedData(klhelper::CCommand& /*command*/,
                                               CarrierType /*carrierType*/)
{
    klhelper::Log(L"IProcessCommandHandler::ProcessRoutedData() not implemented",
                  klhelper::LogLevelCritical);
}

void IProcessCommandHandler::CmdDataStream(klhelper::CCommand& /*command*/)
{
    klhelper::Log(L"IProcessCommandHandler::CmdDataStream is not implemented",
                  klhelper::LogLevelCritical);
}

void IProcessCommandHandler::CmdDataDirected(klhelper::CCommand& /*command*/)
{
    klhelper::Log(L"IProcessCommandHandler::CmdDataDirected is not implemented",
                  klhelper::LogLevelCritical);
}

void IProcessCommandHandler::RemoteSessionEnded(const std::shared_ptr<Carrier>& /*lastCarrier*/,
                                                bool /*gracefully*/)
{
}

bool IProcessCommandHandler::AcceptRemoteIP(std::uint32_t /*address*/, CarrierType /*carrierType*/)
{
    return true;
}

void IProcessCommandHandler::ReceiveCmdDisconnect(klhelper::CCommand& /*command*/,
                                                  CarrierType carrierType)
{
    if (const auto carrier = m_Session.GetCarrier(carrierType))
    {
        carrier->ReceiveCmdDisconnect();
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::ReceiveCmdDisconnect: "
                                      L"received CMD_DISCONNECT for non-existing carrier %2%, "
                                      L"ClientID %3%") %
                      m_Session.GetObjectNumber() % klhelper::RouteTypeToString(carrierType) %
                      m_Session.GetClientID(),
                  klhelper::LogLevelWarning);
}

void IProcessCommandHandler::ReceiveKeepAliveBeep(CarrierType carrierType)
{
    if (const auto carrier = m_Session.GetCarrier(carrierType))
    {
        carrier->SendKeepAliveBeep();
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::ReceiveKeepAliveBeep(): "
                                      L"received KeepAliveBeep for non-existing carrier %2%, "
                                      L"ClientID %3%") %
                      m_Session.GetObjectNumber() % static_cast<std::uint32_t>(carrierType) %
                      m_Session.GetClientID(),
                  klhelper::LogLevelInfo);
}

void IProcessCommandHandler::CmdEndSession(klhelper::CCommand& command, CarrierType carrierType)
{
    if (const auto carrier = m_Session.GetCarrier(carrierType))
    {
        carrier->CmdEndSession(command);
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(L"IProcessCommandHandler[%1%]::CmdEndSession(): received "
                            L"CmdEndSession for non-existing carrier %2%, ClientID: %3%") %
            m_Session.GetObjectNumber() % static_cast<std::uint32_t>(carrierType) %
            m_Session.GetClientID(),
        klhelper::LogLevelWarning);
}

void IProcessCommandHandler::CmdReconnectToSession(klhelper::CCommand& command,
                                                   CarrierType carrierType)
{
    if (const auto carrier = m_Session.GetCarrier(carrierType))
    {
        carrier->ProcessReconnectToSession(command);
    }
}

void IProcessCommandHandler::CmdReconnectToSessionAnswer(klhelper::CCommand& command,
                                                         CarrierType carrierType)
{
    if (command.GetLength() < kReconnectAnswerMinimum)
    {
        klhelper::Log(L"IProcessCommandHandler::CmdReconnectToSessionAnswer(). sData is too short",
                      klhelper::LogLevelError);
        return;
    }
    if (const auto carrier = m_Session.GetCarrier(carrierType))
    {
        carrier->ProcessReconnectToSessionAnswer(command);
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(L"IProcessCommandHandler[%1%]::CmdReconnectToSessionAnswer(): "
                            L"received for non-existing carrier %2%, ClientID: %3%") %
            m_Session.GetObjectNumber() % static_cast<std::uint32_t>(carrierType) %
            m_Session.GetClientID(),
        klhelper::LogLevelWarning);
}

}  // namespace klasiolib
