#include "network/instantsupport/InstantSupportCommandHandler.h"

#include "core/io/CProcessConnector.h"
#include "core/logging/Logging.h"
#include "core/master/InstantSupportFields.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/instantsupport/COnlineNotificationDispatcher.h"
#include "network/instantsupport/InstantSupportServiceCommands.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/securenetwork/binding/SecureNetwork.h"
#include "network/sessions/outgoing/CCreateInstantSupportSession.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"
#include "transport/router/CRCmdAck.h"

namespace klnetwork
{
namespace
{
constexpr int kIhServiceClass = 21;
constexpr std::uint8_t kIhRequestConnection = 2;
constexpr std::uint8_t kIhNotification = 3;
constexpr std::uint8_t kIhRegistrationError = 4;
constexpr std::uint32_t kIhResultReceived = 5;
constexpr std::uint32_t kIhResultDelivered = 1;

std::mutex& IhInstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<InstantSupportCommandHandler>& IhInstancePointer()
{
    static std::shared_ptr<InstantSupportCommandHandler> instance;
    return instance;
}

void SetDeliveryResult(const klencrypt::SecureNetworkData& data, std::uint32_t result)
{
    if (data.acknowledgement)
    {
        data.acknowledgement->SetResult(result);
    }
}

void SendThroughSecureChannel(std::uint32_t senderID, const klhelper::BCommand& command)
{
    const auto sender = std::make_shared<SecureNetworkSender>(senderID);
    // The sender lives until its completion ran; nobody waits for it.
    sender->SendSecureCommand(
        InstantSupportCommandHandler::kServiceDestination, command,
        [sender](const boost::system::error_code&, const klhelper::BCommand&) {});
}

bool ReceiveThroughIpcServer(const std::shared_ptr<klhelper::BCommand>& command,
                             const std::shared_ptr<klhelper::CProcessConnector>& connector)
{
    const auto server = GetInterProcessNetwork();
    if (!server)
    {
        return false;
    }
    server->ReceiveCommandFrom(connector, command);
    return true;
}

klhelper::BCommand ServiceMessage(std::uint8_t type, const klhelper::BCommand* registration)
{
    klhelper::BCommand message(type, 19, nullptr);
    message.AddParamUInt(instantsupportservice::servicemessage::kParamServiceId,
                         InstantSupportCommandHandler::kServiceID);
    if (registration)
    {
        message.AddParam(instantsupportservice::servicemessage::kParamRegistration,
                         registration->Serialize());
    }
    return message;
}
}  // namespace

std::shared_ptr<InstantSupportCommandHandler> InstantSupportCommandHandler::Instance()
{
    if (auto existing = Existing())
    {
        return existing;
    }
    std::lock_guard<std::mutex> lock(IhInstanceMutex());
    if (!IhInstancePointer())
    {
        IhInstancePointer() = Create(Services());
    }
    return IhInstancePointer();
}

std::shared_ptr<InstantSupportCommandHandler> InstantSupportCommandHandler::Existing()
{
    std::lock_guard<std::mutex> lock(IhInstanceMutex());
    return IhInstancePointer();
}

void InstantSupportCommandHandler::SetInstance(
    std::shared_ptr<InstantSupportCommandHandler> handler)
{
    std::shared_ptr<InstantSupportCommandHandler> previous;
    {
        std::lock_guard<std::mutex> lock(IhInstanceMutex());
        previous = std::move(IhInstancePointer());
        IhInstancePointer() = std::move(handler);
    }
    // `previous` goes away outside the lock.
}

std::shared_ptr<InstantSupportCommandHandler> InstantSupportCommandHandler::Create(
    Services services)
{
    if (!services.channel)
    {
        services.channel = std::make_shared<SecureNetwork>();
    }
    if (!services.sendToService)
    {
        services.sendToService = SendThroughSecureChannel;
    }
    if (!services.receiveFromConnector)
    {
        services.receiveFromConnector = ReceiveThroughIpcServer;
    }
    if (!services.settings)
    {
        services.settings = GetSessionEnvironment().settings();
    }
    std::shared_ptr<InstantSupportCommandHandler> handler(
        new InstantSupportCommandHandler(std::move(services)));
    handler->Connect();
    return handler;
}

InstantSupportCommandHandler::InstantSupportCommandHandler(Services services)
    : m_services(std::move(services))
{
}

InstantSupportCommandHandler::~InstantSupportCommandHandler() = default;

void InstantSupportCommandHandler::Connect()
{
    const std::weak_ptr<InstantSupportCommandHandler> weak = shared_from_this();
    m_receiver =
        m_services.channel->RegisterCommandReceiver(kIhServiceClass,
                                                    [weak](const klencrypt::SecureNetworkData& data)
                                                    {
                                                        if (const auto handler = weak.lock())
                                                        {
                                                            handler->ReceivedSecureData(data);
                                                        }
                                                    });
    const auto& settings = m_services.settings;
    if (settings && settings->IsPropertyRegistered(MachineSettingsClientKeys::Is_Logged_In))
    {
        // The store reports the new value only; every change counts.
        m_login = settings->ConnectValueChanged(
            MachineSettingsClientKeys::Is_Logged_In,
            [weak](const std::wstring&, const klhelper::PropertyValue&)
            {
                if (const auto handler = weak.lock())
                {
                    handler->LoginChanged();
                }
            });
    }
}

klhelper::BCommand InstantSupportCommandHandler::MakeProviderRegistration(
    std::int32_t sessionNumber)
{
    klhelper::BCommand registration(1, kIhServiceClass, nullptr);
    registration.AddParamUInt(instantsupportservice::registration::kParamNumber,
                              static_cast<std::uint32_t>(sessionNumber));
    return registration;
}

klhelper::BCommand InstantSupportCommandHandler::MakeRegistrationRequest(std::int32_t sessionNumber)
{
    klhelper::BCommand request(72, 1, nullptr);
    request.AddParamUInt(klhelper::BCommand::kParamCommandId, 1);
    request.AddParamUInt(instantsupportservice::registrationrequest::kParamAlwaysZero, 0);
    request.AddParamUInt(instantsupportservice::registrationrequest::kParamServiceId, kServiceID);
    request.AddParam(instantsupportservice::registrationrequest::kParamRegistration,
                     MakeProviderRegistration(sessionNumber).Serialize());
    // For the network side itself, not for another process.
    request.AddParamUInt(klhelper::ipclink::ParamTargetMask, 1);
    return request;
}

void InstantSupportCommandHandler::RegisterProvider(
    const std::shared_ptr<klhelper::CProcessConnector>& connector,
    const klhelper::BCommand& registration)
{
    if (!connector)
    {
        return;
    }
    const klhelper::ByteArrayTuple bytes =
        registration.GetParam(instantsupportservice::registrationrequest::kParamRegistration);
    klhelper::BCommand provider;
    Entry entry;
    if (bytes.Length() != 0 &&
        provider.Parse(bytes.Data(), static_cast<std::int32_t>(bytes.Length())) > 0)
    {
        entry.identifier = klhelper::SupportSessionIdentifier(
            provider.GetParamInt(instantsupportservice::registration::kParamNumber).second);
    }
    if (entry.identifier.GetNumber() == 0)
    {
        // The IPC server's form of the request names the session by its
        // code as a text instead.
        const std::wstring code =
            registration
                .GetParamString(instantsupportservice::registrationrequest::kParamRegistration)
                .second;
        entry.identifier = klhelper::SupportSessionIdentifier(code);
        if (code.empty() || entry.identifier.GetNumber() == 0)
        {
            return;
        }
    }
    entry.connectorID = connector->GetID();
    entry.connector = connector;
    UnregisterConnector(entry.connectorID);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(entry);
}

void InstantSupportCommandHandler::UnregisterConnector(std::int32_t connectorID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    {
        if (it->connectorID == connectorID)
        {
            m_entries.erase(it);
            return;
        }
    }
}

std::vector<InstantSupportCommandHandler::Entry> InstantSupportCommandHandler::GetEntries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

InstantSupportCommandHandler::Entry InstantSupportCommandHandler::Lookup(
    std::int32_t sessionNumber) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry& entry : m_entries)
    {
        if (entry.identifier.GetNumber() == sessionNumber)
        {
            return entry;
        }
    }
    return Entry();
}

