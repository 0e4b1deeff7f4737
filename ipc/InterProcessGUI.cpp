/*
 * Gives the endpoint its interface side: an in-process way to link, routing of received commands,
 * and pushes of local data to the other processes. Create builds the object, after which either
 * the inherited Connect or ConnectIntraProcess runs the base class's handshake, whose hooks lead
 * back here. OnServiceInitialized then sends the system proxies from a worker thread,
 * OnDesktopProcessConnected sends shareable settings, and OnLinkEstablished attaches the secure
 * network relay. Received commands are looked up by class in m_dispatchers; what no handler takes
 * goes to the parent class or ends in a warning.
 */
#include "ipc/InterProcessGUI.h"

#include <chrono>
#include <set>

#include "app/names/CNameCache.h"
#include "app/text/ClientBaseText.h"
#include "app/text/TranslateStringID.h"
#include "core/bytes/PropertyValue.h"
#include "core/identity/ProductVersion.h"
#include "core/io/CIntraProcessConnector.h"
#include "core/io/CIntraProcessConnectorServer.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/threads/CEvent.h"
#include "core/threads/CThread.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "ipc/SecureNetworkLink.h"
#include "ipc/dispatch/DefaultIpcCommandHandler.h"
#include "ipc/dispatch/IpcCommandDispatcher.h"
#include "platform/machine/SystemProxies.h"
#include "session/securenetwork/SecureNetwork.h"
#include "session/securenetwork/SecureNetworkIpcEndpoint.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/network/FeatureMasks.h"
#include "settings/store/ISettings.h"
#include "settings/store/PropertyEntry.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using klhelper::Log;
using klhelper::LogFormat;
using namespace klinterprocessbase;
namespace control = klhelper::ipccontrol;

// Properties with either attribute stay in their own process.
constexpr std::uint32_t kNotSharedAttributes = 8 | 16;
constexpr std::uint32_t kProxyInfoKey = 88;
// 500 ms, the same figure that the log text in OnServiceInitialized names; change both together.
constexpr auto kPushThreadStopLimit = std::chrono::microseconds(500000);

// Guards the two sources below, which are shared by all endpoints of the process.
std::mutex g_sourceMutex;
InterProcessGUI::IntraProcessServerSource g_intraProcessServerSource;
InterProcessGUI::SystemProxySource g_systemProxySource;

// Takes the global by reference and copies it under the lock, so that callers run the copy
// unlocked. A slow source then blocks nobody, and one that sets a source itself does not deadlock.
// Passing a copy in would move the read outside the lock.
template <typename Source>
Source CopySource(const Source& source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    return source;
}

}  // namespace

// Works in two steps because the default handler needs a shared_ptr to the endpoint, which does
// not exist while the constructor runs. An endpoint made without Create lacks that handler.
std::shared_ptr<InterProcessGUI> InterProcessGUI::Create(
    std::uint32_t processType, std::shared_ptr<IpcCommandDispatcher> controlDispatcher)
{
    auto endpoint = std::make_shared<InterProcessGUI>(processType, klshared::GetUserSettings(),
                                                      std::move(controlDispatcher));
    endpoint->m_defaultHandler = DefaultIpcCommandHandler::Create(endpoint);
    return endpoint;
}

InterProcessGUI::InterProcessGUI(std::uint32_t processType,
                                 std::shared_ptr<klhelper::ISettings> settings,
                                 std::shared_ptr<IpcCommandDispatcher> controlDispatcher)
    : InterProcessShared(static_cast<int>(processType), std::move(settings)),
      m_secureNetwork(klshared::SecureNetwork::GetInstance())
{
    // The control dispatcher may come from the caller, who can have registered handlers in it
    // beforehand. RegisterHandler and Dispatch know just the classes entered in this constructor,
    // so a new command class needs an entry here.
    m_dispatchers[ClassControl] =
        controlDispatcher ? std::move(controlDispatcher) : std::make_shared<IpcCommandDispatcher>();
    for (const int commandClass : {ClassSessionManager, ClassBuddy, ClassMeeting})
    {
        m_dispatchers[commandClass] = std::make_shared<IpcCommandDispatcher>();
    }
}

