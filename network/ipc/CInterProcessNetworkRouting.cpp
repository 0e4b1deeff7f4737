// Routing of authenticated commands and the delivery queues per OS session.

#include "core/identity/ProductVersion.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/IpcSessionManagerCommands.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/CInterProcessNetworkParts.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "network/ipc/terminal/CTerminalServer.h"
#include "settings/classes/MachineSettings.h"

namespace klnetwork
{
namespace
{

using klhelper::BCommand;
using klhelper::CProcessConnector;
using klhelper::Log;
using klhelper::LogFormat;

// Uses only the value half of the returned pair. RouteCommand ignores a class it has no case for.
std::uint8_t CommandClass(const BCommand& command)
{
    return command.GetParamUChar(BCommand::kParamCommandClass).second;
}

// Compares the class as well as the type, because type numbers have a meaning only within their
// class. SendToProcesses and SendQueuedCommands use it to mark a link before the command goes out
// on it.
bool IsTerminateProcess(const BCommand& command)
{
    return CommandClass(command) == klhelper::ipclink::ClassControl &&
           command.GetCommandType() == klhelper::ipclink::Control_TerminateProcess;
}

// Consulted after the master has been sent the command. For any type not listed, the External API
// processes get no copy.
bool IsMirroredToExternalApi(std::uint8_t type)
{
    switch (type)
    {
        case 5:
        case 7:
        case 11:
        case 12:
        case 13:
        case 14:
        case 70:
            return true;
        default:
            return false;
    }
}

}  // namespace

// RouteCommand and the handlers below it use both pointers without a check, so a call with either
// one null ends here.
void CInterProcessNetwork::ReceiveCommandFrom(const ConnectorPtr& connector,
                                              const std::shared_ptr<BCommand>& command)
{
    if (connector && command)
    {
        RouteCommand(connector, command);
    }
}

void CInterProcessNetwork::RouteCommand(const ConnectorPtr& connector,
                                        const std::shared_ptr<BCommand>& command)
{
    // The mask is split by receiver: the forward bits go to other linked processes, the network
    // bit means this process handles the command itself. One command can carry both.
    const std::uint32_t targetMask =
        command->GetParamUInt(klhelper::ipclink::ParamTargetMask).second;
    const std::uint32_t forwardMask = targetMask & klhelper::ipclink::kForwardMask;
    const int senderSession = connector->GetUserID();
    // A user ID of -1 means that the sender belongs to no known OS session yet. SendToProcesses
    // takes -1 as "no session filter", so forwarding now would reach the processes of all
    // sessions; such a command waits for the second check at the end.
    const bool forwarded = senderSession != -1 && forwardMask != 0;
    if (forwarded)
    {
        SendToProcesses(*command, forwardMask, senderSession, false);
    }
    if (targetMask & klhelper::ipclink::ProcessTypeNetwork)
    {
        switch (CommandClass(*command))
        {
            case klhelper::ipclink::ClassControl:
                ProcessControlCommand(connector, command);
                break;
            case klhelper::ipclink::ClassSessionManager:
                ProcessSessionManagerCommand(connector, *command);
                break;
            case klhelper::ipclink::ClassBuddy:
            case klhelper::ipclink::ClassWakeup:
                ProcessMasterCommand(connector, *command);
                break;
            case klhelper::ipclink::ClassSession:
            case klhelper::ipclink::ClassSessionSecond:
            case klhelper::ipclink::ClassMeeting:
            case klhelper::ipclink::ClassSessionEight:
                ProcessKLCommand(connector, *command);
                break;
            default:
                break;
        }
    }
    // Second chance for a command that could not be forwarded above. The user ID and link state
    // are read again, since handling the command may have changed them; if the sender now has a
    // session and is connected, the command goes to that session. The test of forwarded keeps a
    // command from going out twice.
    if (forwardMask != 0 && !forwarded && connector->GetUserID() != -1 &&
        connector->GetIPCState() == CProcessConnector::IPCStateConnected)
    {
        SendToProcesses(*command, forwardMask, connector->GetUserID(), false);
    }
}

// Handles three types itself and gives the rest to ProcessKLCommand, where they must name an
// existing session and pass its check of the sender's OS session.
void CInterProcessNetwork::ProcessSessionManagerCommand(const ConnectorPtr& connector,
                                                        const BCommand& command)
{
    switch (command.GetCommandType())
    {
        case klhelper::ipcsessionmanager::switchdesktop::kType:
            m_options.neighbours->SwitchDesktopSession(
                -1,
                static_cast<int>(
                    command.GetParamUInt(klhelper::ipcsessionmanager::switchdesktop::kOsSession)
                        .second),
                1);
            return;
        case klhelper::ipcsessionmanager::autolock::kType:
        {
            const int count =
                m_options.neighbours->GetRemoteControlConnectionCount(connector->GetUserID());
            // The setting is written only while the sender's OS session has exactly one remote
            // control connection. With 0 or 2 of them, or without a settings object, it stays as
            // it is and the count is logged.
            if (count == 1 && m_options.settings)
            {
                const auto value =
                    command.GetParamBool(klhelper::ipcsessionmanager::autolock::kLockOnSessionEnd);
                m_options.settings->SetProperty(L"AutoLockOnSessionEnd", value.second, false,
                                                klhelper::ChangedByUser);
                Log(LogFormat(L"AutoLock: InterProcessNetwork: Setting AutoLock to %1% (%2%).") %
                        value.second % value.first,
                    klhelper::LogLevelInfo);
            }
            else
            {
                Log(LogFormat(L"AutoLock: InterProcessNetwork: Not setting AutoLock, "
                              L"RCConnectionCount is %1%.") %
                        count,
                    klhelper::LogLevelInfo);
            }
            return;
        }
        case 2:
            m_options.neighbours->CreateOutgoingSession(command, connector);
            return;
        default:
            ProcessKLCommand(connector, command);
            return;
    }
}

void CInterProcessNetwork::ProcessMasterCommand(const ConnectorPtr& connector, BCommand& command)
{
    m_options.neighbours->SendBCommandToMaster(command,
                                               static_cast<std::uint32_t>(connector->GetID()));
    // The copy for the External API needs both a listed type and the setting. It is sent with
    // noQueue, so it is not kept for an External API process that links later.
    if (IsMirroredToExternalApi(command.GetCommandType()) && m_options.settings &&
        m_options.settings->GetBool(L"ExtCommunicationEnabled"))
    {
        SendToProcesses(command, klhelper::ipclink::ProcessTypeExternalApi, connector->GetUserID(),
                        true);
    }
}

// Hands a command to the session named in its session ID parameter. A command for a session that
// no longer exists, or never did, is dropped without a log line.
void CInterProcessNetwork::ProcessKLCommand(const ConnectorPtr& connector, const BCommand& command)
{
    const std::uint8_t commandClass = CommandClass(command);
    const std::shared_ptr<IIpcNetworkSession> session = m_options.neighbours->FindSession(
        command.GetParamUInt(klhelper::ipclink::ParamSessionId).second);
    if (!session)
    {
        return;
    }
    // Every session-bound class is held to the sender's own OS session, so a
    // process cannot steer another user's session; only type 255 (the
    // session's own acknowledgement) passes between sessions.
    const bool exempt = command.GetCommandType() == 255;
    // For example, a command from OS session 3 for a session that runs in OS session 2 is logged
    // and dropped, unless its type is 255.
    if (session->GetOSSession() != connector->GetUserID() && !exempt)
    {
        Log(LogFormat(L"CInterProcessNetwork::ProcessKLCommand(): command from session %1%, should "
                      L"be %2%; cmdtype=%3%") %
                connector->GetUserID() % session->GetOSSession() %
                static_cast<int>(command.GetCommandType()),
            klhelper::LogLevelInfo);
        return;
    }
    session->HandleIpcCommand(commandClass, command, connector);
}

// Sends the command to each connected process whose type is in the mask, then queues it for the
// types that were not reached. An osSession of -1 matches all sessions and never queues. False
// means that the command now waits in the queue; true does not prove delivery, since it is also
// returned when nothing was queued.
bool CInterProcessNetwork::SendToProcesses(BCommand& command, std::uint32_t processMask,
                                           int osSession, bool noQueue)
{
    // The ID is added to the caller's own command before the loop, so that all receivers and a
    // queued entry carry the same one. An ID already present is kept.
    if (!command.HasParam(BCommand::kParamCommandId))
    {
        command.AddParamUInt(BCommand::kParamCommandId, BCommand::NewCommandID());
    }
    const bool terminate = IsTerminateProcess(command);
    std::uint32_t delivered = 0;
    for (const auto& connector : GetProcessConnectors())
    {
        // A connector that is closing is passed over, so its type counts as not reached and the
        // command can wait for the next process of that type.
        if (connector->GetIPCState() != CProcessConnector::IPCStateConnected ||
            (static_cast<std::uint32_t>(connector->GetProcessType()) & processMask) == 0 ||
            connector->IsClosing() || (osSession != -1 && connector->GetUserID() != osSession))
        {
            continue;
        }
        // Marked before the send, because the process may end its link as soon as it has read the
        // command.
        if (terminate)
        {
            NoteTerminationRequested(*connector);
        }
        connector->SendBCommand(command);
        // Delivery is recorded per type, not per process: one process reached is enough for its
        // type not to be queued.
        delivered |= static_cast<std::uint32_t>(connector->GetProcessType());
    }
    if (osSession == -1 || noQueue || (delivered & processMask) == processMask)
    {
        return true;
    }
    // With a processMask of binary 110 and delivered at 010, missing is 100, and only that type is
    // queued for.
    const std::uint32_t missing = processMask & ~delivered;
    if (CommandClass(command) == klhelper::ipclink::ClassControl)
    {
        const std::uint8_t type = command.GetCommandType();
        // The two handshake commands are never kept for a process that links later.
        if (type == klhelper::ipclink::Control_InitIPC ||
            type == klhelper::ipclink::Control_InitIPC_Response)
        {
            return true;
        }
        if (type == klhelper::ipclink::Control_TerminateProcess)
        {
            // A request to terminate is queued only when it is meant for the desktop type alone
            // and the terminal server knows a process ID for it. The entry is bound to that ID;
            // otherwise a desktop process started later would be told to end as soon as it linked.
            const std::uint32_t desktop =
                processMask == klhelper::ipclink::ProcessTypeDesktop && m_options.terminalServer
                    ? m_options.terminalServer->GetProcessID(osSession,
                                                             klhelper::ipclink::ProcessTypeDesktop)
                    : 0;
            if (desktop == 0)
            {
                return true;
            }
            // The terminal server is told only if the queue took the command. When the queue is
            // full the process never receives it and so goes on running.
            const bool queued = QueueCommandForSession(command, osSession, missing, desktop);
            if (queued)
            {
                // The desktop process started for the session but not
                // linked yet takes it once it links: it is going away too.
                m_options.terminalServer->ProcessEnding(desktop);
            }
            return !queued;
        }
    }
    // Target 0 leaves the entry open to whichever process of a missing type links first.
    return !QueueCommandForSession(command, osSession, missing, 0);
}

void CInterProcessNetwork::NoteTerminationRequested(CProcessConnector& connector)
{
    // Its link may now end in any way (a reset may take the goodbye with
    // it) without counting as a lost process, and no new session takes it
    // for a process that goes on running.
    connector.SetTerminationRequested();
    // Process ID 0 means that none is known for the link, so there is nothing to report to the
    // terminal server.
    if (m_options.terminalServer && connector.GetProcessID() != 0)
    {
        m_options.terminalServer->ProcessEnding(
            static_cast<std::uint32_t>(connector.GetProcessID()));
    }
}

// Appends to the session's queue, creating it on first use. The mask holds the types that still
// have to receive the command. A targetProcessId other than 0 restricts the entry to that one
// process.
bool CInterProcessNetwork::QueueCommandForSession(const BCommand& command, int osSession,
                                                  std::uint32_t mask, std::uint32_t targetProcessId)
{
    std::lock_guard<std::recursive_mutex> lock(m_queueMutex);
    std::vector<QueuedCommand>& queue = m_queues[osSession];
    // A session whose processes never connect must not make the network
    // side grow without bound; what does not fit is refused and logged.
    if (queue.size() >= m_options.maxQueuedPerSession)
    {
        Log(LogFormat(L"CInterProcessNetwork::QueueCommandForSession(): queue of session %1% is "
                      L"full, command CC=%2% CT=%3% dropped") %
                osSession % static_cast<int>(CommandClass(command)) %
                static_cast<int>(command.GetCommandType()),
            klhelper::LogLevelError);
        return false;
    }
    queue.push_back(QueuedCommand{command, mask, targetProcessId});
    // One threshold serves all sessions. It doubles each time it is passed, even when the log
    // level hides the line, so a growing queue is reported ever more rarely and not once per
    // command.
    if (queue.size() > m_queueWarning)
    {
        m_queueWarning *= 2;
        if (klhelper::GetLogLevel() <= klhelper::LogLevelInfo)
        {
            Log(L"Warning send queue size:" + std::to_wstring(queue.size()),
                klhelper::LogLevelInfo);
        }
    }
    return true;
}

// Gives a newly linked process what waited for its type in its OS session, oldest first. The mutex
// is held throughout, so a command that another thread queues meanwhile comes after these.
void CInterProcessNetwork::SendQueuedCommands(const ConnectorPtr& connector)
{
    const std::uint32_t type = static_cast<std::uint32_t>(connector->GetProcessType());
    const std::uint32_t processId = static_cast<std::uint32_t>(connector->GetProcessID());
    std::lock_guard<std::recursive_mutex> lock(m_queueMutex);
    const auto queue = m_queues.find(connector->GetUserID());
    if (queue == m_queues.end())
    {
        return;
    }
    auto& entries = queue->second;
    for (auto entry = entries.begin(); entry != entries.end();)
    {
        // An entry bound to a process ID is left in place when another process of the same type
        // links.
        if ((entry->remainingMask & type) != 0 &&
            (entry->targetProcessId == 0 || entry->targetProcessId == processId))
        {
            if (IsTerminateProcess(entry->command))
            {
                // The terminal server heard of it when it was queued.
                connector->SetTerminationRequested();
            }
            connector->SendBCommand(entry->command);
            // An entry stays until each of its types has had it: a remaining mask of 110 served to
            // type 010 becomes 100 and waits on, and at 0 the entry is erased. A second process of
            // type 010 does not get it again.
            entry->remainingMask &= ~type;
            if (entry->remainingMask == 0)
            {
                entry = entries.erase(entry);
                continue;
            }
        }
        ++entry;
    }
}

// Narrows the queued commands of one session ID to the process types that are running, so that a
// process started later is not handed commands of that session. Other entries in the queue are
// untouched.
void CInterProcessNetwork::DropQueuedSessionCommands(int osSession, std::uint32_t sessionId)
{
    // Asked before the queue mutex is taken, so the mutex is not held during that call.
    const std::uint32_t running = GetRunningProcessTypes(osSession);
    std::lock_guard<std::recursive_mutex> lock(m_queueMutex);
    const auto queue = m_queues.find(osSession);
    if (queue == m_queues.end())
    {
        return;
    }
    auto& entries = queue->second;
    for (auto entry = entries.begin(); entry != entries.end();)
    {
        if (entry->command.GetParamUInt(klhelper::ipclink::ParamSessionId).second == sessionId)
        {
            // With a remaining mask of 110 and only type 010 running, the entry is kept for 010.
            // With neither running the mask becomes 0 and the entry goes.
            entry->remainingMask &= running;
            if (entry->remainingMask == 0)
            {
                entry = entries.erase(entry);
                continue;
            }
        }
        ++entry;
    }
}

// An entry counts once however many types it still waits for. The lookup uses find, so asking
// about an unknown session does not create a queue for it.
std::size_t CInterProcessNetwork::GetQueuedCommandCount(int osSession) const
{
    std::lock_guard<std::recursive_mutex> lock(m_queueMutex);
    const auto queue = m_queues.find(osSession);
    return queue == m_queues.end() ? 0 : queue->second.size();
}

}  // namespace klnetwork
