#pragma once

#include <functional>
#include <string>

namespace klplatform
{

// What the application tells its delegate, in this order: the launch is
// about to finish, it finished; when termination is asked for, whether to
// terminate now; and that it will terminate. Main thread.
class ApplicationDelegate
{
public:
    enum class TerminateReply
    {
        Now,
        Cancel
    };

    virtual ~ApplicationDelegate() = default;
    virtual void ApplicationWillFinishLaunching() = 0;
    virtual void ApplicationDidFinishLaunching() = 0;
    virtual TerminateReply ApplicationShouldTerminate() = 0;
    virtual void ApplicationWillTerminate() = 0;
    // The application became active (brought to the front).
    virtual void ApplicationDidBecomeActive() {}
};

// The headless application: its launch, its main loop (platform/MainLoop.h)
// and its termination, with the little state a desktop would show (whether
// it is active, the badge of its dock tile, requests for the user's
// attention). Main thread, except Terminate, which may be called anywhere.
class Application
{
public:
    static Application& Instance();

    void SetDelegate(ApplicationDelegate* delegate) { m_delegate = delegate; }
    ApplicationDelegate* GetDelegate() const { return m_delegate; }

    // Runs the main loop until the application terminates and returns the
    // exit status. The delegate's two launch steps are the loop's first unit
    // of work, so that a modal window during the launch (a disclaimer the
    // user must accept) can run its nested turn of the loop.
    int Run();
    // True from the start of Run() until termination.
    bool IsRunning() const { return m_running; }

    // Asks for termination: on the main loop, the delegate decides; when it
    // answers Now, it is told that the application will terminate and the
    // loop ends with status 0. A request while one is handled is ignored.
    void Terminate();
    // Terminates at once without asking the delegate.
    void TerminateWithoutAsking();

    bool IsActive() const { return m_active; }
    void Activate();
    void Deactivate() { m_active = false; }

    const std::string& GetDockBadge() const { return m_dockBadge; }
    void SetDockBadge(std::string badge) { m_dockBadge = std::move(badge); }
    int GetAttentionRequests() const { return m_attentionRequests; }
    void RequestUserAttention() { ++m_attentionRequests; }

    // The handler of the quit event; empty when none is registered.
    void SetQuitEventHandler(std::function<void(const std::string& reason)> handler);
    // Delivers a quit event with its four-character reason.
    void DeliverQuitEvent(const std::string& reason);

private:
    void HandleTerminate(bool ask);

    ApplicationDelegate* m_delegate = nullptr;
    bool m_running = false;
    bool m_terminating = false;
    bool m_active = false;
    std::string m_dockBadge;
    int m_attentionRequests = 0;
    std::function<void(const std::string&)> m_quitEventHandler;
};

}  // namespace klplatform
