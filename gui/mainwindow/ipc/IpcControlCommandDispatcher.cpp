#include "gui/mainwindow/ipc/IpcControlCommandDispatcher.h"

#include <unistd.h>

#include "app/dispatch/MainThreadCall.h"
#include "app/environment/ProcessEnvironment.h"
#include "core/errors/CException.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "ipc/InterProcessBase.h"
#include "ipc/launch/LaunchAgents.h"
#include "ipc/launch/PrivilegedHelper.h"
#include "platform/application/loop/Application.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsCommand.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using klhelper::Log;

constexpr std::uint8_t kSettingType = 3;
constexpr std::uint8_t kQuickAccessType = klhelper::ipccontrol::quickaccess::kType;
constexpr std::uint8_t kLeaveLoginSessionType = 109;
constexpr std::uint8_t kRestartThroughHelperType = 110;
constexpr std::uint32_t kServiceMask = 1;
constexpr std::uint32_t kDesktopMask = 4;
// Answers of a quick-access request.
constexpr std::uint32_t kQuickAccessNotForThisAccount = 0;
constexpr std::uint32_t kQuickAccessAllowed = 1;
constexpr std::uint32_t kQuickAccessDeclined = 2;
// The count-down presses the second button ("IDS_CANCEL"): nobody at the
// machine means no.
constexpr klshared::IMessageBox::MessageBoxButton kQuickAccessCountdownButton = 1;
constexpr int kQuickAccessAccountIcon = 4;

IpcControlCommandDispatcher::Actions WithDefaults(IpcControlCommandDispatcher::Actions actions)
{
    if (!actions.settings)
    {
        actions.settings = klshared::GetUserSettings;
    }
    if (!actions.send)
    {
        actions.send = [](const BCommand& command, std::uint32_t mask)
        {
            const auto endpoint = klinterprocessbase::InterProcessBase::GetEndpoint();
            if (!endpoint)
            {
                return false;
            }
            endpoint->SendCommand(command, mask);
            return true;
        };
    }
    if (!actions.linkAvailable)
    {
        actions.linkAvailable = []
        { return klinterprocessbase::InterProcessBase::GetEndpoint() != nullptr; };
    }
    if (!actions.postToMainThread)
    {
        actions.postToMainThread = [](std::function<void()> work)
        {
            if (const auto main = GetMainThreadCall())
            {
                main->Post(work);
                return;
            }
            Log(L"IpcControlCommandDispatcher: no main thread, request dropped",
                klhelper::LogLevelWarning);
        };
    }
    if (!actions.ownAccountID)
    {
        // The contact list is not linked to the link yet: nobody is signed in.
        actions.ownAccountID = [] { return 0u; };
    }
    if (!actions.showQuickAccessBox)
    {
        actions.showQuickAccessBox = [](const QuickAccessBox& box)
        { return MakeQuickAccessMessageBox(box)->ShowModal(); };
    }
    if (!actions.isRunningAsAgent)
    {
        actions.isRunningAsAgent = IsRunningAsAgent;
    }
    if (!actions.ownUserID)
    {
        actions.ownUserID = [] { return static_cast<std::uint32_t>(::getuid()); };
    }
    if (!actions.unloadLaunchAgents)
    {
        actions.unloadLaunchAgents = []
        {
            klinterprocessbase::UnloadDesktopLaunchAgent(true);
            klinterprocessbase::UnloadGuiLaunchAgent();
        };
    }
    if (!actions.quitWithoutConfirmation)
    {
        actions.quitWithoutConfirmation = []
        { klplatform::Application::Instance().TerminateWithoutAsking(); };
    }
    if (!actions.launchHelper)
    {
        actions.launchHelper = [](const klplatform::HelperArgumentFlags& arguments)
        { klinterprocessbase::LaunchHelper(klinterprocessbase::MakeHelperArguments(arguments)); };
    }
    if (!actions.isEditionUnattended)
    {
        actions.isEditionUnattended = klhelper::IsEditionUnattended;
    }
    return actions;
}

}  // namespace

std::shared_ptr<CMessageBoxImpl> MakeQuickAccessMessageBox(const QuickAccessBox& box)
{
    const unsigned seconds =
        box.countdownSeconds > 0 ? static_cast<unsigned>(box.countdownSeconds) : 0;
    auto window = std::make_shared<CMessageBoxImpl>(
        box.title, box.message, klshared::IMessageBox::MBBtnAllow,
        klshared::IMessageBox::MBBtnCancel, klshared::IMessageBox::MBBtnNone,
        klshared::IMessageBox::MBBtnNone, seconds, kQuickAccessCountdownButton);
    window->SetAccountID(static_cast<int>(box.accountID));
    window->SetImageURL(std::string(reinterpret_cast<const char*>(box.imageAddress.Data()),
                                    box.imageAddress.Length()));
    window->SetIcon(kQuickAccessAccountIcon);
    window->SetSound(static_cast<int>(box.sound));
    window->SetReplacements(box.replacements);
    return window;
}

