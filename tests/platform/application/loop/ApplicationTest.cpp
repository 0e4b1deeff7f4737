/*
 * Runs the process-wide application once with a delegate that logs its callbacks, and checks the
 * order of that log. The launch callback posts a unit and waits for it in a nested RunUntil, which
 * can succeed only if the loop serves work while the launch is still going on. It then asks to
 * terminate, so the log also shows that the launch completes before the termination callbacks
 * arrive.
 */
#include "platform/application/loop/Application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/application/loop/MainLoop.h"

namespace
{

// Records the delegate's calls; its launch waits modally for work posted
// during the launch, as a disclaimer waits for the user's answer, and then
// asks to terminate.
class ModalLaunchDelegate : public klplatform::ApplicationDelegate
{
public:
    void ApplicationWillFinishLaunching() override
    {
        calls.push_back("will finish launching");
        klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
        bool answered = false;
        loop.Post(
            [this, &answered]
            {
                calls.push_back("answer");
                answered = true;
            });
        const bool ended = loop.RunUntil([&answered] { return answered; });
        calls.push_back(ended ? "modal run answered" : "modal run failed");
        klplatform::Application::Instance().Terminate();
    }
    void ApplicationDidFinishLaunching() override { calls.push_back("did finish launching"); }
    TerminateReply ApplicationShouldTerminate() override
    {
        calls.push_back("should terminate");
        return TerminateReply::Now;
    }
    void ApplicationWillTerminate() override { calls.push_back("will terminate"); }

    std::vector<std::string> calls;
};

TEST(ApplicationTest, TheLaunchRunsInsideTheLoopSoAModalRunDuringItIsServed)
{
    ModalLaunchDelegate delegate;
    klplatform::Application& application = klplatform::Application::Instance();
    application.SetDelegate(&delegate);
    const int status = application.Run();
    // The delegate is a local while the application outlives the test, so the pointer is cleared
    // before the delegate goes out of scope.
    application.SetDelegate(nullptr);
    EXPECT_EQ(0, status);
    EXPECT_EQ(
        (std::vector<std::string>{"will finish launching", "answer", "modal run answered",
                                  "did finish launching", "should terminate", "will terminate"}),
        delegate.calls);
    EXPECT_FALSE(application.IsRunning());
}

}  // namespace