InterProcessGUI::~InterProcessGUI()
{
    // Disconnected first, so that a linkLost signal during destruction no longer reaches the
    // relay.
    m_secureNetworkLinkLost.disconnect();
    // Clears the process-wide pointer only while it still refers to this endpoint's link; if a
    // newer endpoint has registered its own, that one must stay.
    if (m_secureNetworkLink && klshared::GetSecureNetworkIpcEndpoint() == m_secureNetworkLink)
    {
        klshared::SetSecureNetworkIpcEndpoint(nullptr);
    }
    // Sends still waiting for an answer can never get one now.
    m_secureNetwork->OnLinkDropped();
}

// Ties the handler's life to the endpoint's. Duplicates are not filtered: a handler passed twice
// is stored twice.
void InterProcessGUI::KeepHandler(std::shared_ptr<IpcCommandHandlerBase> handler)
{
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_keptHandlers.push_back(std::move(handler));
}

// Replaces the source for later calls. With an empty function ConnectIntraProcess returns without
// touching the current link.
void InterProcessGUI::SetIntraProcessServerSource(IntraProcessServerSource source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_intraProcessServerSource = std::move(source);
}

// With an empty function SendProxySettings falls back to ReadSystemProxies.
void InterProcessGUI::SetSystemProxySource(SystemProxySource source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_systemProxySource = std::move(source);
}

// --- linking -----------------------------------------------------------------

void InterProcessGUI::ConnectIntraProcess()
{
    const auto source = CopySource(g_intraProcessServerSource);
    // No source, or a source that returns null, means there is no network side in this process.
    // Nothing is reported then; callers can tell from the state alone.
    const auto server = source ? source() : nullptr;
    if (!server)
    {
        return;
    }
    Log(L"Starting intra process connection", klhelper::LogLevelInfo);
    ClearIncomingQueue();
    SetState(StateConnecting);
    ResetKnownMask();
    auto connector = klhelper::CIntraProcessConnector::Create(MakeEventFunction());
    // The connector and the reset event must both be in place before the server connects: events
    // from a connector that is not the current one are dropped, and a late reset could erase the
    // result.
    SetConnector(connector);
    GetConnectEvent().Reset();
    server->Connect(connector);
    // The handshake starts here exactly as over TCP; the rest runs on the
    // I/O worker while this thread waits.
    EventFunction(klhelper::CProcessConnector::DataAvailable);
    // Has no time limit, as the init timer skips in-process connectors. The result is not looked
    // at; the state below decides.
    GetConnectEvent().Wait();
    if (GetState() == StateConnected)
    {
        Log(L"InterProcessGUI::ConnectIntraProcess(): linked to the network side",
            klhelper::LogLevelInfo);
    }
}

void InterProcessGUI::EventConnectFailed()
{
    SetState(StateIdle);
    // Set by EventReadFailed when an established link broke, and cleared by CompleteLink. It
    // separates a failed reconnection from a failed first attempt, which just wakes the waiting
    // Connect with 4.
    if (IsReconnectAfterReadFailure())
    {
        Log(L"InterProcessGUI::EventConnectFailed(): Reconnecting to service failed. Terminate "
            L"Process!",
            klhelper::LogLevelCritical);
        TerminateProcess();
        return;
    }
    GetConnectEvent().Set(4);
}

// Chooses by state. A first TCP handshake that breaks ends the attempt with 4 and leaves the next
// step to the caller; an established link is reconnected; the rest, such as a handshake that
// breaks during that reconnection, reaches TerminateProcess.
void InterProcessGUI::EventReadFailed()
{
    const auto connector = GetConnector();
    if (GetState() == StateAuthenticating && connector &&
        connector->GetConnectorType() != klhelper::CProcessConnector::ConnectorTypeInProcess &&
        !IsReconnectAfterReadFailure())
    {
        Log(L"InterProcessGUI::EventReadFailed(): Read failed while initializing. Starting "
            L"IntraProcess-Connection",
            klhelper::LogLevelCritical);
        if (const auto taken = TakeConnector())
        {
            taken->CloseConnection(klhelper::CProcessConnector::DataAvailable);
        }
        SetState(StateIdle);
        GetConnectEvent().Set(4);
        return;
    }
    if (GetState() == StateConnected)
    {
        // Set before Reconnect, because the failure hooks of the new attempt consult it.
        SetReconnectAfterReadFailure(true);
        Reconnect();
        return;
    }
    Log(L"InterProcessGUI::EventReadFailed(): Read failed after initializing. Terminate Process!",
        klhelper::LogLevelCritical);
    TerminateProcess();
}

