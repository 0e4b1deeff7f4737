// The events of a connected process: its handshake (the authentication and
// its registration, InitIPC), the commands it sends, and its loss.
#include "network/ipc/CInterProcessNetwork.h"

#include "core/identity/ProductVersion.h"
#include "core/io/CAcceptServer.h"
#include "core/io/CIntraProcessConnectorServer.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionEndNotice.h"
#include "crypto/hashes/CMD5Hash.h"
#include "crypto/random/RandomBytes.h"
#include "network/ipc/CInterProcessNetworkParts.h"
#include "network/ipc/IpcAdmission.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "network/ipc/KLRouterClockSubscriptions.h"
#include "network/ipc/terminal/CTerminalServer.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/Settings.h"

namespace klnetwork
{
namespace
{

// The name parameter 7 carries; empty for reasons without one.
std::wstring ReasonNameText(std::uint32_t reason)
{
    const wchar_t* name = klhelper::ipclink::GetDisconnectReasonName(static_cast<int>(reason));
    return name ? std::wstring(name) : std::wstring();
}

using klhelper::BCommand;
using klhelper::CProcessConnector;
using klhelper::Log;
using klhelper::LogFormat;
namespace control = klhelper::ipccontrol;

constexpr std::chrono::milliseconds kSessionEndDelay{5000};

std::wstring ReadString(const BCommand& command, std::uint8_t number)
{
    return command.GetParamString(number).second;
}

// Whether a registration carries this program's own version texts.
bool HasOwnVersion(const BCommand& command)
{
    using namespace klhelper::ipccontrol::initipc;
    return command.HasParam(kMajorVersion) && command.HasParam(kMinorVersion) &&
           command.HasParam(kBuildNumber) &&
           ReadString(command, kMajorVersion) == klhelper::kMajorVersionText &&
           ReadString(command, kMinorVersion) == klhelper::kMinorVersionText &&
           ReadString(command, kBuildNumber) == klhelper::kBuildNumberText;
}

// What an InitIPC tells of the process beyond its kind and session.
ProcessDescription ReadProcessDescription(const BCommand& command)
{
    ProcessDescription description;
    using namespace klhelper::ipccontrol::initipc;
    description.text4 = ReadString(command, kSettingsVersion);
    description.text5 = ReadString(command, kModule);
    description.text6 = ReadString(command, kLanguage);
    description.flag7 = command.GetParamBool(kHideOnlineState).second;
    description.value14 = command.GetParamUInt(kSupportedFeatures).second;
    description.value15 = command.GetParamUInt(kSupportedFeatures2).second;
    return description;
}

}  // namespace

void CInterProcessNetwork::NewInterProcessDataAvailable(
    const std::weak_ptr<CProcessConnector>& weakConnector, CProcessConnector::EventFuncError event)
{
    const ConnectorPtr connector = weakConnector.lock();
    if (!connector)
    {
        return;
    }
    const std::shared_ptr<CInterProcessNetwork> self = shared_from_this();
    switch (event)
    {
        case CProcessConnector::DataAvailable:
            ReadCommands(connector);
            break;
        case CProcessConnector::IOError:
        case CProcessConnector::ConnectionClosed:
        case CProcessConnector::ConnectionBroken:
            ConnectionEnded(connector, event);
            break;
        default:
            break;
    }
}

void CInterProcessNetwork::ConnectionEnded(const ConnectorPtr& connector,
                                           CProcessConnector::EventFuncError event)
{
    if (connector->GetIPCState() == CProcessConnector::IPCStateConnected)
    {
        connector->SetIPCState(CProcessConnector::IPCStateNone);
        if (event == CProcessConnector::ConnectionClosed)
        {
            Log(LogFormat(L"CInterProcessNetwork::NewInterProcessDataAvailable(): ConnectionClosed "
                          L"session=%1% ptype=%2%") %
                    connector->GetUserID() % connector->GetProcessType(),
                klhelper::LogLevelInfo);
            SendDisconnectFor(connector, klhelper::ipclink::ReasonConnectionClosed);
        }
        else
        {
            Log(LogFormat(L"CInterProcessNetwork::NewInterProcessDataAvailable(): ReadFailed "
                          L"session=%1% ptype=%2%") %
                    connector->GetUserID() % connector->GetProcessType(),
                klhelper::LogLevelError);
            SendDisconnectFor(connector, klhelper::ipclink::ReasonReadFailed);
            // A process told to end may break its link as it goes: that
            // end was asked for and says nothing of the sessions of its OS
            // session, which may already be newer than the process.
            if (!connector->IsSessionActive() && !connector->IsTerminationRequested())
            {
                const std::uint32_t type = static_cast<std::uint32_t>(connector->GetProcessType());
                if (type == klhelper::ipclink::ProcessTypeInterface)
                {
                    BCommand terminate(klhelper::ipclink::Control_TerminateProcess,
                                       klhelper::ipclink::ClassControl, nullptr);
                    SendToProcesses(terminate, klhelper::ipclink::kAllProcessesMask & ~type,
                                    connector->GetUserID(), true);
                    m_options.neighbours->EndSessionsOfOSSession(
                        connector->GetUserID(), klhelper::sessionend::kReasonProcessGone);
                }
                else
                {
                    ArmSessionEndTimer(connector);
                }
            }
        }
        if (static_cast<std::uint32_t>(connector->GetProcessType()) ==
                klhelper::ipclink::ProcessTypeDesktop &&
            !connector->IsTerminationRequested())
        {
            EndSessionsOfLostDesktop(connector->GetUserID());
        }
        // A process whose link ended without its goodbye (a reset may even
        // take the goodbye with it) is gone for this side as well: its
        // user's next session starts a new one rather than joining the one
        // that ended.
        if (m_options.terminalServer && connector->GetProcessID() != 0)
        {
            m_options.terminalServer->ProcessTerminated(
                static_cast<std::uint32_t>(connector->GetProcessID()));
        }
    }
    m_admission->Ended(*connector);
    m_routerClockSubscriptions->Unsubscribe(connector);
    std::shared_ptr<klhelper::CAcceptServer> acceptServer;
    std::shared_ptr<klhelper::CIntraProcessConnectorServer> intraServer;
    {
        std::lock_guard<std::mutex> lock(m_serversMutex);
        acceptServer = m_acceptServer;
        intraServer = m_intraServer;
    }
    if (connector->GetConnectorType() == CProcessConnector::ConnectorTypeTcp && acceptServer)
    {
        acceptServer->RemoveConnector(connector);
    }
    else if (connector->GetConnectorType() == CProcessConnector::ConnectorTypeInProcess &&
             intraServer)
    {
        intraServer->RemoveConnector(connector);
    }
    if (m_networkMode != 2)
    {
        UpdateOnlineState();
    }
}

void CInterProcessNetwork::EndSessionsOfLostDesktop(int osSession)
{
    // A desktop process that goes without being told to (it crashed or was
    // killed; a closed link looks the same) leaves the partners of the
    // sessions it served waiting for a login or a screen that never comes.
    // Nothing else here starts another one for them: they end, the partner
    // with the reason it reads as "not taken", and the user at the screen
    // hears why. The sessions of this user's own interface go on.
    if (!m_options.neighbours->EndSharedSessionsOfOSSession(
            osSession, klhelper::sessionend::kReasonProcessGone))
    {
        return;
    }
    Log(LogFormat(L"CInterProcessNetwork: the desktop process of session %1% ended unexpectedly; "
                  L"the sessions it served were closed") %
            osSession,
        klhelper::LogLevelError);
    ShowMessageBox(L"IDS_DESKTOP_PROCESS_ENDED", L"IDS_CRITICAL_ERROR", osSession, 0);
}

void CInterProcessNetwork::ArmSessionEndTimer(const ConnectorPtr& connector)
{
    // The timer keeps the lost connector: it is no longer listed by its
    // server, and a weak reference would always have expired by the time the
    // wait is over, so the sessions would never be ended. The wait is over
    // without effect when the session became active in the meantime, on the
    // lost connector or on a process of that session that connected since.
    const std::weak_ptr<CInterProcessNetwork> weakSelf = weak_from_this();
    const int osSession = connector->GetUserID();
    TimerHandle timer =
        m_options.timers(kSessionEndDelay,
                         [connector, weakSelf, osSession]
                         {
                             const auto server = weakSelf.lock();
                             if (!server || connector->IsSessionActive())
                             {
                                 return;
                             }
                             for (const auto& other : server->GetProcessConnectors())
                             {
                                 if (other->GetUserID() == osSession && other->IsSessionActive())
                                 {
                                     return;
                                 }
                             }
                             server->m_options.neighbours->EndSessionsOfOSSession(
                                 osSession, klhelper::sessionend::kReasonProcessGone);
                         });
    TimerHandle previous;
    {
        std::lock_guard<std::mutex> lock(m_serversMutex);
        previous = std::move(m_sessionEndTimer);
        m_sessionEndTimer = std::move(timer);
    }
}

void CInterProcessNetwork::SendDisconnectFor(const ConnectorPtr& lost, std::uint32_t reason)
{
    const std::uint32_t type = static_cast<std::uint32_t>(lost->GetProcessType());
    BCommand disconnect(klhelper::ipclink::Control_DisconnectIPC, klhelper::ipclink::ClassControl,
                        nullptr);
    disconnect.AddParamUInt(control::disconnectipc::kReason, reason);
    const std::wstring name = ReasonNameText(reason);
    if (!name.empty())
    {
        disconnect.AddParam(control::disconnectipc::kReasonName, name);
    }
    disconnect.AddParamUInt(control::disconnectipc::kProcessType, type);
    SendToProcesses(disconnect, klhelper::ipclink::kAllProcessesMask & ~type, lost->GetUserID(),
                    true);
}

void CInterProcessNetwork::ReadCommands(const ConnectorPtr& connector)
{
    while (const std::shared_ptr<BCommand> command = connector->ReadBCommand())
    {
        if (connector->GetIPCState() == CProcessConnector::IPCStateConnected)
        {
            RouteCommand(connector, command);
            continue;
        }
        const auto commandClass = command->GetParamUChar(BCommand::kParamCommandClass).second;
        if (commandClass != klhelper::ipclink::ClassControl ||
            command->GetCommandType() != klhelper::ipclink::Control_IPCAuth)
        {
            Refuse(connector,
                   (LogFormat(L"CInterProcessNetwork::NewInterProcessDataAvailable expected "
                              L"Control_IPCAuth, received CC=%1% CT=%2%") %
                    static_cast<int>(commandClass) % static_cast<int>(command->GetCommandType()))
                       .Str());
            return;
        }
        if (!ReceivedIPCAuth(connector, *command))
        {
            return;
        }
    }
}

void CInterProcessNetwork::Refuse(const ConnectorPtr& connector, const std::wstring& logText)
{
    Log(logText, klhelper::LogLevelError);
    connector->SetIPCState(CProcessConnector::IPCStateRejected);
    connector->CloseConnection(CProcessConnector::DataAvailable);
    Discard(connector);
}

bool CInterProcessNetwork::ReceivedIPCAuth(const ConnectorPtr& connector, const BCommand& command)
{
    const klhelper::IpcAuthenticationConstants constants =
        klhelper::Settings::LoadIpcAuthentication(m_options.settings);
    const std::int32_t state = connector->GetIPCState();
    if (state == CProcessConnector::IPCStateNone)
    {
        const klhelper::ByteArrayTuple challenge =
            command.GetParam(klhelper::ipclink::kParamChallenge);
        klhelper::CMD5Hash answerDigest;
        answerDigest.Update(challenge.Data(), challenge.Length());
        answerDigest.Update(constants.a.data(), static_cast<std::uint32_t>(constants.a.size()));
        std::uint32_t length = 0;
        const std::shared_ptr<std::uint8_t> digest = answerDigest.Final(length);

        const klhelper::ByteArrayTuple own = klencrypt::CreateRandomBytesTuple(16);
        auto running = std::make_shared<klhelper::CMD5Hash>();
        running->Update(own.Data(), own.Length());
        connector->SetAuthChallenge(running);

        BCommand answer(klhelper::ipclink::Control_IPCAuth, klhelper::ipclink::ClassControl,
                        nullptr);
        answer.AddParam(klhelper::ipclink::kParamDigest, digest.get(),
                        static_cast<std::int32_t>(length));
        answer.AddParam(klhelper::ipclink::kParamChallenge, own);
        connector->SetIPCState(CProcessConnector::IPCStateAuthenticating);
        connector->SendBCommand(answer);
        return true;
    }
    if (state == CProcessConnector::IPCStateAuthenticating)
    {
        const std::shared_ptr<klhelper::CMD5Hash> running = connector->GetAuthChallenge();
        bool valid = false;
        if (running)
        {
            klhelper::CMD5Hash copy(*running);
            copy.Update(constants.b.data(), static_cast<std::uint32_t>(constants.b.size()));
            valid = copy.Verify(command.GetParam(klhelper::ipclink::kParamDigest));
        }
        if (!valid)
        {
            Refuse(connector, L"CInterProcessNetwork::Received_IPCAuth() invalid response");
            return false;
        }
        connector->SetIPCState(CProcessConnector::IPCStateConnected);
        m_admission->Authenticated(*connector);
        return true;
    }
    Refuse(
        connector,
        (LogFormat(L"CInterProcessNetwork::Received_IPCAuth() invalid IPCAuthStatus %1%") % state)
            .Str());
    return false;
}

void CInterProcessNetwork::SendRefusal(const ConnectorPtr& connector, std::uint32_t reason)
{
    BCommand refusal(klhelper::ipclink::Control_DisconnectIPC, klhelper::ipclink::ClassControl,
                     nullptr);
    namespace disconnect = control::disconnectipc;
    refusal.AddParamUInt(disconnect::kProcessType, klhelper::ipclink::ProcessTypeNetwork);
    refusal.AddParamUInt(disconnect::kReason, reason);
    refusal.AddParam(disconnect::kReasonName, ReasonNameText(reason));
    refusal.AddParam(disconnect::kMajorVersion, std::wstring(klhelper::kMajorVersionText));
    refusal.AddParam(disconnect::kMinorVersion, std::wstring(klhelper::kMinorVersionText));
    refusal.AddParam(disconnect::kBuildNumber, std::wstring(klhelper::kBuildNumberText));
    refusal.AddParamUInt(disconnect::kRevision, klhelper::ipclink::kProtocolRevision);
    connector->SendBCommand(refusal);
}

void CInterProcessNetwork::ReceivedInitIPC(const ConnectorPtr& connector, const BCommand& command)
{
    const std::uint32_t type = command.GetParamUInt(control::initipc::kProcessType).second;
    const std::uint32_t processId = command.GetParamUInt(control::initipc::kProcessId).second;
    Log(LogFormat(L"CInterProcessNetwork::Received_Control_InitIPC: Connecting process: %1%") %
            processId,
        klhelper::LogLevelVerbose);

    // The claimed OS session decides which commands the process may see and
    // send; only root may speak for another user's session. The claimed
    // process must be the one that holds the peer's socket.
    const int claimed =
        static_cast<int>(command.GetParamUInt(klhelper::ipclink::ParamOsSession).second);
    const int peerUser = PeerUser(*connector);
    const bool sessionOwn = peerUser == 0 || (peerUser >= 0 && claimed == peerUser);
    if (!sessionOwn || !IsClaimedProcessThePeer(*connector, processId))
    {
        Log(LogFormat(L"CInterProcessNetwork::Received_Control_InitIPC: refused, process %1% "
                      L"claiming session %2% is not the peer of user %3% or not its session") %
                processId % claimed % peerUser,
            klhelper::LogLevelWarning);
        // The refusal is written before the link ends (Stop sends what is
        // queued first).
        connector->SetIPCState(CProcessConnector::IPCStateRejected);
        SendRefusal(connector, klhelper::ipclink::ReasonAuthenticationFailed);
        connector->Stop();
        return;
    }
    connector->SetProcessType(static_cast<std::int32_t>(type));
    connector->SetProcessID(static_cast<std::int32_t>(processId));
    if (type == klhelper::ipclink::ProcessTypeInterface && m_options.terminalServer)
    {
        m_options.terminalServer->NoteInterfaceSession(claimed);
    }
    connector->SetUserID(claimed);

    if (m_options.terminalServer)
    {
        m_options.terminalServer->ProcessConnected(processId, claimed, type,
                                                   ReadProcessDescription(command));
    }
    if (!AcceptInitIPCVersion(connector, command, type, processId))
    {
        return;
    }

    if (m_options.settings)
    {
        m_options.settings->SendAllMachineSettings([&connector](const BCommand& setting)
                                                   { return connector->SendBCommand(setting); });
    }
    if (m_options.terminalServer)
    {
        m_options.terminalServer->SendStatusInfo(claimed,
                                                 type == klhelper::ipclink::ProcessTypeInterface,
                                                 type == klhelper::ipclink::ProcessTypeDesktop);
    }

    SendInitIPCResponse(connector, type, processId, claimed);

    std::uint32_t id =
        m_options.terminalServer ? m_options.terminalServer->GetClientIDForSession(claimed) : 0;
    if (id == 0 && type == 512)
    {
        id = m_options.neighbours->GetOwnQuorlixID();
    }
    SetQuorlixIDforSession(id, claimed, id == 0);
    if (type == klhelper::ipclink::ProcessTypeInterface)
    {
        UpdateOnlineState();
    }
    connector->SetEnabled(false);
}

bool CInterProcessNetwork::AcceptInitIPCVersion(const ConnectorPtr& connector,
                                                const BCommand& command, std::uint32_t type,
                                                std::uint32_t processId)
{
    if (type == klhelper::ipclink::ProcessTypeExternalApi)
    {
        if (command.GetParamUInt(control::initipc::kExternalApiRevision).second !=
            klhelper::ipclink::kExternalApiRevision)
        {
            SendRefusal(connector, klhelper::ipclink::ReasonExternalAPITooNew);
            return false;
        }
    }
    else if (!HasOwnVersion(command))
    {
        Log(LogFormat(L"CInterProcessNetwork::Received_Control_InitIPC: version incompatible, "
                      L"process: %1%") %
                processId,
            klhelper::LogLevelVerbose);
        SendRefusal(connector, klhelper::ipclink::ReasonIncompatibleVersion);
        return false;
    }
    return true;
}

void CInterProcessNetwork::SendInitIPCResponse(const ConnectorPtr& connector, std::uint32_t type,
                                               std::uint32_t processId, int claimed)
{
    Log(LogFormat(L"CInterProcessNetwork::Received_Control_InitIPC: Send InitIPC_Response to "
                  L"process: %1%") %
            processId,
        klhelper::LogLevelVerbose);
    BCommand response(klhelper::ipclink::Control_InitIPC_Response, klhelper::ipclink::ClassControl,
                      nullptr);
    namespace answer = control::initipcresponse;
    response.AddParamUInt(answer::kRevision, klhelper::ipclink::kProtocolRevision);
    response.AddParamUInt(answer::kProcessType, klhelper::ipclink::ProcessTypeNetwork);
    response.AddParamUInt(answer::kRunningProcesses, GetRunningProcessTypes(claimed));
    response.AddParamUInt(answer::kProcessId, m_options.ownProcessId);
    const std::uint8_t root = m_options.isRoot() ? 1 : 0;
    response.AddParam(answer::kRunsAsRoot, &root, 1);
    response.AddParam(answer::kMajorVersion, std::wstring(klhelper::kMajorVersionText));
    response.AddParam(answer::kMinorVersion, std::wstring(klhelper::kMinorVersionText));
    response.AddParam(answer::kBuildNumber, std::wstring(klhelper::kBuildNumberText));
    if (type == klhelper::ipclink::ProcessTypeInterface)
    {
        const std::uint8_t byService =
            m_options.terminalServer &&
                    m_options.terminalServer->GUIProcessStartedByService(claimed)
                ? 1
                : 0;
        response.AddParam(answer::kStartedByService, &byService, 1);
    }
    connector->SendBCommand(response);
}

void CInterProcessNetwork::ReceivedDisconnectIPC(const ConnectorPtr& connector,
                                                 const BCommand& command)
{
    const std::uint32_t reason = command.GetParamUInt(control::disconnectipc::kReason).second;
    Log(LogFormat(L"CInterProcessNetwork: Received DisconnectIPC from processID %1% (ProcessType: "
                  L"%2% in Session %3%) with reason %4%") %
            connector->GetProcessID() % connector->GetProcessType() % connector->GetUserID() %
            reason,
        klhelper::LogLevelInfo);
    m_options.neighbours->ProcessLeftOSSession(
        static_cast<std::uint32_t>(connector->GetProcessType()), connector->GetUserID());
    const bool loggingOff = m_options.terminalServer &&
                            m_options.terminalServer->IsRemoteLogoffPending(connector->GetUserID());
    SendDisconnectFor(connector, loggingOff
                                     ? static_cast<std::uint32_t>(klhelper::ipclink::ReasonLogoff)
                                     : reason);
    if (m_options.terminalServer)
    {
        m_options.terminalServer->ProcessTerminated(
            static_cast<std::uint32_t>(connector->GetProcessID()));
    }
    connector->Stop();
}

}  // namespace klnetwork