void InstantSupportCommandHandler::SendProviderRegistrationAfterRemoteReboot(
    std::int32_t sessionNumber)
{
    const auto request =
        std::make_shared<klhelper::BCommand>(MakeRegistrationRequest(sessionNumber));
    const auto& settings = m_services.settings;
    const int clientID = settings ? settings->GetInt(klhelper::BaseSettingsKeys::ClientID) : 0;
    if (!m_services.receiveFromConnector(request, CreateDummyConnector(clientID)))
    {
        klhelper::Log(
            L"InstantSupportCommandHandler::SendProviderRegistrationAfterRemoteReboot: "
            L"IPC_Network is NULL",
            klhelper::LogLevelError);
    }
}

void InstantSupportCommandHandler::ReceivedSecureData(const klencrypt::SecureNetworkData& data)
{
    const klhelper::BCommand& command = data.payload;
    if (data.sender != kServiceID ||
        command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second != kIhServiceClass)
    {
        return;
    }
    switch (command.GetCommandType())
    {
        case kIhRequestConnection:
            ReceivedRequestConnection(data);
            break;
        case kIhNotification:
            ReceivedNotification(data);
            break;
        case kIhRegistrationError:
            ReceivedProviderRegistrationError(data);
            break;
        default:
            break;
    }
}

