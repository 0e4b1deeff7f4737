#include "gui/server/remotesupport/RemoteSupportEnvironment.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/io/CIOService.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "ipc/InterProcessBase.h"
#include "platform/files/DownloadFolder.h"
#include "session/CEventHub.h"
#include "session/boxes/CIPCMessageBox.h"

namespace klremotesupport
{

RemoteSupportEnvironment WithProcessDefaults(RemoteSupportEnvironment environment)
{
    if (!environment.timers)
    {
        environment.timers = klgui::GuiTimerSource::IOService();
    }
    if (!environment.postToIO)
    {
        environment.postToIO = [](RemoteSupportEnvironment::Work work)
        {
            if (auto* service = klhelper::CIOService::Instance())
            {
                boost::asio::post(*service, std::move(work));
                return;
            }
            klhelper::Log(L"RemoteSupport: the I/O service has ended; work dropped",
                          klhelper::LogLevelWarning);
        };
    }
    if (!environment.postToMain)
    {
        environment.postToMain = [](RemoteSupportEnvironment::Work work)
        {
            if (const auto mainThread = GetMainThreadCall())
            {
                mainThread->Post(work);
                return;
            }
            klhelper::Log(L"RemoteSupport: no main thread to run on; work dropped",
                          klhelper::LogLevelWarning);
        };
    }
    if (!environment.isMainThread)
    {
        environment.isMainThread = []
        {
            const auto mainThread = GetMainThreadCall();
            return mainThread && mainThread->IsMainThread();
        };
    }
    if (!environment.sendIpc)
    {
        environment.sendIpc = [](const klhelper::BCommand& command, std::uint32_t mask)
        {
            if (const auto endpoint = klinterprocessbase::InterProcessBase::GetEndpoint())
            {
                endpoint->SendCommand(command, mask);
            }
        };
    }
    if (!environment.showSetupTimeoutBox)
    {
        environment.showSetupTimeoutBox = []
        {
            const auto box = klshared::CIPCMessageBox::Create(
                L"IDS_REMOTESUPPORT_CAPTION", L"IDS_REMOTESUPPORT_SETUP_TIMEOUT", 1, 0, 0, 0, 0, 0);
            box->Show();
        };
    }
    if (!environment.eventHub)
    {
        environment.eventHub = klshared::CEventHub::GetInstance();
    }
    if (!environment.downloadFolder)
    {
        environment.downloadFolder = [] { return klplatform::DownloadFolder(); };
    }
    if (!environment.translate)
    {
        environment.translate = [](const wchar_t* id) { return TranslateStringID(id); };
    }
    return environment;
}

}  // namespace klremotesupport