void InterProcessGUI::TerminateProcess()
{
    Log(L"//InterProcessGUI::TerminateProcess", klhelper::LogLevelInfo);
}

void InterProcessGUI::FillInitIPC(BCommand& command)
{
    InterProcessBase::FillInitIPC(command);
    const auto settings = GetSettings();
    namespace init = control::initipc;
    // Without settings an empty version is sent, so the parameter is present either way.
    command.AddParam(init::kSettingsVersion,
                     settings ? settings->GetString(L"Version") : std::wstring());
    command.AddParam(init::kModule, klclientbase::GetModuleAbbreviation());
    command.AddParam(init::kLanguage, TranslateStringID(L"IDS_LNG"));
    // Sent as one byte that is exactly 1 or 0; missing settings give 0.
    const std::uint8_t hide = settings && settings->GetBool(L"HideOnlineStateOfKL") ? 1 : 0;
    command.AddParam(init::kHideOnlineState, &hide, 1);
    command.AddParamUInt(init::kSupportedFeatures, klclientbase::GetSupportedFeatures(settings));
    command.AddParamUInt(init::kSupportedFeatures2, klclientbase::GetSupportedFeatures2(settings));
}

void InterProcessGUI::ReceivedDisconnectIPC(const BCommand& command)
{
    // The parent forgets the peer in every case. The link itself ends only for
    // ReasonIncompatibleVersion; a missing or different reason leaves it up.
    InterProcessShared::ReceivedDisconnectIPC(command);
    namespace fields = control::disconnectipc;
    const auto reason = command.GetParamUInt(fields::kReason);
    if (reason.first == 0 || reason.second != ReasonIncompatibleVersion)
    {
        return;
    }
    Log(LogFormat(L"IPC disconnected because service sVersion different. Service sVersion is "
                  L"%1%.%2%.%3%. Own sVersion is %4%.%5%.%6%") %
            command.GetParamString(fields::kMajorVersion).second %
            command.GetParamString(fields::kMinorVersion).second %
            command.GetParamString(fields::kBuildNumber).second % klhelper::kMajorVersionText %
            klhelper::kMinorVersionText % klhelper::kBuildNumberText,
        klhelper::LogLevelError);
    // Idle comes first, so that data still arriving is ignored by EventFunction. The event then
    // wakes a Connect that may be waiting, which returns false.
    SetState(StateIdle);
    DropConnector();
    GetConnectEvent().Set(4);
}

// --- receiving ---------------------------------------------------------------

void InterProcessGUI::RegisterHandler(int commandClass, const CommandTypeSet& types,
                                      const IpcCommandHandle& handle)
{
    const auto found = m_dispatchers.find(commandClass);
    // A class without a dispatcher is skipped silently, so the handler would not be called for it.
    if (found != m_dispatchers.end())
    {
        found->second->AddHandlerForCommands(types, handle);
    }
}

// False covers both a class without a dispatcher and a command that no handler took; callers use
// it to choose their fallback.
bool InterProcessGUI::Dispatch(int commandClass, const std::shared_ptr<BCommand>& command)
{
    const auto found = m_dispatchers.find(commandClass);
    return found != m_dispatchers.end() && found->second->DispatchCommandInternal(command);
}

void InterProcessGUI::ProcessControlCommand(const std::shared_ptr<BCommand>& command)
{
    // These two types are handled before the dispatcher, so a handler registered for them is not
    // reached. For the others a handler that takes the command keeps it from the parent class.
    switch (command->GetCommandType())
    {
        case Control_DisconnectIPC:
            ReceivedDisconnectIPC(*command);
            return;
        case Control_SecureNetworkAcknowledge:
            HandleSecureNetworkAcknowledge(*command);
            return;
        default:
            break;
    }
    if (Dispatch(ClassControl, command))
    {
        return;
    }
    InterProcessShared::ProcessControlCommand(command);
}

void InterProcessGUI::ProcessNameCacheCommand(const BCommand& command)
{
    const std::shared_ptr<klshared::CNameCache> cache = klshared::CNameCache::GetInstance();
    if (!cache)
    {
        return;
    }
    // The cache takes a shared_ptr, while the caller lends a mere reference; the copy lets the
    // command outlive this call.
    const auto copy = std::make_shared<BCommand>(command);
    if (command.GetCommandType() == Control_NameCacheRequest)
    {
        cache->HandleNameCacheRequest(copy);
    }
    else
    {
        // Whatever is not a request is treated as a push, so callers must pass no other command
        // types.
        cache->HandleNameCachePush(copy);
    }
}