void InstantSupportCommandHandler::ReceivedRequestConnection(
    const klencrypt::SecureNetworkData& data)
{
    SetDeliveryResult(data, kIhResultReceived);
    const klhelper::BCommand& command = data.payload;
    const std::int32_t number =
        command.GetParamInt(instantsupportservice::connectionrequest::kParamNumber).second;
    const klhelper::SupportSessionIdentifier identifier(number);
    klhelper::Log(klhelper::LogFormat(L"InstantSupportCommandHandler::Received RequestConnection() "
                                      L"for session code %1% and client ID %2%") %
                      identifier.ToString() % data.receiver,
                  klhelper::LogLevelVerbose);
    const auto value =
        command.GetParamInt(instantsupportservice::connectionrequest::kParamOptionalValue);
    const std::optional<std::int32_t> optionalValue =
        value.first == 4 ? std::optional<std::int32_t>(value.second) : std::nullopt;
    const klhelper::ByteArrayTuple bytes =
        command.GetParam(instantsupportservice::connectionrequest::kParamMetaData);
    klhelper::BCommand metaData;
    if (bytes.Length() == 0 ||
        metaData.Parse(bytes.Data(), static_cast<std::int32_t>(bytes.Length())) <= 0)
    {
        klhelper::Log(
            L"InstantSupportCommandHandler::Received RequestConnection(): Failed to "
            L"deserialize meta data.",
            klhelper::LogLevelError);
        return;
    }
    const Entry entry = Lookup(number);
    if (entry.connectorID == 0 || static_cast<std::uint32_t>(entry.connectorID) != data.receiver)
    {
        klhelper::Log(klhelper::LogFormat(L"InstantSupportCommandHandler::Received "
                                          L"RequestConnection(): Unknown session code %1% for "
                                          L"client %2%.") %
                          identifier.ToString() % data.receiver,
                      klhelper::LogLevelError);
        return;
    }
    const auto connector = entry.connector.lock();
    if (!connector)
    {
        klhelper::Log(klhelper::LogFormat(L"InstantSupportCommandHandler::Received "
                                          L"RequestConnection(): GUI process for client %1% is "
                                          L"not running.") %
                          data.receiver,
                      klhelper::LogLevelError);
        return;
    }
    CCreateInstantSupportSession::CreateForRequest(command, metaData, connector, optionalValue);
    SetDeliveryResult(data, kIhResultDelivered);
}

