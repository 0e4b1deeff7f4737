#include "network/ipc/terminal/CTerminalServer.h"

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core/identity/ProductVersion.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionEndNotice.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/IoServiceProcessEnd.h"
#include "network/ipc/IoServiceTimer.h"

namespace klnetwork
{
namespace
{

using klhelper::Log;
using klhelper::LogFormat;

std::wstring LoginName(int uid)
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (uid < 0 ||
        ::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer, sizeof buffer, &found) != 0 || !found)
    {
        return std::wstring();
    }
    return klhelper::Utf8ToWString(found->pw_name);
}

const wchar_t* const kStateNames[] = {
    L"WTSActive", L"WTSConnected", L"WTSConnectQuery", L"WTSShadow", L"WTSDisconnected",
    L"WTSIdle",   L"WTSListen",    L"WTSReset",        L"WTSDown",   L"WTSInit"};
const wchar_t* const kEventNames[] = {L"",
                                      L"WTS_CONSOLE_CONNECT",
                                      L"WTS_CONSOLE_DISCONNECT",
                                      L"WTS_REMOTE_CONNECT",
                                      L"WTS_REMOTE_DISCONNECT",
                                      L"WTS_SESSION_LOGON",
                                      L"WTS_SESSION_LOGOFF",
                                      L"WTS_SESSION_LOCK",
                                      L"WTS_SESSION_UNLOCK",
                                      L"WTS_SESSION_REMOTE_CONTROL"};

// The user at the screen: seat0's active user as logind records it, else
// this process's own user unless it is root (the console device belongs to
// root here, so its owner says nothing).
int DefaultConsoleSession()
{
    std::ifstream seat("/run/systemd/seats/seat0");
    std::string line;
    while (std::getline(seat, line))
    {
        if (line.rfind("ACTIVE_UID=", 0) == 0)
        {
            try
            {
                return std::stoi(line.substr(11));
            }
            catch (const std::exception&)
            {
                break;
            }
        }
    }
    return ::geteuid() == 0 ? -1 : static_cast<int>(::getuid());
}

}  // namespace

CTerminalServer::CTerminalServer(Environment environment) : m_environment(std::move(environment))
{
    if (!m_environment.ownID)
    {
        m_environment.ownID = [] { return 0u; };
    }
    if (!m_environment.isRoot)
    {
        m_environment.isRoot = [] { return ::geteuid() == 0; };
    }
    if (!m_environment.consoleSession)
    {
        m_environment.consoleSession = DefaultConsoleSession;
    }
    if (!m_environment.userName)
    {
        m_environment.userName = LoginName;
    }
    if (!m_environment.now)
    {
        m_environment.now = [] { return std::chrono::system_clock::now(); };
    }
    if (!m_environment.sleep)
    {
        m_environment.sleep = [](std::chrono::milliseconds delay)
        { std::this_thread::sleep_for(delay); };
    }
    if (!m_environment.timers)
    {
        m_environment.timers = StartIoServiceTimer;
    }
    if (!m_environment.watchEnd)
    {
        m_environment.watchEnd = WatchProcessEnd;
    }
    if (!m_environment.moduleWord)
    {
        m_environment.moduleWord = [] { return std::wstring(L"Full"); };
    }
}

CTerminalServer::~CTerminalServer()
{
    Shutdown();
}

void CTerminalServer::SetIpcServer(std::weak_ptr<CInterProcessNetwork> server)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_environment.ipcServer = std::move(server);
}

std::shared_ptr<CInterProcessNetwork> CTerminalServer::Server() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_environment.ipcServer.lock();
}

void CTerminalServer::ShowDesktopStartFailed(int osSession) const
{
    if (const auto server = Server())
    {
        server->ShowMessageBox(L"IDS_DESKTOP_START_FAILED", L"IDS_CRITICAL_ERROR", osSession, 0);
    }
}

int CTerminalServer::Start()
{
    UpdateClientIDs();
    const int console = GetConsoleSession();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_startConsoleSession = console;
    return console;
}

