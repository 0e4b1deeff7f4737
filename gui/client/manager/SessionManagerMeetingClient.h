#pragma once

#include <functional>
#include <memory>

#include "ipc/dispatch/IpcCommandHandlerBase.h"
#include "session/IEventHandler.h"

namespace klclientbase
{
class CGUIStateBeacon;
}

namespace klshared
{
class CConnectParam;
}

namespace klgui
{

class SessionManagerClient;

// The process-wide entry of the meeting sessions this side joins: starts
// their connections through the outgoing session manager, which keeps the
// sessions, and puts a meeting session's window back to its waiting view
// when the meeting's partner participant leaves.
//
// Threads: Connect on the caller's thread (the main thread for a meeting
// join); HandleEvent on the thread that raises the event, which moves the
// window change to the main thread; HandleCommand on the link's strand.
// No callback of the manager may destroy it.
class SessionManagerMeetingClient : public klshared::IEventHandler,
                                    public klinterprocessbase::IpcCommandHandlerBase
{
public:
    // Hands work to the main thread.
    using MainThreadPoster = std::function<void(std::function<void()>)>;

    static constexpr std::uint8_t kIpcSessionClass = 2;
    static constexpr std::uint8_t kIpcMeetingCommand = 18;

    // The process-wide manager, made on first use with the main-thread
    // dispatcher, registered for its events and, once the link exists, for
    // its link command.
    static std::shared_ptr<SessionManagerMeetingClient> GetInstance();
    static std::shared_ptr<SessionManagerMeetingClient> Peek();
    // Drops the process-wide manager; holders of a copy keep theirs.
    static void ReleaseInstance();

    // A manager of its own (tests), registered for the participant-removal
    // and session-end events (1001, 1010) at the process's hub, with the
    // outgoing session manager that exists now.
    static std::shared_ptr<SessionManagerMeetingClient> Create(MainThreadPoster poster);

    struct PrivateTag
    {
    };
    SessionManagerMeetingClient(PrivateTag, MainThreadPoster poster);
    ~SessionManagerMeetingClient() override;

    // Starts the meeting connection through the outgoing session manager;
    // false, starting nothing, once that manager is gone.
    bool Connect(const std::shared_ptr<klshared::CConnectParam>& param,
                 std::shared_ptr<klclientbase::CGUIStateBeacon> beacon);

    // The meeting sessions are the outgoing session manager's; there is
    // nothing of its own to end.
    void StopAll() {}

    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // Takes the network side's meeting command (class 2, type 18) so that no
    // later handler sees it; it needs nothing done here.
    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

private:
    void PartnerLeft(std::uint32_t sessionID, std::int64_t participant);

    const MainThreadPoster m_poster;
    std::weak_ptr<SessionManagerClient> m_sessionManager;
};

}  // namespace klgui
