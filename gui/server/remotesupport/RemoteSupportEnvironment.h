#pragma once

#include <functional>
#include <memory>
#include <string>

namespace klgui
{
class GuiTimerSource;
}
namespace klhelper
{
class BCommand;
}
namespace klshared
{
class CEventHub;
}

namespace klremotesupport
{

// What a remote-support session and its modules use of the process, so
// that tests run them on a manual clock and their own queues. An empty
// member takes the process's own (WithProcessDefaults).
struct RemoteSupportEnvironment
{
    using Work = std::function<void()>;

    // The watchdogs and the modules' timers (functions run where the
    // source runs them: the I/O worker for the process's).
    std::shared_ptr<klgui::GuiTimerSource> timers;
    // Runs work on the I/O worker thread.
    std::function<void(Work)> postToIO;
    // Runs work on the main thread.
    std::function<void(Work)> postToMain;
    std::function<bool()> isMainThread;
    // Sends a command of the IPC link to the processes of the mask.
    std::function<void(const klhelper::BCommand&, std::uint32_t mask)> sendIpc;
    // Shows the box that says the setup did not complete in time; does not
    // wait for it to be closed.
    std::function<void()> showSetupTimeoutBox;
    std::shared_ptr<klshared::CEventHub> eventHub;
    // The folder offered files are stored in (UTF-8).
    std::function<std::string()> downloadFolder;
    std::function<std::wstring(const wchar_t*)> translate;
};

RemoteSupportEnvironment WithProcessDefaults(RemoteSupportEnvironment environment);

}  // namespace klremotesupport