void CTerminalServer::Shutdown()
{
    std::shared_ptr<void> timer;
    {
        std::lock_guard<std::mutex> lock(m_updateMutex);
        m_shutDown = true;
        timer.swap(m_retryTimer);
    }
    // Released outside the mutex: a retry that is running takes it.
    timer.reset();
    std::vector<std::shared_ptr<void>> endWatches;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (auto& [osSession, record] : m_records)
        {
            for (auto& [type, entry] : record.processes)
            {
                if (entry.endWatch)
                {
                    endWatches.push_back(std::move(entry.endWatch));
                }
            }
        }
    }
}

int CTerminalServer::GetConsoleSession()
{
    const int console = m_environment.consoleSession();
    // Where nothing names the user at the screen (root without a logind
    // seat), the user whose interface registered is the one there: the
    // application started the network side from that user's screen.
    return console != -1 ? console : m_interfaceSession.load();
}

bool CTerminalServer::IsRunning(const SessionRecord& record, std::uint32_t type) const
{
    const auto entry = record.processes.find(type);
    return entry != record.processes.end() && entry->second.present && entry->second.state != 3;
}

bool CTerminalServer::IsGUIProcessRunning(const SessionRecord& record) const
{
    const bool running =
        IsRunning(record, klhelper::ipclink::ProcessTypeInterface) ||
        (!m_environment.isRoot() && record.osSession == static_cast<int>(::getuid()));
    const auto entry = record.processes.find(klhelper::ipclink::ProcessTypeInterface);
    return running && entry != record.processes.end() && entry->second.state == 2;
}

void CTerminalServer::ProcessConnected(std::uint32_t processId, int osSession,
                                       std::uint32_t processType,
                                       const ProcessDescription& description)
{
    if (processType > kMaxProcessType)
    {
        Log(LogFormat(L"CTerminalServer::ProcessConnected() invalid processtype %1%") % processType,
            klhelper::LogLevelError);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        SessionRecord& record = m_records[osSession];
        ProcessEntry& entry = record.processes[processType];
        entry.endWatch.reset();
        // A process told to end before it registered stays on its way out.
        const bool ending = entry.present && entry.state == 3 && entry.processId == processId;
        entry.state = ending ? 3 : 2;
        entry.processId = processId;
        entry.startedByService = false;
        entry.present = true;
        record.osSession = osSession;
        record.clientID = m_environment.ownID();
        record.user = m_environment.userName(osSession);
        if (record.user.empty())
        {
            Log(L"uid unknown", klhelper::LogLevelWarning);
        }
        if (processType == klhelper::ipclink::ProcessTypeInterface)
        {
            record.description = description;
            int none = -1;
            m_interfaceSession.compare_exchange_strong(none, osSession);
        }
    }
    UpdateClientIDs();
    SendStatusInfo(osSession, true, true);
}

void CTerminalServer::NoteInterfaceSession(int osSession)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_interfaceSessions.push_back(osSession);
}

void CTerminalServer::ProcessTerminated(std::uint32_t processId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto& [osSession, record] : m_records)
    {
        for (auto& [type, entry] : record.processes)
        {
            if (type >= 1 && entry.present && entry.processId == processId)
            {
                Log(LogFormat(L"Process %1% in session %2% has terminated") % processId % osSession,
                    klhelper::LogLevelInfo);
                entry = ProcessEntry();
                if (type == klhelper::ipclink::ProcessTypeInterface)
                {
                    int session = osSession;
                    m_interfaceSession.compare_exchange_strong(session, -1);
                }
                return;
            }
        }
    }
}

void CTerminalServer::ProcessEnding(std::uint32_t processId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto& [osSession, record] : m_records)
    {
        for (auto& [type, entry] : record.processes)
        {
            if (type >= 1 && entry.present && entry.processId == processId)
            {
                entry.state = 3;
            }
        }
    }
}

