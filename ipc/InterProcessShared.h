#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/identity/Int64Id.h"
#include "ipc/InterProcessBase.h"

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klshared
{

// The layer of the link's endpoint that the product's processes with a user
// interface share: session commands go to the pseudo socket of their session
// ID, the end of a session's channel closes that socket, a few control
// commands are handled here (the link's initialisation answer, settings,
// lock screen, the secure-channel relay's data, the name cache), wake-up
// commands are answered, and the logger takes its settings once the link is
// up. What it does not handle goes on to InterProcessBase.
//
// The interface's endpoint derives from it, overrides the control and
// session-manager operations and calls these from its own.
//
// Threads: as InterProcessBase. Every Process* operation runs on a strand
// that processes received IPC commands; socket delivery, closing and the
// handlers called from here run synchronously on it. The senders may run on
// any thread. The worker thread (see StartWorker) is joined at shutdown.
class InterProcessShared : public klinterprocessbase::InterProcessBase
{
public:
    // Connector kinds of the link (CProcessConnector::GetConnectorType):
    // loopback TCP, in-process, and a further kind; 0 is none.
    enum ConnectorKind : int
    {
        ConnectorPlaceholder = 0,
        ConnectorLoopbackTcp = 1,
        ConnectorInProcess = 2,
        ConnectorOther = 3
    };

    InterProcessShared(int ownType, std::shared_ptr<klhelper::ISettings> settings);
    ~InterProcessShared() override;

    // Closes the session's socket with the handover flag of parameter 1.
    virtual void CloseSessionChannel(const klhelper::BCommand& command, std::uint32_t sessionID);
    // After the link's initialisation, a reconnect and the in-process
    // connection: the logger's settings, only for connectors of kind 1 and 3.
    void ApplyLogSettings(int connectorKind) override;
    // Type 4, class 1 with 3 = a and 2 = b, to the interface processes.
    virtual void SendTextPair(const std::wstring& a, const std::wstring& b);

    // Keyed values for the network side (type 23, class 1; no answer).
    static void SendInfoValue(ISettingsIpcEndpoint& endpoint, std::uint32_t key,
                              std::int64_t value);
    static void SendInfoText(ISettingsIpcEndpoint& endpoint, std::uint32_t key,
                             const std::wstring& text);

    klhelper::Int64Id GetFirstIdentifier() const { return m_first; }
    klhelper::Int64Id GetSecondIdentifier() const { return m_second; }

    // How the screen is locked (tests replace it; the platform's otherwise).
    using ScreenLocker = std::function<void()>;
    void SetScreenLocker(ScreenLocker locker) { m_lockScreen = std::move(locker); }

    // Waits for the worker thread and releases it; from the worker itself
    // the thread is only let go.
    void JoinWorker();

protected:
    void ProcessControlCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    // Class 2, the network side's session control: type 4 ends a channel.
    void ProcessSessionManagerCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void ProcessSessionCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void ProcessWakeupCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    // Type 22: the link's handling, then the identifiers are reset unless
    // the leaving process is of type 8, 16, 32 or 512.
    void ReceivedDisconnectIPC(const klhelper::BCommand& command) override;
    // Joins the worker thread, then the link's shutdown.
    void Shutdown(int reason) override;
    // Type 39, which the interface's endpoint handles.
    virtual void ProcessInterfaceControlCommand(const klhelper::BCommand& /*command*/) {}
    // Types 62 and 63 for the name cache; silent without one.
    virtual void ProcessNameCacheCommand(const klhelper::BCommand& /*command*/) {}

    // The endpoint's one worker thread: a running one is waited for up to
    // `previousLimit` and let go when it does not end in time (the line is
    // logged), then `work` runs on a new thread that holds the endpoint only
    // weakly.
    void StartWorker(std::function<void()> work, std::chrono::microseconds previousLimit,
                     const wchar_t* lateLine);

    // This endpoint as the settings classes see it (sends without callback).
    ISettingsIpcEndpoint& Endpoint() { return *this; }

private:
    void ReceivedLockScreen(const klhelper::BCommand& command);

    klhelper::Int64Id m_first;
    klhelper::Int64Id m_second;
    ScreenLocker m_lockScreen;
    std::mutex m_workerMutex;
    std::thread m_worker;
    std::shared_ptr<klhelper::CEvent> m_workerDone;  // set when the worker ends
};

}  // namespace klshared