void InterProcessGUI::HandleSecureNetworkAcknowledge(const BCommand& command)
{
    m_secureNetwork->HandleAcknowledge(command);
}

void InterProcessGUI::OnLinkEstablished()
{
    InterProcessShared::OnLinkEstablished();
    // CompleteLink calls this after each successful handshake, reconnections included. Without
    // this check every one would add another OnLinkLost slot, and a single loss would call
    // OnLinkDropped several times.
    if (m_secureNetworkLink)
    {
        return;
    }
    // The link gets a weak pointer, as the endpoint owns it and a strong one would keep both alive
    // for good.
    m_secureNetworkLink = std::make_shared<SecureNetworkLink>(weak_from_this());
    klshared::SetSecureNetworkIpcEndpoint(m_secureNetworkLink);
    std::weak_ptr<klshared::SecureNetwork> relay = m_secureNetwork;
    m_secureNetworkLinkLost = OnLinkLost(
        [relay]
        {
            if (const auto secureNetwork = relay.lock())
            {
                secureNetwork->OnLinkDropped();
            }
        });
}

void InterProcessGUI::ProcessSessionManagerCommand(const std::shared_ptr<BCommand>& command)
{
    // The order matters: handlers are dispatched before CloseSessionChannel, so they run while
    // this method has not yet closed the channel. Their result is ignored, because the channel
    // must be closed whether or not one of them took the command.
    if (command->GetCommandType() == 4)
    {
        const std::uint32_t sessionId = command->GetParamUInt(ParamSessionId).second;
        OnSessionEnded(sessionId);
        Dispatch(ClassSessionManager, command);
        CloseSessionChannel(*command, sessionId);
        return;
    }
    if (!Dispatch(ClassSessionManager, command))
    {
        InterProcessShared::ProcessSessionManagerCommand(command);
    }
}

// Unlike session manager commands, an unhandled one is not passed to the parent; it is logged and
// dropped.
void InterProcessGUI::ProcessBuddyCommand(const std::shared_ptr<BCommand>& command)
{
    if (!Dispatch(ClassBuddy, command))
    {
        Log(LogFormat(L"InterProcessGUI::ProcessBuddyCommand Command %1% not handled") %
                static_cast<int>(command->GetCommandType()),
            klhelper::LogLevelWarning);
    }
}

void InterProcessGUI::ProcessMeetingCommand(const std::shared_ptr<BCommand>& command)
{
    if (!Dispatch(ClassMeeting, command))
    {
        Log(LogFormat(
                L"InterProcessGUI::ProcessMeetingCommand: Command with type: %1% not handled") %
                static_cast<int>(command->GetCommandType()),
            klhelper::LogLevelWarning);
    }
}

// --- pushes ------------------------------------------------------------------

std::vector<InterProcessGUI::SystemProxy> InterProcessGUI::ReadSystemProxies()
{
    std::vector<SystemProxy> proxies;
    for (const klplatform::SystemProxySetting& setting : klplatform::GetSystemHttpProxies())
    {
        // A setting without a port gets hasPort false and port 0. The flag decides later, so an
        // explicit port 0 stays distinct from a missing one.
        proxies.push_back(SystemProxy{klhelper::Utf8ToWString(setting.host),
                                      setting.port.has_value(), setting.port.value_or(0)});
    }
    return proxies;
}

std::vector<std::wstring> InterProcessGUI::GetSystemProxies(const std::vector<SystemProxy>& proxies)
{
    // The set removes duplicates and sorts, so the system's order is lost. Host b with port 8080
    // twice and host a without a port give "a", "b:8080"; b without a port would be a further
    // entry. Empty hosts are left out.
    std::set<std::wstring> entries;
    for (const SystemProxy& proxy : proxies)
    {
        if (proxy.host.empty())
        {
            continue;
        }
        entries.insert(proxy.hasPort ? proxy.host + L":" + std::to_wstring(proxy.port)
                                     : proxy.host);
    }
    return {entries.begin(), entries.end()};
}