void CTerminalServer::SendStatusInfo(int osSession, bool toInterface, bool toDesktop)
{
    int event = 0;
    bool guiRunning = false;
    int desktopSession = osSession;
    bool desktopRegistered = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const auto record = m_records.find(osSession);
        if (record == m_records.end())
        {
            Log(LogFormat(L"CTerminalServer::SendStatusInfo() SessionInfo for session %1% not "
                          L"found!") %
                    osSession,
                klhelper::LogLevelWarning);
            return;
        }
        event = record->second.lastEvent;
        guiRunning = IsGUIProcessRunning(record->second);
        if (!IsRunning(record->second, klhelper::ipclink::ProcessTypeDesktop))
        {
            desktopSession = GetConsoleSession();
        }
        const auto target = m_records.find(desktopSession);
        if (target != m_records.end() &&
            IsRunning(target->second, klhelper::ipclink::ProcessTypeDesktop))
        {
            desktopRegistered =
                target->second.processes[klhelper::ipclink::ProcessTypeDesktop].state == 2;
        }
    }
    if (event < 5 || event > 8)
    {
        return;
    }
    const auto server = Server();
    if (!server)
    {
        return;
    }
    klhelper::BCommand command(klhelper::ipccontrol::sessionstatus::kType,
                               klhelper::ipclink::ClassControl, nullptr);
    command.AddParamUInt(klhelper::ipccontrol::sessionstatus::kEvent,
                         static_cast<std::uint32_t>(event));
    if (toInterface && guiRunning)
    {
        server->SendToProcesses(command, klhelper::ipclink::ProcessTypeInterface, osSession, false);
        Log(LogFormat(L"CTerminalServer::SendStatusInfo() Event %1% sent to GUI.") % event,
            klhelper::LogLevelVerbose);
    }
    if (toDesktop && desktopRegistered)
    {
        server->SendToProcesses(command, klhelper::ipclink::ProcessTypeDesktop, desktopSession,
                                false);
        Log(LogFormat(L"CTerminalServer::SendStatusInfo() Event %1% sent to Desktop.") % event,
            klhelper::LogLevelVerbose);
    }
}

std::uint32_t CTerminalServer::GetClientIDForSession(int)
{
    return m_environment.ownID();
}

int CTerminalServer::GetOSSessionForClientID(std::uint32_t clientID)
{
    if (clientID == 0)
    {
        return -1;
    }
    const int console = GetConsoleSession();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& [osSession, record] : m_records)
    {
        if (osSession == console && record.clientID == clientID)
        {
            return osSession;
        }
    }
    // Only the machine's own ID stands for the console session; any other
    // ID has no session here (never root by default).
    if (clientID == m_environment.ownID())
    {
        return console;
    }
    return -1;
}

std::vector<std::uint32_t> CTerminalServer::GetAllClientIDs()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::uint32_t> ids;
    for (const auto& [osSession, record] : m_records)
    {
        if (record.clientID != 0)
        {
            ids.push_back(record.clientID);
        }
    }
    return ids;
}

void CTerminalServer::UpdateClientIDs()
{
    std::shared_ptr<CInterProcessNetwork> server;
    std::shared_ptr<void> released;
    {
        std::lock_guard<std::mutex> lock(m_updateMutex);
        server = Server();
        if (GetConsoleSession() != -1 && server)
        {
            released.swap(m_retryTimer);
        }
        else
        {
            // One retry follows the first attempt; the held timer is
            // released only once an attempt succeeds, so calls in between
            // add none.
            if (!m_retryTimer && !m_shutDown)
            {
                m_retryTimer =
                    m_environment.timers(kClientIDRetryDelay, [this] { UpdateClientIDs(); });
            }
            return;
        }
    }
    const std::uint32_t own = m_environment.ownID();
    std::vector<int> changed;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (auto& [osSession, record] : m_records)
        {
            if (record.clientID != own)
            {
                record.clientID = own;
                changed.push_back(osSession);
            }
        }
    }
    for (const int osSession : changed)
    {
        server->SetQuorlixIDforSession(own, osSession, false);
    }
}

int CTerminalServer::StartDesktopProcess(std::uint32_t clientID)
{
    SessionRecord copy;
    bool found = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_records.empty())
        {
            UpdateClientIDs();
        }
        const auto record = m_records.find(GetConsoleSession());
        if (record != m_records.end())
        {
            if (clientID != 77)
            {
                record->second.clientID = clientID;
            }
            copy = record->second;
            found = true;
        }
    }
    if (!found)
    {
        if (clientID != 77)
        {
            Log(LogFormat(L"CTerminalServer::StartDesktopProcess(): External connection failed "
                          L"for ID %1%") %
                    clientID,
                klhelper::LogLevelError);
        }
        DumpSessions(true);
        // The partner hears that nothing here could take the session; the
        // application's own interface says so too, as when the desktop
        // program does not start (the user at the screen has no session of
        // the product to tell).
        const int interfaceSession = m_interfaceSession.load();
        if (interfaceSession != -1)
        {
            ShowDesktopStartFailed(interfaceSession);
        }
        return -1;
    }
    // The registry lock is released before the start, so the two locks are
    // always taken in one order.
    return StartOrConnectDesktop(copy);
}

