#include "transport/sessions/CProcessCommandHandlerPing.h"

#include <exception>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/PostCompletion.h"
#include "transport/base/TransportSettings.h"
#include "transport/carriers/Carrier.h"
#include "transport/sessions/OutgoingSessionConnect.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{
namespace
{
constexpr std::uint32_t kPingPayloadSize = 4;
}  // namespace

// --- The pinger ----------------------------------------------------------------------

CProcessCommandHandlerPing::SimplePinger::SimplePinger(ResultCallback result,
                                                       std::uint32_t expectedValue)
    : m_ResultCallback(std::move(result)), m_ExpectedValue(expectedValue)
{
}

void CProcessCommandHandlerPing::SimplePinger::Report(bool result)
{
    // One result: a failed connect is not reported once more when the
    // session goes.
    ResultCallback callback = std::move(m_ResultCallback);
    m_ResultCallback = nullptr;
    if (callback)
    {
        callback(result);
    }
}

void CProcessCommandHandlerPing::SimplePinger::HandleConnect(
    bool sendPing, const std::shared_ptr<RemoteSession>& session, ConnectResult result)
{
    auto self = shared_from_this();
    m_Strand.Post(
        [self, sendPing, session, result]
        {
            if (result != ConnectResult::Connected || !sendPing)
            {
                self->Report(result == ConnectResult::Connected);
                return;
            }
            // A session already gone has reported through its handler.
            const auto carrier =
                session ? session->FindCarrier(CarrierSelector_CurrentCarrier) : nullptr;
            if (!carrier)
            {
                klhelper::Log(
                    L"CProcessCommandHandlerPing::SimplePingerConnect: remote session "
                    L"has no carrier",
                    klhelper::LogLevelVerbose);
                return;
            }
            carrier->SendCmd(MakePingCommand(GetTransportClientID()), nullptr, nullptr);
            carrier->StartReading();
        });
}

void CProcessCommandHandlerPing::SimplePinger::HandlePingAnswer(
    const std::shared_ptr<RemoteSession>& session, std::uint32_t value)
{
    auto self = shared_from_this();
    m_Strand.Post(
        [self, session, value]
        {
            self->Report(value != 0 &&
                         (self->m_ExpectedValue == 0 || value == self->m_ExpectedValue));
            if (session)
            {
                session->EndSession(0);
            }
        });
}

// --- The handler ---------------------------------------------------------------------

CProcessCommandHandlerPing::CProcessCommandHandlerPing(RemoteSession& session,
                                                       PingCallback pingCallback)
    : IProcessCommandHandler(session), m_PingCallback(std::move(pingCallback))
{
}

CProcessCommandHandlerPing::~CProcessCommandHandlerPing()
{
    if (m_Answered || !m_PingCallback)
    {
        return;
    }
    // The session went without an answer.
    try
    {
        m_PingCallback(nullptr, 0);
    }
    catch (const std::exception& exception)
    {
        klhelper::LogException(L"CProcessCommandHandlerPing::~CProcessCommandHandlerPing()",
                               exception);
    }
}

void CProcessCommandHandlerPing::ReceivedCmdPingOk(klhelper::CCommand& command,
                                                   CarrierType /*carrierType*/,
                                                   const AckPtr& /*ack*/)
{
    m_Answered = true;
    if (m_PingCallback)
    {
        m_PingCallback(GetRemoteSession().shared_from_this(), ReadPingAnswer(command));
    }
}

std::uint32_t CProcessCommandHandlerPing::ReadPingAnswer(const klhelper::CCommand& command)
{
    return command.GetLength() == kPingPayloadSize && command.GetData() != nullptr
               ? klhelper::ReadLE32(command.GetData())
               : 0;
}

klhelper::CCommand CProcessCommandHandlerPing::MakePingCommand(std::uint32_t clientID)
{
    std::uint8_t payload[kPingPayloadSize];
    klhelper::WriteLE32(payload, clientID);
    return klhelper::CCommand(klhelper::CMD_PING, payload, kPingPayloadSize);
}

