#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace klhelper
{

class BCommand;
class CMD5Hash;
class IOStrand;

// One end of the local IPC link over which the interface and the network
// side exchange command records. The owner gives the connector an event
// function; the connector calls it when commands have arrived or the link
// has ended, and the owner then pulls the commands with ReadBCommand until
// it returns none.
//
// Connectors are created by the factories of the concrete classes, which
// return a shared pointer; every notification carries a weak reference to
// the connector, so an owner ignores notifications of connectors that are
// gone.
//
// Threads: notifications run on the I/O worker (CIOService), serialised on
// the strand that GetStrand() returns. The event function may release the
// owner's last reference to the connector. After CloseConnection(reason)
// has returned, the only notification still to come is the one carrying
// that reason (none for reason 0); a notification running on another thread
// at that moment has finished before CloseConnection returns. The
// statistics counters and the fields below may be read from any thread.
class CProcessConnector
{
public:
    enum EventFuncError : int
    {
        DataAvailable = 0,     // commands may be waiting (also once after a connect)
        ConnectFailed = 1,     // an outgoing connection could not be established
        IOError = 2,           // reading or writing failed, or the peer sent malformed data
        ConnectionClosed = 3,  // orderly end, or the link was stopped
        ConnectionBroken = 4   // reset, aborted or refused while detection was enabled
    };

    // Kinds of peer processes; the values belong to the IPC layers, the
    // connector only stores them.
    enum ProcessTypes : std::int32_t
    {
        ProcessTypeUnknown = 0
    };

    enum IPCState : std::int32_t
    {
        IPCStateNone = 0,
        IPCStateAuthenticating = 1,
        IPCStateConnected = 2,
        IPCStateRejected = 3
    };

    enum ConnectorType : int
    {
        ConnectorTypeTcp = 1,
        ConnectorTypeInProcess = 2
    };

    using EventFunction = std::function<void(std::weak_ptr<CProcessConnector>, EventFuncError)>;

    virtual ~CProcessConnector();
    CProcessConnector(const CProcessConnector&) = delete;
    CProcessConnector& operator=(const CProcessConnector&) = delete;

    virtual bool SendBCommand(const BCommand& command) = 0;
    // The oldest complete command, or null when none is waiting.
    virtual std::shared_ptr<BCommand> ReadBCommand() = 0;
    // Starts an orderly end of the link; the owners hear ConnectionClosed.
    virtual void Stop() = 0;
    // Detaches the owner (see the class comment) and ends the link.
    virtual void CloseConnection(EventFuncError reason) = 0;
    virtual int GetConnectorType() const = 0;
    // The strand on which this connector's notifications run; null when
    // there is none (an in-process end without peer).
    virtual std::shared_ptr<IOStrand> GetStrand() const = 0;
    // Whether an error value (errno) means a broken connection.
    virtual bool IsConnectionBrokenError(int errorValue) const;

    // False while detection is disabled, else IsConnectionBrokenError.
    bool CheckConnectionBroken(int errorValue) const;

    std::int32_t GetID() const { return m_id; }
    void SetID(std::int32_t id) { m_id = id; }
    std::int32_t GetProcessID() const { return m_processId; }
    void SetProcessID(std::int32_t processId) { m_processId = processId; }
    std::int32_t GetProcessType() const { return m_processType; }
    void SetProcessType(std::int32_t processType) { m_processType = processType; }
    std::int32_t GetUserID() const { return m_userId; }
    void SetUserID(std::int32_t userId) { m_userId = userId; }
    bool IsSessionActive() const { return m_sessionActive; }
    void SetSessionActive(bool active) { m_sessionActive = active; }
    // Set once the owner has told the peer process to end: the link's end,
    // however it comes, is then the end that was asked for.
    bool IsTerminationRequested() const { return m_terminationRequested; }
    void SetTerminationRequested() { m_terminationRequested = true; }
    std::int32_t GetIPCState() const { return m_ipcState; }
    void SetIPCState(std::int32_t state) { m_ipcState = state; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsClosing() const { return m_closing; }

    // The running digest of the IPC authentication. The core library cannot
    // create the hash object (it belongs to the cryptography layer), so the
    // IPC layer installs a fresh one when it starts the authentication;
    // null until then.
    std::shared_ptr<CMD5Hash> GetAuthChallenge() const;
    void SetAuthChallenge(std::shared_ptr<CMD5Hash> digest);

    std::uint64_t GetBytesSent() const { return m_bytesSent; }
    std::uint64_t GetBytesReceived() const { return m_bytesReceived; }

protected:
    explicit CProcessConnector(EventFunction eventFunction);

    // Creates a connector of a concrete class and stores its self reference.
    template <typename Connector, typename... Arguments>
    static std::shared_ptr<Connector> MakeConnector(Arguments&&... arguments)
    {
        std::shared_ptr<Connector> connector(new Connector(std::forward<Arguments>(arguments)...));
        connector->m_self = connector;
        return connector;
    }

    const std::weak_ptr<CProcessConnector>& GetSelf() const { return m_self; }

    // Calls the event function with (self, reason) unless it is empty or
    // detached. May be called from any thread; nested calls are allowed. The
    // caller holds a strong reference, since the event function may release
    // the owner's.
    void Notify(EventFuncError reason);
    bool HasEventFunction() const;
    // Takes the event function out, so that no later Notify reaches the
    // owner, and waits for calls running on other threads to return.
    EventFunction DetachEventFunction();

    void SetClosing() { m_closing = true; }
    void AddBytesSent(std::uint64_t count) { m_bytesSent += count; }
    void AddBytesReceived(std::uint64_t count) { m_bytesReceived += count; }

private:
    std::weak_ptr<CProcessConnector> m_self;

    mutable std::mutex m_eventMutex;  // guards the event function and its callers
    std::condition_variable m_eventCallReturned;
    EventFunction m_eventFunction;
    std::vector<std::thread::id> m_eventCallers;  // threads inside the event function

    std::atomic<std::int32_t> m_id{0};
    std::atomic<std::int32_t> m_processId{0};
    std::atomic<std::int32_t> m_processType{ProcessTypeUnknown};
    std::atomic<std::int32_t> m_userId{-1};
    std::atomic<bool> m_sessionActive{false};
    std::atomic<bool> m_terminationRequested{false};
    std::atomic<std::int32_t> m_ipcState{IPCStateNone};
    mutable std::mutex m_digestMutex;
    std::shared_ptr<CMD5Hash> m_authDigest;
    std::atomic<std::uint64_t> m_bytesSent{0};
    std::atomic<std::uint64_t> m_bytesReceived{0};
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_enabled{true};
};

}  // namespace klhelper
