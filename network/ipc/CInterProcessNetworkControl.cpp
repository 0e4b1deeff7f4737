// The control commands (class 1) that the processes address to the network
// side, and the network side's requests to the interface.

#include <chrono>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/identity/ProductVersion.h"
#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/text/dates/DateTime.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/CInterProcessNetworkParts.h"
#include "network/ipc/IpcSenderKinds.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "network/ipc/KLRouterClockSubscriptions.h"
#include "network/ipc/terminal/CTerminalServer.h"
#include "network/securenetwork/relay/SecureNetworkIPCAdapter.h"
#include "settings/classes/MachineSettings.h"

namespace klnetwork
{
namespace
{

using klhelper::BCommand;
using klhelper::CProcessConnector;
using klhelper::Log;
using klhelper::LogFormat;
namespace control = klhelper::ipccontrol;

// The backend's provider registrations: the service class and its two
// commands, the secure-channel destination of the service, and the provider
// type of an instant-support session.
constexpr std::uint8_t kProviderServiceClass = 19;
constexpr std::uint8_t kProviderRegister = 1;
constexpr std::uint8_t kProviderUnregister = 3;
constexpr std::uint32_t kProviderServiceDestination = 13;
constexpr std::uint32_t kInstantSupportProvider = 17;
// The fields of the backend's registration.
constexpr std::uint8_t kProviderBackendType = 1;
constexpr std::uint8_t kProviderBackendName = 2;
constexpr std::uint8_t kProviderBackendValue = 3;

std::wstring ProxyAddress(const IpcProxyInfo& proxy)
{
    return proxy.host + L":" + std::to_wstring(proxy.port);
}

}  // namespace

void CInterProcessNetwork::ProcessControlCommand(const ConnectorPtr& connector,
                                                 const std::shared_ptr<BCommand>& command)
{
    const std::uint8_t type = command->GetCommandType();
    if (!IsControlSenderAllowed(*connector, type))
    {
        return;
    }
    switch (type)
    {
        case klhelper::ipclink::Control_InitIPC:
            ReceivedInitIPC(connector, *command);
            return;
        case klhelper::ipclink::Control_Setting:
            ApplySetting(*command);
            return;
        case klhelper::ipclink::Control_RemovePartnerText:
            m_options.neighbours->RemovePartnerText(
                command->GetParamUInt(control::removepartnertext::kPartner).second,
                command->GetParamUInt(control::removepartnertext::kSlot).second);
            return;
        case klhelper::ipclink::Control_ProxyPassword:
            ProcessProxyAnswer(*command);
            return;
        case klhelper::ipclink::Control_ProxySettings:
            ProcessProxySettings(*command);
            return;
        case klhelper::ipclink::Control_OSSessionValue:
            ProcessOSSessionValue(connector, *command);
            return;
        case klhelper::ipclink::Control_DisconnectIPC:
            ReceivedDisconnectIPC(connector, *command);
            return;
        case klhelper::ipclink::Control_StatisticsValue:
            ProcessStatisticsValue(*command);
            return;
        case klhelper::ipclink::Control_NewMasterLogin:
            m_options.neighbours->ForceNewMasterLogin();
            return;
        case klhelper::ipclink::Control_SettingsReload:
            ProcessSettingsReload(connector, command);
            return;
        case klhelper::ipclink::Control_PingClient:
            PingClientOnLocalAddresses();
            return;
        case klhelper::ipclink::Control_MainWindowCreated:
            ProcessMainWindowCreated(*command);
            return;
        case klhelper::ipclink::Control_BlockInformation:
            ProcessBlockInformation(connector, command);
            return;
        case klhelper::ipclink::Control_ProxyInformation:
            ProcessProxyInformation(connector, command);
            return;
        case klhelper::ipclink::Control_Echo:
            AnswerEcho(connector, *command);
            return;
        case klhelper::ipclink::Control_DataForPartner:
            ProcessDataForPartner(connector, *command);
            return;
        case klhelper::ipclink::Control_IPC_Connected:
            SendQueuedCommands(connector);
            FollowUserToDesktop(*connector);
            return;
        case klhelper::ipclink::Control_SessionCount:
            AnswerSessionCount(connector, command);
            return;
        case klhelper::ipclink::Control_ProviderRegistration:
            ProcessProviderRegistration(connector, command);
            return;
        case klhelper::ipclink::Control_SecureNetworkSend:
        case klhelper::ipclink::Control_SecureNetworkRegister:
        case klhelper::ipclink::Control_SecureNetworkUnregister:
        case klhelper::ipclink::Control_SecureNetworkDataReply:
            RelayToSecureNetwork(connector, *command);
            return;
        case klhelper::ipclink::Control_SubscribeRouterTime:
            ProcessRouterTimeSubscription(connector, *command);
            return;
        case klhelper::ipclink::Control_InterfaceNotice:
            ForwardInterfaceNotice(*command);
            return;
        case klhelper::ipclink::Control_RunInstaller:
        case klhelper::ipclink::Control_WriteFile:
            ProcessRootAction(connector, *command);
            return;
        default:
            return;
    }
}

void CInterProcessNetwork::FollowUserToDesktop(const CProcessConnector& connector)
{
    const int osSession = connector.GetUserID();
    if (connector.GetProcessType() != klhelper::ipclink::ProcessTypeDesktop || osSession < 0)
    {
        return;
    }
    // Sessions of other kinds stay where they are: only a session-manager
    // switch closes them.
    m_options.neighbours->SwitchDesktopSession(-1, osSession, 0);
}

bool CInterProcessNetwork::IsControlSenderAllowed(const CProcessConnector& connector,
                                                  std::uint8_t type) const
{
    // The registration itself names the sender's kind; everything else is
    // served only from the kinds that send it.
    const auto kind = static_cast<std::uint32_t>(connector.GetProcessType());
    if (type != klhelper::ipclink::Control_InitIPC && !IsAllowedSender(type, kind))
    {
        Log(LogFormat(L"CInterProcessNetwork::ProcessControlCommand(): type %1% refused from "
                      L"process %2% of type %3%") %
                static_cast<int>(type) % connector.GetProcessID() % kind,
            klhelper::LogLevelWarning);
        return false;
    }
    return true;
}

void CInterProcessNetwork::ApplySetting(const BCommand& command)
{
    if (m_options.settings)
    {
        m_options.settings->SetPropertyFromCommand(command);
    }
}

void CInterProcessNetwork::ProcessOSSessionValue(const ConnectorPtr& connector,
                                                 const BCommand& command)
{
    if (command.HasParam(control::ossessionvalue::kValue) && m_options.terminalServer)
    {
        m_options.terminalServer->SetSessionValue(
            connector->GetUserID(), command.GetParamUInt(control::ossessionvalue::kValue).second);
    }
}

void CInterProcessNetwork::PingClientOnLocalAddresses()
{
    const std::wstring addresses = klhelper::GetLocalIPList(3);
    m_options.neighbours->PingClient(addresses + L":80", addresses + L":5938");
}

void CInterProcessNetwork::ProcessMainWindowCreated(const BCommand& command)
{
    if (command.GetParamUInt(control::mainwindow::kRequest).second ==
            control::mainwindow::kCreatedAfterReboot &&
        m_options.neighbours->SendOnlineNotifications())
    {
        Log(L"CInterProcessNetwork::Received_MainWindowCreateConf(): Sent online "
            L"notification after remote reboot",
            klhelper::LogLevelInfo);
    }
}

void CInterProcessNetwork::ProcessProxySettings(const BCommand& command)
{
    if (m_options.processProxyCommand && m_options.getProxy)
    {
        IpcProxyInfo proxy;
        if (m_options.getProxy(proxy))
        {
            m_options.processProxyCommand(command);
        }
    }
}

void CInterProcessNetwork::ProcessStatisticsValue(const BCommand& command)
{
    const std::uint32_t slot = command.GetParamUInt(control::statisticsvalue::kSlot).second;
    const auto value = command.GetParamUINT64(control::statisticsvalue::kValue);
    if (value.first != 0)
    {
        m_options.neighbours->SetStatisticsValue(slot, value.second);
    }
    else
    {
        m_options.neighbours->SetStatisticsText(
            slot, command.GetParamString(control::statisticsvalue::kText).second);
    }
}

void CInterProcessNetwork::AnswerEcho(const ConnectorPtr& connector, const BCommand& command)
{
    // An echo that carries the answer mark is itself the answer.
    if (!command.HasParam(control::echo::kIsAnswer))
    {
        BCommand echo(klhelper::ipclink::Control_Echo, klhelper::ipclink::ClassControl, nullptr);
        klhelper::AddParamUInt8(echo, control::echo::kIsAnswer, true);
        connector->SendBCommand(echo);
    }
}

void CInterProcessNetwork::AnswerSessionCount(const ConnectorPtr& connector,
                                              const std::shared_ptr<BCommand>& command)
{
    BCommand reply(klhelper::ipclink::Control_SessionCount, klhelper::ipclink::ClassControl,
                   command);
    reply.AddParamUInt(control::sessioncount::kCount, m_options.neighbours->GetOpenSessionCount());
    connector->SendBCommand(reply);
}

void CInterProcessNetwork::RelayToSecureNetwork(const ConnectorPtr& connector,
                                                const BCommand& command)
{
    std::shared_ptr<SecureNetworkIPCAdapter> adapter;
    {
        std::lock_guard<std::mutex> lock(m_serversMutex);
        adapter = m_secureNetworkAdapter;
    }
    if (adapter)
    {
        SecureNetworkRelayClient client;
        client.quorlixID = static_cast<std::uint32_t>(connector->GetID());
        client.processType = static_cast<std::uint32_t>(connector->GetProcessType());
        client.userID = connector->GetUserID();
        client.currentQuorlixID = [weak = std::weak_ptr<klhelper::CProcessConnector>(connector)]
        {
            const auto current = weak.lock();
            return current ? static_cast<std::uint32_t>(current->GetID()) : 0u;
        };
        adapter->HandleCommand(command, client);
    }
}

void CInterProcessNetwork::ProcessRouterTimeSubscription(const ConnectorPtr& connector,
                                                         const BCommand& command)
{
    namespace subscription = control::routertimesubscription;
    const std::uint32_t action = command.GetParamUInt(subscription::kAction).second;
    if (action == subscription::kSubscribe)
    {
        m_routerClockSubscriptions->Subscribe(connector);
    }
    else if (action == subscription::kUnsubscribe)
    {
        m_routerClockSubscriptions->Unsubscribe(connector);
    }
    else if (action == subscription::kSendNow)
    {
        m_routerClockSubscriptions->SendRouterTime(connector);
    }
    else
    {
        Log(LogFormat(L"CInterProcessNetwork::Receive_SubscribeToRouterTime() Unknown "
                      L"action %1%") %
                action,
            klhelper::LogLevelError);
    }
}

void CInterProcessNetwork::ForwardInterfaceNotice(const BCommand& command)
{
    BCommand notice(klhelper::ipclink::Control_InterfaceNotice, klhelper::ipclink::ClassControl,
                    nullptr);
    notice.AddParamUInt(control::interfacenotice::kUserId,
                        command.GetParamUInt(control::interfacenotice::kUserId).second);
    SendToProcesses(notice, klhelper::ipclink::ProcessTypeInterface, -1, false);
    m_options.neighbours->UnloadServiceDaemon();
}

void CInterProcessNetwork::ProcessRootAction(const ConnectorPtr& connector, const BCommand& command)
{
    // Both act with the network side's rights: only a peer that is root
    // itself may ask for them.
    if (PeerUser(*connector) != 0)
    {
        Log(LogFormat(L"CInterProcessNetwork::ProcessControlCommand(): type %1% refused "
                      L"for process %2%, it does not run as root") %
                static_cast<int>(command.GetCommandType()) % connector->GetProcessID(),
            klhelper::LogLevelError);
        return;
    }
    if (command.GetCommandType() == klhelper::ipclink::Control_RunInstaller)
    {
        if (command.HasParam(control::rootaction::kPackage))
        {
            m_options.neighbours->RunPackageInstaller(
                command.GetParamString(control::rootaction::kPackage).second);
        }
        return;
    }
    const std::wstring path = command.GetParamString(control::rootaction::kPath).second;
    const std::wstring content = command.GetParamString(control::rootaction::kContent).second;
    if (!path.empty() && !content.empty())
    {
        m_options.neighbours->WriteFileAsRoot(path, content);
    }
}

void CInterProcessNetwork::ProcessSettingsReload(const ConnectorPtr& connector,
                                                 const std::shared_ptr<BCommand>& command)
{
    if (m_options.settings)
    {
        m_options.settings->LoadMachineSettings(0, 0);
        for (const auto& target : GetProcessConnectors())
        {
            if (target->GetIPCState() == CProcessConnector::IPCStateConnected)
            {
                m_options.settings->SendAllMachineSettings(
                    [&target](const BCommand& setting) { return target->SendBCommand(setting); });
            }
        }
    }
    BCommand reply(klhelper::ipclink::Control_SettingsReload, klhelper::ipclink::ClassControl,
                   command);
    connector->SendBCommand(reply);
}

void CInterProcessNetwork::ProcessBlockInformation(const ConnectorPtr& connector,
                                                   const std::shared_ptr<BCommand>& command)
{
    namespace block = control::blockinformation;
    const auto query = command->GetParamBool(block::kQuery);
    if (query.first == 0)
    {
        return;
    }
    const std::int32_t id = command->GetParamInt(block::kId).second;
    const bool byAddress = command->GetParamBool(block::kByAddress).second;
    std::lock_guard<std::mutex> lock(m_blockInformation->mutex);
    auto& records = byAddress ? m_blockInformation->addressRecords : m_blockInformation->records;
    auto record = records.begin();
    while (record != records.end() && !record->IsFor(id))
    {
        ++record;
    }
    if (query.second)
    {
        BCommand reply(klhelper::ipclink::Control_BlockInformation, klhelper::ipclink::ClassControl,
                       command);
        const bool found = record != records.end();
        reply.AddParamUInt(block::kId, static_cast<std::uint32_t>(id));
        reply.AddParamUInt(block::kBlockedUntil, found ? record->GetBlockedUntil() : 0);
        reply.AddParamUInt(block::kBlockCount, found ? record->GetBlockCount() : 0);
        reply.AddParamUInt(block::kFailedAttempts,
                           found ? static_cast<std::uint32_t>(record->GetFailedAttempts()) : 0);
        connector->SendBCommand(reply);
        return;
    }
    const bool remove = command->GetParamBool(block::kRemove).second;
    const std::uint32_t deltaA = command->GetParamUInt(block::kBlockedUntil).second;
    const std::uint32_t deltaB = command->GetParamUInt(block::kBlockCount).second;
    const std::int32_t c = command->GetParamInt(block::kFailedAttempts).second;
    if (record == records.end())
    {
        if (!remove)
        {
            klclientbase::BlockInformation added(id);
            added.SetBlockedUntil(deltaA);
            added.SetBlockCount(deltaB);
            added.SetFailedAttempts(c);
            records.push_back(added);
        }
        return;
    }
    if (remove)
    {
        records.erase(record);
        return;
    }
    record->SetBlockedUntil(record->GetBlockedUntil() + deltaA);
    record->SetBlockCount(record->GetBlockCount() + deltaB);
    record->SetFailedAttempts(c);
}

void CInterProcessNetwork::ProcessProxyInformation(const ConnectorPtr& connector,
                                                   const std::shared_ptr<BCommand>& command)
{
    if (!command->HasParam(control::proxyinformation::kIsRequest))
    {
        return;
    }
    IpcProxyInfo proxy;
    if (!m_options.getProxy || !m_options.getProxy(proxy))
    {
        proxy = IpcProxyInfo();
    }
    std::wstring address;
    if (proxy.type == -1)
    {
        if (m_options.settings)
        {
            proxy.type = m_options.settings->GetInt(L"Proxy_Type");
            address = m_options.settings->GetString(L"Proxy_IP");
            proxy.user = m_options.settings->GetString(L"ProxyUsername");
            proxy.password = m_options.settings->GetString(L"ProxyPasswordAES");
        }
    }
    else
    {
        address = ProxyAddress(proxy);
    }
    // The stored password is a secret of the machine: only the interface,
    // which shows it in the proxy dialog, gets it.
    if (static_cast<std::uint32_t>(connector->GetProcessType()) !=
        klhelper::ipclink::ProcessTypeInterface)
    {
        proxy.password.clear();
    }
    BCommand reply(klhelper::ipclink::Control_ProxyInformation, klhelper::ipclink::ClassControl,
                   command);
    namespace information = control::proxyinformation;
    klhelper::AddParamUInt8(reply, information::kIsRequest, false);
    reply.AddParamUInt(information::kType, static_cast<std::uint32_t>(proxy.type));
    reply.AddParam(information::kAddress, address);
    reply.AddParam(information::kUser, proxy.user);
    reply.AddParam(information::kPassword, proxy.password);
    klhelper::AddParamUInt8(
        reply, information::kProxyUsable,
        !m_options.settings ||
            m_options.settings->GetInt(MachineSettingsKeys::ConnectionProtocol) != 8);
    connector->SendBCommand(reply);
}

void CInterProcessNetwork::ShowProxyDialog(const std::wstring& text, ProxyDialogHandler handler)
{
    IpcProxyInfo proxy;
    if (!m_options.getProxy || !m_options.getProxy(proxy))
    {
        Log(L"CInterProcessNetwork::ShowProxyDialog: Kolmarinth is offline",
            klhelper::LogLevelCritical);
        // The caller learns the refusal at once rather than waiting forever.
        if (handler)
        {
            handler(false, IpcProxyInfo());
        }
        return;
    }
    const int console =
        m_options.terminalServer ? m_options.terminalServer->GetConsoleSession() : -1;
    if (console == -1 ||
        (GetRunningProcessTypes(console) & klhelper::ipclink::ProcessTypeInterface) == 0 ||
        proxy.type == -1)
    {
        if (handler)
        {
            handler(false, IpcProxyInfo());
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_proxyDialogs->mutex);
        m_proxyDialogs->answer.connect(handler);
    }
    BCommand request(klhelper::ipclink::Control_ProxyPassword, klhelper::ipclink::ClassControl,
                     nullptr);
    request.AddParamUInt(BCommand::kParamCommandId, BCommand::NewCommandID());
    request.AddParam(control::proxypassword::kProxy, ProxyAddress(proxy));
    request.AddParam(control::proxypassword::kText, text);
    if (!proxy.user.empty())
    {
        request.AddParam(control::proxypassword::kUser, proxy.user);
    }
    if (!proxy.password.empty())
    {
        request.AddParam(control::proxypassword::kPassword, proxy.password);
    }
    const auto expiry =
        boost::posix_time::second_clock::universal_time() + boost::posix_time::seconds(5);
    request.AddParam(control::proxypassword::kExpiry, klhelper::FormatIsoBasicTime(expiry));
    SendToProcesses(request, klhelper::ipclink::ProcessTypeInterface, console, false);
}

void CInterProcessNetwork::ProcessProxyAnswer(const BCommand& command)
{
    namespace answer = control::proxypassword;
    const bool accepted = command.GetParamUInt(answer::kConfirmed).second != 0 ||
                          command.GetParamBool(answer::kConfirmed).second;
    IpcProxyInfo proxy;
    const bool online = m_options.getProxy && m_options.getProxy(proxy);
    if (!online)
    {
        proxy = IpcProxyInfo();
    }
    if (accepted && online && proxy.type != -1)
    {
        proxy.user = command.GetParamString(answer::kUser).second;
        proxy.password = command.GetParamString(answer::kPassword).second;
        proxy.rememberCredentials = command.GetParamBool(answer::kRemember).second;
        if (m_options.updateProxy)
        {
            m_options.updateProxy(proxy);
        }
        if (proxy.rememberCredentials && proxy.type == 2 && m_options.settings)
        {
            m_options.settings->SetProperty(L"ProxyUsername", proxy.user, false,
                                            klhelper::ChangedByUser);
            m_options.settings->SetProperty(L"ProxyPasswordAES", proxy.password, false,
                                            klhelper::ChangedByUser);
        }
    }
    boost::signals2::signal<void(bool, const IpcProxyInfo&)> pending;
    {
        std::lock_guard<std::mutex> lock(m_proxyDialogs->mutex);
        pending.swap(m_proxyDialogs->answer);
    }
    pending(accepted, proxy);
}

void CInterProcessNetwork::ProcessDataForPartner(const ConnectorPtr& connector,
                                                 const BCommand& command)
{
    const std::uint32_t partner = command.GetParamUInt(control::dataforpartner::kPartner).second;
    const auto request = std::make_shared<BCommand>(command);
    const std::uint32_t sender = static_cast<std::uint32_t>(connector->GetID());
    const std::weak_ptr<CInterProcessNetwork> weak = weak_from_this();
    m_options.neighbours->GetPublicKey(
        partner,
        [weak, request, sender, partner](bool ok, const std::string& key)
        {
            const auto server = weak.lock();
            if (!server)
            {
                return;
            }
            // Data for a partner leaves the machine only enciphered to the
            // partner's key: without a usable key nothing is sent.
            klhelper::ByteArrayTuple sealed;
            if (!ok || key.empty() ||
                !server->m_options.neighbours->EncryptForPartner(
                    key, request->GetParam(control::dataforpartner::kData), sealed))
            {
                Log(LogFormat(L"CInterProcessNetwork: no usable key of partner %1%, data not "
                              L"sent") %
                        partner,
                    klhelper::LogLevelError);
                return;
            }
            namespace data = control::dataforpartner;
            namespace master = control::dataforpartner::master;
            BCommand out(master::kType, klhelper::ipclink::ClassBuddy, nullptr);
            out.AddParamUInt(klhelper::ipclink::ParamEncryptionMode, master::kEncryptionMode);
            out.AddParamUInt(master::kKind, request->GetParamUInt(data::kKind).second);
            out.AddParamUInt(master::kSender, sender);
            out.AddParamUInt(master::kPartner, partner);
            out.AddParam(master::kData, sealed);
            const std::uint8_t mark = master::kEnciphered;
            out.AddParam(master::kMark, &mark, 1);
            out.AddParamUInt(master::kValue, request->GetParamUInt(data::kValue).second);
            out.AddParamUInt(master::kValue2, request->GetParamUInt(data::kValue2).second);
            const std::wstring text = request->GetParamString(data::kText).second;
            if (request->HasParam(data::kTextSlot) && !text.empty())
            {
                server->m_options.neighbours->StorePartnerText(
                    text, partner, request->GetParamUInt(data::kTextSlot).second);
            }
            server->m_options.neighbours->SendBCommandToMaster(out, sender);
        });
}

void CInterProcessNetwork::ProcessProviderRegistration(const ConnectorPtr& connector,
                                                       const std::shared_ptr<BCommand>& command)
{
    namespace provider = control::providerregistration;
    if (!command->HasParam(provider::kAction) || !command->HasParam(provider::kProviderType))
    {
        Received_ProviderRegistration_SendResponse(command, connector, false, 0);
        return;
    }
    const std::uint32_t action = command->GetParamUInt(provider::kAction).second;
    const std::uint32_t providerType = command->GetParamUInt(provider::kProviderType).second;
    const std::uint32_t sender = static_cast<std::uint32_t>(connector->GetID());
    BCommand registration(action == provider::kRegister ? kProviderRegister : kProviderUnregister,
                          kProviderServiceClass, nullptr);
    if (action != provider::kRegister && action != provider::kUnregister)
    {
        return;
    }
    registration.AddParamUInt(kProviderBackendType, providerType);
    if (command->HasParam(provider::kValue))
    {
        registration.AddParamUInt(kProviderBackendValue,
                                  command->GetParamUInt(provider::kValue).second);
    }
    if (action == provider::kRegister)
    {
        registration.AddParam(kProviderBackendName,
                              command->GetParamString(provider::kName).second);
    }
    else if (providerType == kInstantSupportProvider)
    {
        m_options.neighbours->RemoveInstantSupportProviders(sender);
    }
    const std::weak_ptr<CInterProcessNetwork> weak = weak_from_this();
    const std::weak_ptr<CProcessConnector> weakConnector = connector;
    m_options.neighbours->SendSecureCommandAs(
        sender, kProviderServiceDestination, registration,
        [weak, weakConnector, command](bool sent, int error)
        {
            if (const auto server = weak.lock())
            {
                server->Received_ProviderRegistration_SendResponse(command, weakConnector.lock(),
                                                                   sent, error);
            }
        });
}

void CInterProcessNetwork::Received_ProviderRegistration_SendResponse(
    const std::shared_ptr<BCommand>& request, const ConnectorPtr& connector, bool sent, int error)
{
    if (!request->HasParam(BCommand::kParamCommandId))
    {
        return;
    }
    namespace provider = control::providerregistration;
    const std::uint32_t status =
        !sent ? provider::kStatusNotSent
              : (error != 0 ? provider::kStatusRefused : provider::kStatusDone);
    if (connector && connector->GetIPCState() == CProcessConnector::IPCStateConnected)
    {
        BCommand answer(klhelper::ipclink::Control_ProviderRegistrationAnswer,
                        klhelper::ipclink::ClassControl, request);
        answer.AddParamUInt(provider::kStatus, status);
        connector->SendBCommand(answer);
    }
    else
    {
        Log(L"CInterProcessNetwork::Received_ProviderRegistration_SendResponse(). Response can't "
            L"be sent, process not connected.",
            klhelper::LogLevelError);
    }
    if (connector && status == provider::kStatusDone &&
        request->GetParamUInt(provider::kAction).second == provider::kRegister &&
        request->GetParamUInt(provider::kProviderType).second == kInstantSupportProvider)
    {
        m_options.neighbours->RegisterInstantSupportProvider(connector, *request);
    }
}

void CInterProcessNetwork::ShowMessageBox(const std::wstring& textId, const std::wstring& titleId,
                                          int osSession, std::uint32_t messageId)
{
    if ((GetRunningProcessTypes(osSession) & klhelper::ipclink::ProcessTypeInterface) == 0)
    {
        Log(LogFormat(L"No GUI for message box (ID: %1%).") % messageId, klhelper::LogLevelInfo);
        return;
    }
    BCommand box(klhelper::ipclink::Control_MessageBox, klhelper::ipclink::ClassControl, nullptr);
    klhelper::AddParamUInt8(box, control::messagebox::kModal, false);
    box.AddParam(control::messagebox::kMessageId, textId);
    box.AddParam(control::messagebox::kTitleId, titleId);
    if (messageId != 0)
    {
        box.AddParamUInt(control::messagebox::kServerMessageId, messageId);
    }
    SendToProcesses(box, klhelper::ipclink::ProcessTypeInterface, osSession, false);
}

}  // namespace klnetwork