IpcControlCommandDispatcher::IpcControlCommandDispatcher(Actions actions)
    : m_actions(WithDefaults(std::move(actions)))
{
}

bool IpcControlCommandDispatcher::DispatchCommandInternal(const std::shared_ptr<BCommand>& command)
{
    switch (command->GetCommandType())
    {
        case kSettingType:
            HandleSettingFromService(*command);
            return true;
        case kQuickAccessType:
            HandleControlQuickAccessMsgBox(command);
            return true;
        case kLeaveLoginSessionType:
            HandleLeaveLoginSession(*command);
            return true;
        case kRestartThroughHelperType:
            HandleRestartThroughHelper();
            return true;
        default:
            return IpcCommandDispatcher::DispatchCommandInternal(command);
    }
}

void IpcControlCommandDispatcher::HandleSettingFromService(const BCommand& command)
{
    const std::shared_ptr<klshared::UserSettings> settings = m_actions.settings();
    if (!settings || !settings->HandleSettingChangeCommand(command))
    {
        return;
    }
    // The interface keeps its own value: the network side takes it over.
    const std::wstring key = command.GetParamString(klhelper::ipccontrol::setting::kKey).second;
    m_actions.send(klhelper::BuildSettingsCommand(key, settings->GetPropertyValue(key)),
                   kServiceMask);
}

void IpcControlCommandDispatcher::HandleControlQuickAccessMsgBox(
    const std::shared_ptr<BCommand>& command)
{
    // The posted work keeps its own copy of the actions: the dispatcher may
    // be gone when the main thread comes to it.
    const Actions actions = m_actions;
    m_actions.postToMainThread([actions, command] { AnswerQuickAccess(actions, *command); });
}

void IpcControlCommandDispatcher::AnswerQuickAccess(const Actions& actions, const BCommand& request)
{
    if (!actions.linkAvailable())
    {
        return;
    }
    const std::uint32_t meantFor =
        request.GetParamUInt(klhelper::ipccontrol::quickaccess::kAccount).second;
    std::uint32_t answer = kQuickAccessNotForThisAccount;
    if (meantFor == 0 || meantFor == actions.ownAccountID())
    {
        QuickAccessBox box;
        try
        {
            box = QuickAccessBox::Read(request.GetParam(klhelper::ipccontrol::quickaccess::kBox));
        }
        catch (const klhelper::CException& error)
        {
            // A box that cannot be read is not shown: nothing is allowed.
            klhelper::LogException(L"IpcControlCommandDispatcher::HandleControlQuickAccessMsgBox",
                                   error);
            box = QuickAccessBox();
            answer = kQuickAccessDeclined;
        }
        if (answer != kQuickAccessDeclined)
        {
            if (const auto settings = actions.settings())
            {
                box.countdownSeconds = settings->GetInt(L"MsgBoxDefaultTimeout");
            }
            answer =
                actions.showQuickAccessBox(box) == 0 ? kQuickAccessAllowed : kQuickAccessDeclined;
        }
    }
    const auto requestCopy = std::make_shared<const BCommand>(request);
    BCommand reply(kQuickAccessType, klinterprocessbase::ClassControl, requestCopy);
    reply.AddParamUInt(klhelper::ipccontrol::quickaccess::kAnswer, answer);
    actions.send(reply, kDesktopMask);
}

void IpcControlCommandDispatcher::HandleLeaveLoginSession(const BCommand& command)
{
    if (!m_actions.isRunningAsAgent())
    {
        m_actions.quitWithoutConfirmation();
        return;
    }
    const auto user = command.GetParamUInt(klhelper::ipccontrol::interfacenotice::kUserId);
    if (user.first != 0 && user.second == m_actions.ownUserID())
    {
        return;
    }
    m_actions.unloadLaunchAgents();
}

void IpcControlCommandDispatcher::HandleRestartThroughHelper()
{
    klplatform::HelperArgumentFlags arguments;
    arguments.startAppAsProcess = true;
    arguments.waitForServiceTermination = true;
    arguments.host = m_actions.isEditionUnattended();
    m_actions.launchHelper(arguments);
}

}  // namespace klgui
