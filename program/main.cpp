#include <csignal>
#include <iostream>

#include "app/environment/ProcessEnvironment.h"
#include "platform/application/loop/Application.h"
#include "platform/process/ProcessArguments.h"
#include "program/DesktopViewModule.h"
#include "program/KLAppDelegate.h"
#include "program/ProgramOptions.h"
#include "settings/storage/ProcessSituation.h"

// The process entry: chooses the view of the windows (real windows where a
// display is there and the window module loads, else the terminal), records
// the command line and hands control to the application, whose delegate
// starts and ends the interface.
int main(int argc, char** argv)
{
    // A reader of the printed windows or of a socket that went away makes a
    // write fail with EPIPE, which its writer handles, instead of ending the
    // program in the middle of a session.
    std::signal(SIGPIPE, SIG_IGN);
    // "--help", "--version" and a mistyped option end here, before anything
    // starts.
    if (const std::optional<int> status =
            klapp::HandleProgramOptions(argc, argv, std::cout, std::cerr))
    {
        return *status;
    }
    // Before anything uses the main loop: the desktop view brings its own.
    // Qt takes its own arguments out of the command line. Without its
    // module the windows stay on the terminal.
    if (klapp::ChooseDesktopView(argc, argv))
    {
        klapp::StartDesktopViewModule(argc, argv);
    }
    klplatform::SetProcessArguments(argc, argv);
    // The settings store picks its preference domains by the agent mode.
    klhelper::ProcessSituation::SetRunningAsAgent(IsRunningAsAgent());

    KLAppDelegate delegate;
    klplatform::Application& application = klplatform::Application::Instance();
    application.SetDelegate(&delegate);
    delegate.AwakeFromNib();
    const int run = application.Run();
    const int status = run != 0 ? run : delegate.ExitStatus();
    application.SetDelegate(nullptr);
    klapp::StopDesktopViewModule();
    return status;
}