int CTerminalServer::StartDesktopInSession(int osSession)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            const auto record = m_records.find(osSession);
            if (record != m_records.end() &&
                (record->second.clientID != 0 || m_environment.ownID() == 0))
            {
                const SessionRecord copy = record->second;
                return StartOrConnectDesktop(copy);
            }
        }
        m_environment.sleep(std::chrono::milliseconds(attempt * 100));
        UpdateClientIDs();
    }
    Log(LogFormat(L"CTerminalServer::StartDesktopInSession(): infos session %1% not "
                  L"found/invalid") %
            osSession,
        klhelper::LogLevelError);
    return -1;
}

int CTerminalServer::StartOrConnectDesktop(SessionRecord record)
{
    std::lock_guard<std::mutex> start(m_desktopStartMutex);
    if (IsDesktopProcessRunning(record.osSession))
    {
        Log(LogFormat(L"Connect to existing desktop process in session %1%") % record.osSession,
            klhelper::LogLevelInfo);
        return record.osSession;
    }
    Log(LogFormat(L"Starting desktop process for ID %1% in session %2%") % record.clientID %
            record.osSession,
        klhelper::LogLevelInfo);
    const std::string path = m_environment.desktopPath ? m_environment.desktopPath() : "";
    if (path.empty())
    {
        ShowDesktopStartFailed(record.osSession);
        if (m_environment.closeSessionsOfOSSession)
        {
            m_environment.closeSessionsOfOSSession(record.osSession,
                                                   klhelper::sessionend::kReasonNotTaken);
        }
        return -1;
    }
    Log(LogFormat(L"Filename for desktop process is %1%") % klhelper::Utf8ToWString(path),
        klhelper::LogLevelInfo);
    const auto server = Server();
    const std::vector<std::string> arguments = {
        "-IPCport", std::to_string(server ? server->GetIPCPort() : 0), "-Module",
        klhelper::WStringToUtf8(m_environment.moduleWord())};
    const std::uint32_t processId =
        m_environment.launch ? m_environment.launch(path, arguments) : 0;
    if (processId == 0)
    {
        std::string text;
        for (const auto& argument : arguments)
        {
            text += (text.empty() ? "" : " ") + argument;
        }
        Log(LogFormat(L"Could not start the Desktop process (%1% %2%)") %
                klhelper::Utf8ToWString(path) % klhelper::Utf8ToWString(text),
            klhelper::LogLevelError);
        // The user at the screen hears why the session goes, as without a
        // desktop program.
        ShowDesktopStartFailed(record.osSession);
        return -1;
    }
    Log(LogFormat(L"Desktop process started, PID=%1%") % processId, klhelper::LogLevelInfo);
    const int osSession = record.osSession;
    std::shared_ptr<void> endWatch =
        m_environment.watchEnd(processId, [this, osSession, processId]
                               { DesktopEndedBeforeRegistering(osSession, processId); });
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const auto stored = m_records.find(record.osSession);
        if (stored != m_records.end())
        {
            ProcessEntry& entry = stored->second.processes[klhelper::ipclink::ProcessTypeDesktop];
            // A process that registered meanwhile keeps its registration.
            if (entry.state != 2)
            {
                entry.state = 1;
                entry.processId = processId;
                entry.startedByService = true;
                entry.present = true;
                entry.endWatch = std::move(endWatch);
            }
        }
    }
    return record.osSession;
}

std::wstring CTerminalServer::DesktopProgramProblem() const
{
    return m_environment.desktopProblem ? m_environment.desktopProblem() : std::wstring();
}