void InstantSupportCommandHandler::ReceivedNotification(const klencrypt::SecureNetworkData& data)
{
    SetDeliveryResult(data, kIhResultReceived);
    const klhelper::ByteArrayTuple bytes =
        data.payload.GetParam(instantsupportservice::notification::kParamInner);
    klhelper::BCommand notification;
    if (bytes.Length() == 0 ||
        notification.Parse(bytes.Data(), static_cast<std::int32_t>(bytes.Length())) <= 0)
    {
        klhelper::Log(
            L"InstantSupportCommandHandler::Received_Notification(): Failed to "
            L"deserialize notification data.",
            klhelper::LogLevelError);
        return;
    }
    const std::int32_t number =
        notification.GetParamInt(klhelper::instantsupport::kParamNumber).second;
    const Entry entry = Lookup(number);
    if (entry.connectorID == 0 || static_cast<std::uint32_t>(entry.connectorID) != data.receiver)
    {
        klhelper::Log(klhelper::LogFormat(L"InstantSupportCommandHandler::Received_Notification(): "
                                          L"Unknown session code %1% for client %2%.") %
                          klhelper::SupportSessionIdentifier(number).ToString() % data.receiver,
                      klhelper::LogLevelError);
        return;
    }
    const auto connector = entry.connector.lock();
    if (!connector)
    {
        klhelper::Log(klhelper::LogFormat(L"InstantSupportCommandHandler::Received_Notification(): "
                                          L"GUI process for client %1% is not running.") %
                          data.receiver,
                      klhelper::LogLevelError);
        return;
    }
    connector->SendBCommand(notification);
    SetDeliveryResult(data, kIhResultDelivered);
}

void InstantSupportCommandHandler::ReceivedProviderRegistrationError(
    const klencrypt::SecureNetworkData& data)
{
    const klhelper::BCommand& command = data.payload;
    namespace refused = instantsupportservice::registrationerror;
    const std::int32_t number = command.GetParamInt(refused::kParamNumber).second;
    const std::wstring text = command.GetParamString(refused::kParamText).second;
    klhelper::Log(klhelper::LogFormat(L"InstantSupportCommandHandler::Received_"
                                      L"ProviderRegistrationError(): Session code %1% is "
                                      L"invalid: %2%") %
                      klhelper::SupportSessionIdentifier(number).ToString() % text,
                  klhelper::LogLevelWarning);
    const Entry entry = Lookup(number);
    const auto connector = entry.connector.lock();
    if (entry.connectorID != 0 && connector)
    {
        klhelper::BCommand error(77, 1, nullptr);
        error.AddParamUInt(refused::kErrorParamCode,
                           command.GetParamUInt(refused::kParamCode).second);
        error.AddParam(refused::kErrorParamText, text);
        connector->SendBCommand(error);
    }
    UnregisterConnector(entry.connectorID);
    if (connector)
    {
        m_services.sendToService(static_cast<std::uint32_t>(entry.connectorID),
                                 ServiceMessage(3, nullptr));
    }
    SetDeliveryResult(data, kIhResultDelivered);
}

void InstantSupportCommandHandler::LoginChanged()
{
    const auto& settings = m_services.settings;
    if (!settings || !settings->GetBool(MachineSettingsClientKeys::Is_Logged_In))
    {
        return;
    }
    for (const Entry& entry : GetEntries())
    {
        if (!entry.connector.lock())
        {
            continue;
        }
        const klhelper::BCommand registration =
            MakeProviderRegistration(entry.identifier.GetNumber());
        m_services.sendToService(static_cast<std::uint32_t>(entry.connectorID),
                                 ServiceMessage(1, &registration));
    }
}

}  // namespace klnetwork
