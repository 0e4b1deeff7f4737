/*
 * Turns control commands arriving over the inter-process link into main-window operations, and
 * answers questions about the window's visibility. Create builds the handler and registers it,
 * GetCommands names the accepted types, and HandleCommand switches on the type, passing window
 * requests to HandleMainWindowRequest for a second switch on the request parameter. The visibility
 * answer is the one path that leaves the calling thread: it is posted through m_post and sent back
 * over the endpoint. Window and endpoint are both held weakly, so each use locks them first.
 */
#include "gui/edition/ipc/MainWindowGuiCommandHandler.h"

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/edition/mainwindow/CMainWindow.h"
#include "gui/mainwindow/ads/CAdHandler.h"
#include "ipc/InterProcessBase.h"
#include "network/instantsupport/InstantSupportServiceCommands.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using namespace klhelper::ipclink;

constexpr std::uint8_t kConsumedType = 42;
constexpr std::uint8_t kMainWindowType = Control_MainWindowCreated;
constexpr std::uint8_t kTextType = 77;

namespace mainwindow = klhelper::ipccontrol::mainwindow;
// The text is the instant-support service's refusal of a registration.
namespace registrationerror = klnetwork::instantsupportservice::registrationerror;

// Stands in when the constructor gets an empty post function. Without a main-thread dispatcher the
// work is dropped, not run on the calling thread, so the asking process gets no reply.
void PostWithDispatcher(std::function<void()> work)
{
    if (const auto main = GetMainThreadCall())
    {
        main->Post(work);
        return;
    }
    klhelper::Log(L"MainWindowGuiCommandHandler: no main thread, the visibility is not answered",
                  klhelper::LogLevelWarning);
}

}  // namespace

std::shared_ptr<MainWindowGuiCommandHandler> MainWindowGuiCommandHandler::Create(
    std::weak_ptr<CMainWindow> mainWindow,
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint, PostToMainThread post)
{
    auto handler = std::make_shared<MainWindowGuiCommandHandler>(std::move(mainWindow), endpoint,
                                                                 std::move(post));
    // Registration needs a shared_ptr to the finished handler, which does not exist yet inside the
    // constructor; hence this factory.
    RegisterForCommands(handler, endpoint);
    return handler;
}

MainWindowGuiCommandHandler::MainWindowGuiCommandHandler(
    std::weak_ptr<CMainWindow> mainWindow,
    std::weak_ptr<klinterprocessbase::InterProcessBase> endpoint, PostToMainThread post)
    : m_mainWindow(std::move(mainWindow)),
      m_endpoint(std::move(endpoint)),
      m_post(post ? std::move(post) : PostToMainThread(PostWithDispatcher))
{
}

void MainWindowGuiCommandHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    // Keep this set in step with HandleCommand: each of the three types listed here has a case
    // there that returns true.
    commands[ClassControl][klinterprocessbase::PriorityDefault] = {kConsumedType, kMainWindowType,
                                                                   kTextType};
}

bool MainWindowGuiCommandHandler::HandleCommand(const std::shared_ptr<BCommand>& command)
{
    switch (command->GetCommandType())
    {
        case kConsumedType:
            return true;
        case kTextType:
            if (const auto mainWindow = m_mainWindow.lock())
            {
                mainWindow->ReceivedText(
                    command->GetParamUInt(registrationerror::kErrorParamCode).second,
                    command->GetParamString(registrationerror::kErrorParamText).second);
            }
            // The command counts as handled even when the window is gone and the text was dropped.
            return true;
        case kMainWindowType:
            HandleMainWindowRequest(command);
            return true;
        default:
            return false;
    }
}

void MainWindowGuiCommandHandler::HandleMainWindowRequest(const std::shared_ptr<BCommand>& command)
{
    const std::shared_ptr<CMainWindow> mainWindow = m_mainWindow.lock();
    switch (command->GetParamUInt(mainwindow::kRequest).second)
    {
        case mainwindow::kShowWindow:
            if (mainWindow)
            {
                mainWindow->ShowWindow();
            }
            return;
        case mainwindow::kInAppMessage:
        {
            // This request does not touch the main window, so the triggers fire even if the lock
            // above came back empty.
            const auto ads = CAdHandler::GetInstance();
            ads->OnTrigger(1, 0);
            ads->OnTrigger(5, 1);
            return;
        }
        case mainwindow::kAnswerVisibility:
        {
            // The window's state is read where the window lives.
            const auto mainWindowRef = m_mainWindow;
            const auto endpointRef = m_endpoint;
            // The work may run after this handler is destroyed, so it captures copies of the weak
            // references instead of `this`. Holding the command as a shared_ptr keeps it alive for
            // the reply and the mask read below.
            m_post(
                [mainWindowRef, endpointRef, command]
                {
                    const auto window = mainWindowRef.lock();
                    // A window that is gone is reported as 0, the same as a hidden one; only a
                    // lost endpoint prevents the reply.
                    const std::uint8_t visible = window && window->IsVisible() ? 1 : 0;
                    const auto endpoint = endpointRef.lock();
                    if (!endpoint)
                    {
                        return;
                    }
                    BCommand reply(kMainWindowType, ClassControl, command);
                    reply.AddParam(mainwindow::kVisible, &visible, 1);
                    // The request itself carries the mask of receivers, so the asker decides where
                    // the reply goes.
                    endpoint->SendCommand(reply,
                                          command->GetParamUInt(mainwindow::kAnswerMask).second);
                });
            return;
        }
        case mainwindow::kMinimize:
            if (mainWindow && mainWindow->IsVisible())
            {
                mainWindow->Minimize();
            }
            return;
        // An unknown request is ignored here, yet HandleCommand still reports the command as
        // handled.
        default:
            return;
    }
}

}  // namespace klgui