klhelper::CCommand CProcessCommandHandlerPing::MakePingOkCommand(std::uint32_t value)
{
    std::uint8_t payload[kPingPayloadSize];
    klhelper::WriteLE32(payload, value);
    return klhelper::CCommand(klhelper::CMD_PINGOK, payload, kPingPayloadSize);
}

std::uint32_t CProcessCommandHandlerPing::ConnectTimeoutSeconds(int portIndex)
{
    switch (portIndex)
    {
        case IConnection::PortIndexHttp:
            return 6;
        case IConnection::PortIndexPort443:
            return 5;
        default:
            return 3;
    }
}

std::shared_ptr<RemoteSession> CProcessCommandHandlerPing::Ping(
    const std::string& host, std::uint16_t port, const std::optional<klhelper::ProxyOptions>& proxy,
    std::uint32_t expectedValue, bool sendPing, ResultCallback result)
{
    return Ping(host, IConnection::GetPortIndex(port), port, proxy, expectedValue, sendPing,
                std::move(result));
}

std::shared_ptr<RemoteSession> CProcessCommandHandlerPing::Ping(
    const std::string& host, IConnection::PortIndex portIndex, std::uint16_t port,
    const std::optional<klhelper::ProxyOptions>& proxy, std::uint32_t expectedValue, bool sendPing,
    ResultCallback result)
{
    auto pinger = std::make_shared<SimplePinger>(result, expectedValue);
    const ConnectCompletion completion =
        [pinger, sendPing](const std::shared_ptr<RemoteSession>& session, ConnectResult connected)
    { pinger->HandleConnect(sendPing, session, connected); };
    PingCallback answer;
    if (sendPing)
    {
        answer = [pinger](const std::shared_ptr<RemoteSession>& session, std::uint32_t value)
        { pinger->HandlePingAnswer(session, value); };
    }
    auto session = CreatePinger(host, portIndex, port, proxy, completion, answer);
    if (!session && result)
    {
        PostWork([result] { result(false); });
    }
    return session;
}

std::shared_ptr<RemoteSession> CProcessCommandHandlerPing::CreatePinger(
    const std::string& host, IConnection::PortIndex portIndex,
    const std::optional<klhelper::ProxyOptions>& proxy, ConnectCompletion completion,
    PingCallback pingCallback)
{
    return CreatePinger(host, portIndex, IConnection::GetDefaultPort(portIndex), proxy,
                        std::move(completion), std::move(pingCallback));
}

std::shared_ptr<RemoteSession> CProcessCommandHandlerPing::CreatePinger(
    const std::string& host, IConnection::PortIndex portIndex, std::uint16_t port,
    const std::optional<klhelper::ProxyOptions>& proxy, ConnectCompletion completion,
    PingCallback pingCallback)
{
    RemoteSessionFactories factories;
    factories.commandHandler = [pingCallback](RemoteSession& session)
    {
        return std::unique_ptr<IProcessCommandHandler>(
            new CProcessCommandHandlerPing(session, pingCallback));
    };
    const auto started = OutgoingSessionConnect::Start(
        portIndex, SessionType::SessionType_Ping, factories, host, port, proxy,
        ConnectTimeoutSeconds(portIndex),
        [completion](ConnectResult result, const std::shared_ptr<RemoteSession>& session)
        {
            if (completion)
            {
                completion(session, result);
            }
        });
    const std::shared_ptr<RemoteSession>& session = started.session;
    if (!session)
    {
        return nullptr;
    }
    klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerPing[%1%]::CreatePinger(): %2%:%3%, "
                                      L"Connection %4%") %
                      session->GetObjectNumber() % klhelper::Utf8ToWString(host) % port %
                      started.connectionID,
                  klhelper::LogLevelVerbose);
    return session;
}

}  // namespace klasiolib
