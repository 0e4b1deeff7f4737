#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/identity/Int64Id.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// What the IPC endpoint of the product's processes with a user interface
// does with the commands the network side sends: session commands go to the
// pseudo socket of their session ID, the end of a session's channel closes
// that socket, a few control commands are handled here (settings, lock
// screen, the secure-channel relay's data, the name cache), wake-up commands
// are answered, and the logger takes its settings once the link is up.
//
// It sits between the link's endpoint (receiving, response callbacks,
// connection handling) and the interface's own endpoint, which overrides the
// control and session-control operations and calls these from its own. The
// endpoint's base handling is reached through the Base* operations; sending
// goes through the endpoint interface given at construction.
//
// Threads: every Process* operation runs on the thread that processes the
// received IPC commands; socket delivery, closing and the handlers called
// from here run synchronously on it. The senders may run on any thread.
class InterProcessShared
{
public:
    // Connector kinds of the link: loopback TCP, in-process, the placeholder
    // of the instant-support registration, and a further kind.
    enum ConnectorKind : int
    {
        ConnectorPlaceholder = 0,
        ConnectorLoopbackTcp = 1,
        ConnectorInProcess = 2,
        ConnectorOther = 3
    };

    explicit InterProcessShared(std::shared_ptr<ISettingsIpcEndpoint> endpoint);
    virtual ~InterProcessShared();
    InterProcessShared(const InterProcessShared&) = delete;
    InterProcessShared& operator=(const InterProcessShared&) = delete;

    // The class dispatch the link's receive path performs (parameter 254):
    // 1 control, 2 session control, 4 and 12 session, 13 wake-up; the
    // others (contact list, meeting) are the derived class's.
    void DispatchCommand(const std::shared_ptr<klhelper::BCommand>& command);

    virtual void ProcessControlCommand(const klhelper::BCommand& command);
    virtual void ProcessSessionControlCommand(const klhelper::BCommand& command);
    virtual void ProcessSessionCommand(const std::shared_ptr<klhelper::BCommand>& command);
    virtual void ProcessWakeupCommand(const klhelper::BCommand& command);
    virtual void ProcessBuddyCommand(const klhelper::BCommand& /*command*/) {}
    virtual void ProcessMeetingCommand(const klhelper::BCommand& /*command*/) {}
    // Closes the session's socket with the handover flag of parameter 1.
    virtual void CloseSessionChannel(const klhelper::BCommand& command, std::uint32_t sessionID);
    // After the link's initialisation, a reconnect and the in-process
    // connection: the logger's settings, only for connectors of kind 1 and 3.
    virtual void ApplyLogSettings(int connectorKind);
    virtual void Shutdown();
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

protected:
    // The link's own handling of what is not handled here.
    virtual void BaseProcessControlCommand(const klhelper::BCommand& /*command*/) {}
    // Type 22 as the link handles it (its log line), before the identifiers
    // are reset here.
    virtual void BaseProcessDisconnect(const klhelper::BCommand& command);
    virtual void BaseShutdown() {}
    // Type 39, which the interface's endpoint handles.
    virtual void ProcessInterfaceControlCommand(const klhelper::BCommand& /*command*/) {}
    // Types 62 and 63 for the name cache; silent without one.
    virtual void ProcessNameCacheCommand(const klhelper::BCommand& /*command*/) {}

    const std::shared_ptr<ISettingsIpcEndpoint>& Endpoint() const { return m_endpoint; }

private:
    void ReceivedLockScreen(const klhelper::BCommand& command);

    const std::shared_ptr<ISettingsIpcEndpoint> m_endpoint;
    klhelper::Int64Id m_first;
    klhelper::Int64Id m_second;
    ScreenLocker m_lockScreen;
};

}  // namespace klshared
