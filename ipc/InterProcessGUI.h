#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "ipc/InterProcessShared.h"
#include "settings/records/MessageBoxHandler.h"

namespace klhelper
{
class CEvent;
class CIntraProcessConnectorServer;
}  // namespace klhelper

namespace klshared
{
class ISecureNetworkIpcEndpoint;
class SecureNetwork;
}  // namespace klshared

namespace klinterprocessbase
{
class DefaultIpcCommandHandler;
class IpcCommandDispatcher;
class IpcCommandHandlerBase;
}  // namespace klinterprocessbase

namespace klgui
{

// The interface process's end of the link (process type 2). Beside the
// shared layer's handling of the network side's commands it owns one
// dispatcher per command class (1, 2, 3 and 6) for the interface's handlers,
// the in-process connection to the network side, what follows a failed
// connect or read, the refusal of a service of another version, its
// additions to Control_InitIPC and the push of the system's proxies and of
// the user settings.
//
// Threads: as InterProcessBase. ConnectIntraProcess blocks its caller until
// the link is up or failed. The proxy push runs on the shared layer's worker
// thread.
class InterProcessGUI : public klshared::InterProcessShared
{
public:
    static constexpr std::uint32_t kProcessType = klinterprocessbase::ProcessTypeInterface;

    // The in-process network side's server of in-process links; empty while
    // the network side has no IPC server.
    using IntraProcessServerSource =
        std::function<std::shared_ptr<klhelper::CIntraProcessConnectorServer>()>;
    // A system proxy: HTTP first, then HTTPS; empty hosts are none.
    struct SystemProxy
    {
        std::wstring host;
        bool hasPort = false;
        long port = 0;
    };
    using SystemProxySource = std::function<std::vector<SystemProxy>()>;

    // Constructs the endpoint with the process-wide settings and registers
    // the built-in handler. The interface's class-1 dispatcher, which answers
    // a few control commands itself, lives above this layer: the start-up
    // makes it and hands it in here, before any handler registers (a plain
    // dispatcher without it). Throws boost::system::system_error when the
    // I/O service cannot give it its strands.
    static std::shared_ptr<InterProcessGUI> Create(
        std::uint32_t processType,
        std::shared_ptr<klinterprocessbase::IpcCommandDispatcher> controlDispatcher = nullptr);

    InterProcessGUI(
        std::uint32_t processType, std::shared_ptr<klhelper::ISettings> settings,
        std::shared_ptr<klinterprocessbase::IpcCommandDispatcher> controlDispatcher = nullptr);

    // Keeps a handler that serves the whole process (the proxy-password
    // handler) for the endpoint's lifetime. Any thread.
    void KeepHandler(std::shared_ptr<klinterprocessbase::IpcCommandHandlerBase> handler);
    ~InterProcessGUI() override;

    // Links to the network side in this process through an in-process
    // connector and waits until the handshake is complete or has failed.
    // Returns at once, linking nothing, when there is no network side.
    void ConnectIntraProcess();
    static void SetIntraProcessServerSource(IntraProcessServerSource source);
    // Replaces the system's proxies (ReadSystemProxies) as the push's source;
    // empty restores them.
    static void SetSystemProxySource(SystemProxySource source);
    static std::vector<SystemProxy> ReadSystemProxies();

    // The system proxies as pushed to the network side: "host:port" (or the
    // host alone), without repeats, in ascending order.
    static std::vector<std::wstring> GetSystemProxies(const std::vector<SystemProxy>& proxies);

    void MarkStarted() { OnStarted(); }
    bool IsStarted() const { return m_started; }
    // The message-box handler whose boxes are closed at shutdown.
    void SetMessageBoxHandler(std::shared_ptr<klshared::CKLMessageBoxHandler> handler);
    // Shows a non-modal message box with one OK button; nothing here.
    virtual void ShowMessage(const std::wstring& title, const std::wstring& text);

    void RegisterHandler(int commandClass, const klinterprocessbase::CommandTypeSet& types,
                         const klinterprocessbase::IpcCommandHandle& handle) override;
    int GetSecondQuery() const { return 71; }
    // The process-wide secure-network relay this endpoint keeps; empty when
    // there is none.
    virtual std::shared_ptr<klshared::SecureNetwork> GetSecureNetwork() const
    {
        return m_secureNetwork;
    }

protected:
    bool ConnectToService(std::uint16_t, bool, bool) override { return false; }
    void OnStarted() override { m_started = true; }
    void OnShutdown() override;
    // Types 22 and 76 here, then the class-1 dispatcher, then the shared layer.
    void ProcessControlCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void ProcessMeetingCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void ProcessBuddyCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void ProcessSessionManagerCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    // Types 62 and 63 go to the process's name cache, when it has one.
    void ProcessNameCacheCommand(const klhelper::BCommand& command) override;
    void EventConnectFailed() override;
    void EventReadFailed() override;
    void TerminateProcess() override;
    void FillInitIPC(klhelper::BCommand& command) override;
    void OnServiceInitialized() override;
    void OnDesktopProcessConnected() override;
    // The first time the link is up the endpoint becomes the secure-channel
    // relay's way to the network side, for the rest of its lifetime.
    void OnLinkEstablished() override;
    // Control_DisconnectIPC: the shared layer's handling, then the refusal of
    // a service of another version.
    void ReceivedDisconnectIPC(const klhelper::BCommand& command) override;
    // Hook for the session layers above: a session of the network side ended
    // (class 2, type 4).
    virtual void OnSessionEnded(std::uint32_t /*sessionId*/) {}
    // Control type 76: the network side's answer to a relayed secure send.
    virtual void HandleSecureNetworkAcknowledge(const klhelper::BCommand& command);

private:
    bool Dispatch(int commandClass, const std::shared_ptr<klhelper::BCommand>& command);
    void SendProxySettings();

    std::atomic<bool> m_started{false};
    std::shared_ptr<klinterprocessbase::DefaultIpcCommandHandler> m_defaultHandler;
    std::vector<std::shared_ptr<klinterprocessbase::IpcCommandHandlerBase>> m_keptHandlers;
    std::map<int, std::shared_ptr<klinterprocessbase::IpcCommandDispatcher>> m_dispatchers;
    std::mutex m_handlerMutex;
    std::weak_ptr<klshared::CKLMessageBoxHandler> m_messageBoxHandler;

    // The process-wide relay, kept alive by this endpoint; the link it sends
    // through is installed once the link first comes up.
    const std::shared_ptr<klshared::SecureNetwork> m_secureNetwork;
    std::shared_ptr<klshared::ISecureNetworkIpcEndpoint> m_secureNetworkLink;
    boost::signals2::scoped_connection m_secureNetworkLinkLost;
};

}  // namespace klgui
