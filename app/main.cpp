#include "app/environment/ProcessEnvironment.h"
#include "app/launch/KLAppDelegate.h"
#include "platform/application/loop/Application.h"
#include "platform/process/ProcessArguments.h"
#include "settings/storage/ProcessSituation.h"

// The process entry: records the command line and hands control to the
// application, whose delegate starts and ends the interface.
int main(int argc, char** argv)
{
    klplatform::SetProcessArguments(argc, argv);
    // The settings store picks its preference domains by the agent mode.
    klhelper::ProcessSituation::SetRunningAsAgent(IsRunningAsAgent());

    KLAppDelegate delegate;
    klplatform::Application& application = klplatform::Application::Instance();
    application.SetDelegate(&delegate);
    delegate.AwakeFromNib();
    const int status = application.Run();
    application.SetDelegate(nullptr);
    return status;
}
