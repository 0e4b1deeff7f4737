#include "app/launch/KLAppDelegate.h"
#include "platform/Application.h"
#include "platform/ProcessArguments.h"

// The process entry: records the command line and hands control to the
// application, whose delegate starts and ends the interface.
int main(int argc, char** argv)
{
    klplatform::SetProcessArguments(argc, argv);
    KLAppDelegate delegate;
    klplatform::Application& application = klplatform::Application::Instance();
    application.SetDelegate(&delegate);
    delegate.AwakeFromNib();
    const int status = application.Run();
    application.SetDelegate(nullptr);
    return status;
}