void CTerminalServer::DesktopEndedBeforeRegistering(int osSession, std::uint32_t processId)
{
    std::shared_ptr<void> endWatch;
    bool toldToEnd = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const auto stored = m_records.find(osSession);
        if (stored == m_records.end())
        {
            return;
        }
        auto entry = stored->second.processes.find(klhelper::ipclink::ProcessTypeDesktop);
        if (entry == stored->second.processes.end() ||
            (entry->second.state != 1 && entry->second.state != 3) ||
            entry->second.processId != processId)
        {
            return;
        }
        toldToEnd = entry->second.state == 3;
        endWatch = std::move(entry->second.endWatch);
        entry->second = ProcessEntry();
    }
    if (toldToEnd)
    {
        // It was told to end before it registered: the end that was asked
        // for.
        return;
    }
    Log(LogFormat(L"The desktop process %1% of session %2% ended before it registered") %
            processId % osSession,
        klhelper::LogLevelError);
    ShowDesktopStartFailed(osSession);
    if (m_environment.closeSessionsOfOSSession)
    {
        m_environment.closeSessionsOfOSSession(osSession, klhelper::sessionend::kReasonNotTaken);
    }
}

bool CTerminalServer::IsDesktopProcessRunning(int osSession)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto record = m_records.find(osSession);
    return record != m_records.end() &&
           IsRunning(record->second, klhelper::ipclink::ProcessTypeDesktop);
}

std::uint32_t CTerminalServer::GetProcessID(int osSession, std::uint32_t processType)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto record = m_records.find(osSession);
    if (record == m_records.end())
    {
        return 0;
    }
    const auto entry = record->second.processes.find(processType);
    return entry != record->second.processes.end() && entry->second.present
               ? entry->second.processId
               : 0;
}

bool CTerminalServer::GUIProcessStartedByService(int osSession)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto record = m_records.find(osSession);
    if (record == m_records.end())
    {
        return false;
    }
    const auto entry = record->second.processes.find(klhelper::ipclink::ProcessTypeInterface);
    if (entry == record->second.processes.end() || !entry->second.present)
    {
        Log(L"TerminalServer.GUIProcessStartedByService: no GUI process in session " +
                std::to_wstring(osSession),
            klhelper::LogLevelWarning);
        return false;
    }
    return entry->second.startedByService;
}

void CTerminalServer::SetSessionValue(int osSession, std::uint32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto record = m_records.find(osSession);
    if (record != m_records.end())
    {
        record->second.sessionValue = value;
    }
}

void CTerminalServer::SetRemoteLogoffTime(int osSession, std::chrono::system_clock::time_point time)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto record = m_records.find(osSession);
    if (record == m_records.end())
    {
        Log(L"Session " + std::to_wstring(osSession) +
                L" for setting remote logoff time not found.",
            klhelper::LogLevelWarning);
        return;
    }
    record->second.remoteLogoff = time;
}

bool CTerminalServer::IsRemoteLogoffPending(int osSession)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto record = m_records.find(osSession);
    if (record == m_records.end())
    {
        Log(L"Session " + std::to_wstring(osSession) + L" for remote logoff state not found.",
            klhelper::LogLevelWarning);
        return false;
    }
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(m_environment.now());
    return record->second.remoteLogoff > now - std::chrono::seconds(10);
}

void CTerminalServer::SetRemoteSessionFlag(int osSession, std::uint32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto record = m_records.find(osSession);
    if (record == m_records.end())
    {
        Log(LogFormat(L"SessionInfo for id %1% not found") % osSession, klhelper::LogLevelError);
        return;
    }
    record->second.remoteSessionFlag = value;
}

void CTerminalServer::SetLastSessionEvent(int osSession, int event)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto record = m_records.find(osSession);
    if (record != m_records.end() && event >= 0 && event <= 9)
    {
        record->second.lastEvent = event;
    }
}

void CTerminalServer::DumpSessions(bool dump)
{
    if (!dump)
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& [osSession, record] : m_records)
    {
        const bool gui = IsRunning(record, klhelper::ipclink::ProcessTypeInterface) ||
                         (!m_environment.isRoot() && osSession == static_cast<int>(::getuid()));
        std::wostringstream line;
        line << L"SessionID=" << osSession << L" Name=" << L" State=" << kStateNames[record.state]
             << L" Detailed state=" << kEventNames[record.lastEvent] << L" User=" << record.user
             << L" Console=0" << L" RDPClientIP=" << L" RDPClientName=" << L" QuorlixID="
             << record.clientID << L" GUIRunning=" << (gui ? 1 : 0) << L" IsUserLoggedIn=0";
        Log(line.str(), klhelper::LogLevelInfo);
    }
}

}  // namespace klnetwork
