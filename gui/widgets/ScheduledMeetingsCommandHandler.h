#pragma once

#include <functional>
#include <memory>

#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klgui
{

// Takes the contact-list server's meeting answers (class 3, types 64, 65,
// 66 and 162) off the IPC link and hands each to the process's meeting
// scheduler on the main thread. It consumes nothing: the contact-list
// receiver sees the same commands.
//
// Threads: HandleCommand on a strand of the link, which only posts; the
// scheduler runs on the main thread (a scheduler gone by then drops the
// command).
class ScheduledMeetingsCommandHandler : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    using PostToMainThread = std::function<void(std::function<void()>)>;

    // Makes the handler and registers it at the endpoint; an empty `post`
    // takes the process's main-thread dispatcher.
    static std::shared_ptr<ScheduledMeetingsCommandHandler> Create(
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
        PostToMainThread post = nullptr);

    explicit ScheduledMeetingsCommandHandler(PostToMainThread post);

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

    // Calls the scheduler's operation of the command's type.
    static void Deliver(const klhelper::BCommand& command);

private:
    const PostToMainThread m_post;
};

}  // namespace klgui
