#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace klnetwork
{

class CInterProcessNetwork;

// What an interface tells of itself when it registers (parameters 4, 5, 6,
// 7, 14 and 15 of its Control_InitIPC).
struct ProcessDescription
{
    std::wstring text4;
    std::wstring text5;
    std::wstring text6;
    bool flag7 = false;
    std::uint32_t value14 = 0;
    std::uint32_t value15 = 0;
};

// The network side's records of the machine's OS sessions (a user ID each
// on this platform) with the product's processes registered from them: the
// numeric ID under which each session works, which process of which type
// runs there, and a few facts about it. It answers which OS session handles
// a numeric ID and starts the desktop process in a session on demand.
//
// Threads: any thread; one recursive mutex guards the records, a second
// serialises the desktop starts (taken without the first held). The IPC
// server is reached through a weak reference and may be gone. The retry of
// UpdateClientIDs runs on the timer's thread (the I/O worker); Shutdown and
// the destructor cancel a retry that has not started.
class CTerminalServer
{
public:
    static constexpr std::uint32_t kMaxProcessType = 8192;

    struct Environment
    {
        std::weak_ptr<CInterProcessNetwork> ipcServer;
        // The machine's own numeric ID.
        std::function<std::uint32_t()> ownID;
        // The user at the screen (default: seat0's active user when logind
        // runs, else this process's own user when it is not root, else -1;
        // for -1 GetConsoleSession answers the session of the first
        // interface that registered and still runs).
        std::function<int()> consoleSession;
        // Whether this process runs as root.
        std::function<bool()> isRoot;
        // The login name of a user ID (empty when unknown).
        std::function<std::wstring(int)> userName;
        // Starts the desktop program with the argument list; its process ID
        // or 0.
        std::function<std::uint32_t(const std::string& path, const std::vector<std::string>&)>
            launch;
        // The desktop program (empty when the install has none).
        std::function<std::string()> desktopPath;
        // Why the desktop program cannot run, empty when it can (or when
        // the environment does not say).
        std::function<std::wstring()> desktopProblem;
        // The edition word of the desktop's "-Module" option.
        std::function<std::wstring()> moduleWord;
        // Ends the product sessions of an OS session with a reason.
        std::function<void(int, int)> closeSessionsOfOSSession;
        // The current UTC time.
        std::function<std::chrono::system_clock::time_point()> now;
        // Sleeps between the tries of StartDesktopInSession.
        std::function<void(std::chrono::milliseconds)> sleep;
        // One-shot timers (the retry of UpdateClientIDs): the function runs
        // after the delay unless the handle was released first. Timers on
        // the process-wide I/O service when empty.
        std::function<std::shared_ptr<void>(std::chrono::milliseconds, std::function<void()>)>
            timers;
        // Watches a started process: the function runs once it has ended,
        // unless the handle was released first (null: not watched). On the
        // process-wide I/O service when empty.
        std::function<std::shared_ptr<void>(std::uint32_t, std::function<void()>)> watchEnd;
    };

    // How long UpdateClientIDs waits before it tries again while the
    // console session or the IPC server is not known yet.
    static constexpr std::chrono::milliseconds kClientIDRetryDelay{100};

    explicit CTerminalServer(Environment environment);
    ~CTerminalServer();
    CTerminalServer(const CTerminalServer&) = delete;
    CTerminalServer& operator=(const CTerminalServer&) = delete;

    void SetIpcServer(std::weak_ptr<CInterProcessNetwork> server);
    int Start();
    // Cancels the retry of UpdateClientIDs; later calls arm none.
    void Shutdown();

    void ProcessConnected(std::uint32_t processId, int osSession, std::uint32_t processType,
                          const ProcessDescription& description);
    void NoteInterfaceSession(int osSession);
    void ProcessTerminated(std::uint32_t processId);
    // The process was told to end (Control_TerminateProcess): from now on it
    // no longer counts as running, so that a new session of its OS session
    // starts a process of its own instead of joining one that goes away.
    void ProcessEnding(std::uint32_t processId);
    void SendStatusInfo(int osSession, bool toInterface, bool toDesktop);
    std::uint32_t GetClientIDForSession(int osSession);
    int GetOSSessionForClientID(std::uint32_t clientID);
    std::vector<std::uint32_t> GetAllClientIDs();
    void UpdateClientIDs();
    int StartDesktopProcess(std::uint32_t clientID);
    int StartDesktopInSession(int osSession);
    bool IsDesktopProcessRunning(int osSession);
    // The environment's desktopProblem; empty without one.
    std::wstring DesktopProgramProblem() const;
    std::uint32_t GetProcessID(int osSession, std::uint32_t processType);
    bool GUIProcessStartedByService(int osSession);
    void SetSessionValue(int osSession, std::uint32_t value);
    void SetRemoteLogoffTime(int osSession, std::chrono::system_clock::time_point time);
    bool IsRemoteLogoffPending(int osSession);
    void SetRemoteSessionFlag(int osSession, std::uint32_t value);
    int GetConsoleSession();
    void DumpSessions(bool dump);
    // The last session event recorded for an OS session (0 without record);
    // the platform's session watcher sets it.
    void SetLastSessionEvent(int osSession, int event);

private:
    struct ProcessEntry
    {
        // 0 none, 1 started here, 2 registered, 3 told to end (present
        // until its end is seen, but no longer running)
        int state = 0;
        std::uint32_t processId = 0;
        bool startedByService = false;
        bool present = false;
        // Held from the start of a desktop process until it registers.
        std::shared_ptr<void> endWatch;
    };
    struct SessionRecord
    {
        int osSession = -1;
        std::uint32_t clientID = 0;
        std::wstring user;
        int state = 9;
        int lastEvent = 0;
        std::uint32_t sessionValue = 0;
        ProcessDescription description;
        std::map<std::uint32_t, ProcessEntry> processes;  // by process type
        std::chrono::system_clock::time_point remoteLogoff{};
        std::uint32_t remoteSessionFlag = 0;
    };

    bool IsRunning(const SessionRecord& record, std::uint32_t type) const;
    bool IsGUIProcessRunning(const SessionRecord& record) const;
    int StartOrConnectDesktop(SessionRecord record);
    // A desktop process started here ended before it registered: the user
    // at the screen is told, and the sessions waiting for it are closed;
    // unless it had been told to end, which only forgets it.
    void DesktopEndedBeforeRegistering(int osSession, std::uint32_t processId);
    std::shared_ptr<CInterProcessNetwork> Server() const;
    // The box that says no desktop process could take the session, shown in
    // the OS session `osSession` (nothing without the link to the server).
    void ShowDesktopStartFailed(int osSession) const;

    Environment m_environment;
    mutable std::recursive_mutex m_mutex;
    std::map<int, SessionRecord> m_records;
    std::vector<int> m_interfaceSessions;
    int m_startConsoleSession = -1;
    // The OS session of the first registered interface while it runs, -1
    // without one; atomic, as GetConsoleSession is asked under either mutex.
    std::atomic<int> m_interfaceSession{-1};
    std::mutex m_desktopStartMutex;
    std::mutex m_updateMutex;  // the check and the retry timer of UpdateClientIDs
    std::shared_ptr<void> m_retryTimer;
    bool m_shutDown = false;
};

}  // namespace klnetwork