void InterProcessGUI::OnServiceInitialized()
{
    const auto settings = GetSettings();
    // The type matters only under ForceManualProxy: 0 and 2 then suppress the push, while other
    // types still send the system's list.
    if (settings && settings->GetBool(L"ForceManualProxy"))
    {
        const int type = settings->GetInt(L"Proxy_Type");
        if (type == 0 || type == 2)
        {
            return;
        }
    }
    std::weak_ptr<InterProcessBase> weak = weak_from_this();
    // Runs on its own thread, since ReceivedInitIPCResponse calls this hook with m_connectMutex
    // held and reading the proxies may take time. The weak pointer makes the worker do nothing if
    // the endpoint is already gone.
    StartWorker(
        [weak]
        {
            if (const auto self = std::static_pointer_cast<InterProcessGUI>(weak.lock()))
            {
                self->SendProxySettings();
            }
        },
        kPushThreadStopLimit,
        L"InterProcess.ProcessControlCommand: proxy settings thread did not stop within 500 ms");
}

void InterProcessGUI::SendProxySettings()
{
    klhelper::LogThreadName(L"SendProxySettings");
    const auto source = CopySource(g_systemProxySource);
    const std::vector<std::wstring> proxies =
        GetSystemProxies(source ? source() : ReadSystemProxies());
    // With no proxies nothing is sent at all, neither an empty list nor the info value.
    if (proxies.empty())
    {
        return;
    }
    BCommand list(Control_ProxySettings, ClassControl, nullptr);
    list.SetParamVectorOfString(control::proxysettings::kProxies, proxies);
    SendCommand(list, ProcessTypeNetwork);
    // This platform's detection has no flag to report.
    klshared::SendInfoValue(*this, kProxyInfoKey, 0);
}

// Called for both the desktop process's Control_InitIPC and its response, so the same settings can
// go out twice in one handshake.
void InterProcessGUI::OnDesktopProcessConnected()
{
    const auto settings = GetSettings();
    if (!settings)
    {
        return;
    }
    std::vector<std::pair<std::wstring, klhelper::PropertyValue>> shared;
    settings->ForEachProperty(
        [&shared](const std::wstring& key, const std::shared_ptr<klhelper::PropertyEntry>& entry,
                  const klhelper::PropertyValue& value)
        {
            const klhelper::PropertyFlags flags = entry->GetFlags();
            // Skips entries of value type 0 and those with either blocked bit. The mask is 8|16 =
            // 24: attributes 9 give 9 & 24 = 8 and stay local, attributes 5 give 0 and are shared.
            if (flags.valueType != 0 && (flags.attributes & kNotSharedAttributes) == 0)
            {
                shared.emplace_back(key, value);
            }
        },
        true);
    // Sent after the walk: no settings lock is held while a command goes out.
    for (const auto& [key, value] : shared)
    {
        // One command per property, with the value's type sent beside it under kValueType.
        BCommand setting(Control_Setting, ClassControl, nullptr);
        setting.AddParam(control::setting::kKey, key);
        setting.AddParamAny(control::setting::kValue, value, control::setting::kValueType);
        SendCommand(setting, GetProcessMask(true));
    }
}

// --- leaving -----------------------------------------------------------------

void InterProcessGUI::SetMessageBoxHandler(std::shared_ptr<klshared::CKLMessageBoxHandler> handler)
{
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    // Kept as a weak reference, so the endpoint does not prolong the handler's life and OnShutdown
    // must expect it to be gone.
    m_messageBoxHandler = handler;
}

void InterProcessGUI::OnShutdown()
{
    std::shared_ptr<klshared::CKLMessageBoxHandler> handler;
    {
        std::lock_guard<std::mutex> lock(m_handlerMutex);
        // Turned into a strong reference under the lock, then used outside it. The handler thus
        // survives the call, and code run by closing the boxes may enter KeepHandler or
        // SetMessageBoxHandler without a deadlock.
        handler = m_messageBoxHandler.lock();
    }
    if (handler)
    {
        handler->CloseAllMessageBoxes();
    }
}

// Shows nothing: the title goes to the log, and the text is neither displayed nor logged.
void InterProcessGUI::ShowMessage(const std::wstring& title, const std::wstring& /*text*/)
{
    Log(LogFormat(L"InterProcessGUI::ShowMessage(): no message box for \"%1%\"") % title,
        klhelper::LogLevelWarning);
}

}  // namespace klgui
