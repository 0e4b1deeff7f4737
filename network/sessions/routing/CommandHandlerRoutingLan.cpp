#include "network/sessions/routing/CommandHandlerRoutingLan.h"

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/CCommand.h"
#include "crypto/deployment/DeploymentDefaults.h"
#include "crypto/legacy/CAESEncryption.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "settings/network/QuorlixIDForServer.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"
#include "transport/carriers/producers/CarrierProducerContainer.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{
namespace
{
constexpr std::uint32_t kLanKeyLength = 48;

klhelper::ByteArrayTuple LanKey()
{
    const auto settings = GetSessionEnvironment().settings();
    if (settings)
    {
        const klhelper::ByteArrayTuple stored =
            settings->GetByteArrayPtrTuple(klhelper::BaseSettingsKeys::LanSessionKey);
        if (stored.Length() == kLanKeyLength)
        {
            return stored;
        }
    }
    return klhelper::DeploymentDefaults::LanSessionKey();
}

std::unique_ptr<klasiolib::CarrierProducerContainer> PlainProducers(
    klasiolib::RemoteSession& session)
{
    return std::make_unique<klasiolib::CarrierProducerContainer>(session);
}
}  // namespace

CommandHandlerRoutingLan::CommandHandlerRoutingLan(klasiolib::RemoteSession& session, bool outgoing)
    : CommandHandlerRouting(session)
{
    SetActive(outgoing);
}

klasiolib::RemoteSessionFactories CommandHandlerRoutingLan::OutgoingFactories()
{
    klasiolib::RemoteSessionFactories factories;
    factories.commandHandler = [](klasiolib::RemoteSession& session)
    {
        return std::unique_ptr<klasiolib::IProcessCommandHandler>(
            new CommandHandlerRoutingLan(session, true));
    };
    factories.carrierProducers = &PlainProducers;
    return factories;
}

klasiolib::IncomingSessionFactories CommandHandlerRoutingLan::IncomingFactories()
{
    klasiolib::IncomingSessionFactories factories;
    factories.commandHandler = [](klasiolib::RemoteSession& session)
    {
        auto handler = std::make_unique<CommandHandlerRoutingLan>(session, false);
        const auto record = KLSessionInformationManager::GetInstance().CreateSession(0);
        record->setup->lan = true;
        const auto settings = GetSessionEnvironment().settings();
        record->ownID =
            settings ? static_cast<std::uint32_t>(klshared::GetQuorlixIDForServer(*settings, L""))
                     : 0;
        handler->SetSession(record);
        return std::unique_ptr<klasiolib::IProcessCommandHandler>(std::move(handler));
    };
    factories.carrierProducers = &PlainProducers;
    return factories;
}

std::shared_ptr<klasiolib::RemoteSession> CommandHandlerRoutingLan::CreateOutgoing(
    const std::wstring& address, const std::shared_ptr<KLSessionInformation>& session,
    ConnectCallback callback)
{
    const SessionEnvironment environment = GetSessionEnvironment();
    const auto proxy = environment.onlineProxy();
    if (!proxy)
    {
        ReportOffline(L"CommandHandlerRoutingLan::CreateOutgoing", callback);
        return nullptr;
    }
    const auto connection = klasiolib::IConnection::CreateConnection(
        klasiolib::IConnection::PortIndexTcp,
        static_cast<int>(klasiolib::SessionType::SessionType_RoutingSession), OutgoingFactories());
    const auto transport = connection ? connection->GetRemoteSession() : nullptr;
    if (!transport)
    {
        return nullptr;
    }
    auto& handler = static_cast<CommandHandlerRoutingLan&>(transport->GetHandler());
    handler.SetSession(session);
    handler.AttachTransport();
    handler.SetConnectCallback(std::move(callback));
    const std::weak_ptr<klasiolib::RemoteSession> weak = transport;
    connection->Connect(
        klhelper::WStringToUtf8(address),
        environment.routerPort(klasiolib::IConnection::PortIndexTcp), *proxy,
        [weak](klasiolib::ConnectResult result)
        {
            if (const auto alive = weak.lock())
            {
                static_cast<CommandHandlerRoutingLan&>(alive->GetHandler())
                    .HandleConnectActive(result);
            }
        },
        kConnectTimeoutSeconds);
    return transport;
}

void CommandHandlerRoutingLan::ReceiveCmdIdentify(klhelper::CCommand& command,
                                                  klasiolib::CarrierType carrierType,
                                                  const AckPtr& ack)
{
    if (!IsActive() && GetSessionInformation())
    {
        // The accepting side shows itself before it takes the partner's.
        AttachTransport();
        SendIdentify();
    }
    CommandHandlerRouting::ReceiveCmdIdentify(command, carrierType, ack);
}

void CommandHandlerRoutingLan::CmdRequestConnect(klhelper::CCommand& command,
                                                 klasiolib::CarrierType, const AckPtr&)
{
    const auto& session = GetSessionInformation();
    if (!session)
    {
        return;
    }
    if (command.GetLength() < kRequestLength)
    {
        klhelper::Log(klhelper::LogFormat(L"CommandHandlerRoutingLan[%1%]::CmdRequestConnect(): "
                                          L"CMD_REQUESTCONNECT invalid length") %
                          Number(),
                      klhelper::LogLevelCritical);
        return;
    }
    const std::uint32_t source = klhelper::ReadLE32(command.GetData());
    const std::uint32_t remote = klhelper::ReadLE32(command.GetData() + 4);
    if (remote != kLanRemoteID)
    {
        klhelper::Log(klhelper::LogFormat(L"CommandHandlerRoutingLan[%1%]::CmdRequestConnect(): "
                                          L"unexpected SourceClientID=%2% RemoteClientID=%3%") %
                          Number() % source % remote,
                      klhelper::LogLevelError);
        return;
    }
    session->setup->SetConnectionNumber(klhelper::ReadLE32(command.GetData() + 44));
    session->partnerID = source;
    session->partnerID2 = source;
    session->setup->localEndpoint = kLanRemoteID;
    session->setup->sessionControl->StartIncomingSession(PartnerAccessRecord(),
                                                         klhelper::ByteArrayTuple(), std::nullopt);
}

void CommandHandlerRoutingLan::StartEncryption()
{
    EncryptionDone(EncryptLANConnection());
}

bool CommandHandlerRoutingLan::EncryptLANConnection()
{
    KLSessionInformation& session = *GetSessionInformation();
    if (session.setup->partnerVersion < kLowestPartnerVersion)
    {
        klhelper::Log(klhelper::LogFormat(L"CommandHandlerRoutingLan[%1%]::EncryptLANConnection(): "
                                          L"EncryptLANConnection: remote version too low") %
                          Number(),
                      klhelper::LogLevelError);
        return false;
    }
    const klhelper::ByteArrayTuple key = LanKey();
    auto cipher = std::make_shared<klhelper::CAESEncryption>();
    cipher->SetDecryptionKey(key.Data(), kLanKeyLength);
    cipher->SetEncryptionKey(key.Data(), kLanKeyLength);
    session.sessionEncryption = cipher;
    session.encryptionStatus = 1;
    klhelper::Log(klhelper::LogFormat(L"CommandHandlerRoutingLan[%1%]::EncryptLANConnection(): "
                                      L"Encryption started") %
                      Number(),
                  klhelper::LogLevelInfo);
    return true;
}

}  // namespace klnetwork
