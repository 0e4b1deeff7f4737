#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ipc/dispatch/IpcCommandDispatcher.h"
#include "ipc/dispatch/QuickAccessBox.h"
#include "platform/application/services/LaunchJobs.h"

namespace klshared
{
class UserSettings;
}

namespace klgui
{

// The interface's dispatcher of control commands (class 1). It answers four
// types itself: 3 (a setting the network side offers; the interface may keep
// its own value and send it back), 26 (the desktop's quick-access
// confirmation, shown on the main thread), 109 (leave the login session) and
// 110 (restart through the privileged helper); every other type goes to the
// registered handlers.
//
// Threads: the link's strands; type 26 continues on the main thread. What it
// does to the process and the windows goes through Actions, so that the
// shell can be replaced in tests.
class CMessageBoxImpl;

// The window of a quick-access confirmation: "IDS_FT_ALLOW" and
// "IDS_CANCEL", the count-down on the second one (an unanswered box is
// declined), the account's picture and the record's sound and texts.
std::shared_ptr<CMessageBoxImpl> MakeQuickAccessMessageBox(const QuickAccessBox& box);

class IpcControlCommandDispatcher : public klinterprocessbase::IpcCommandDispatcher
{
public:
    struct Actions
    {
        // The process-wide user settings (klshared::GetUserSettings).
        std::function<std::shared_ptr<klshared::UserSettings>()> settings;
        // Sends to the processes of a mask (the process-wide endpoint);
        // false when there is no endpoint.
        std::function<bool(const klhelper::BCommand&, std::uint32_t mask)> send;
        // Whether the link is still there to answer on: a request whose
        // answer cannot go out shows nothing.
        std::function<bool()> linkAvailable;
        // Runs work on the main thread (the main-thread dispatcher).
        std::function<void(std::function<void()>)> postToMainThread;
        // The signed-in account (0: none).
        std::function<std::uint32_t()> ownAccountID;
        // Shows the box modally on the main thread; its modal result (0 the
        // first button, -1 closed unanswered).
        std::function<int(const QuickAccessBox&)> showQuickAccessBox;
        std::function<bool()> isRunningAsAgent;
        std::function<std::uint32_t()> ownUserID;
        // Unloads the desktop agent (waiting), then the interface's agent.
        std::function<void()> unloadLaunchAgents;
        std::function<void()> quitWithoutConfirmation;
        std::function<void(const klplatform::HelperArgumentFlags&)> launchHelper;
        std::function<bool()> isEditionUnattended;
    };

    // Empty actions take the process's own; the signed-in account is the
    // start-up's to give (the contact list lies above this layer), nobody
    // without it.
    explicit IpcControlCommandDispatcher(Actions actions = Actions());

    bool DispatchCommandInternal(const std::shared_ptr<klhelper::BCommand>& command) override;

private:
    void HandleSettingFromService(const klhelper::BCommand& command);
    void HandleControlQuickAccessMsgBox(const std::shared_ptr<klhelper::BCommand>& command);
    static void AnswerQuickAccess(const Actions& actions, const klhelper::BCommand& request);
    void HandleLeaveLoginSession(const klhelper::BCommand& command);
    void HandleRestartThroughHelper();

    Actions m_actions;
};

}  // namespace klgui
