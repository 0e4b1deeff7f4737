#include "program/PasswordPromptDialog.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "gui/client/login/PasswordPrompt.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/mainwindow/dialogs/password/PasswordDialogController.h"

namespace klgui
{
namespace
{
// What the partner's challenge allows for a system login is not known
// here: the dialog offers the product's password.
constexpr int kSystemLoginUnavailable = -1;
constexpr unsigned kSystemLogin = 1;
// How often a waiting login looks whether it was stopped.
constexpr auto kStopPoll = std::chrono::milliseconds(100);

// One question to the user: the login thread waits on it, the main thread
// opens the dialog and gives the answer.
struct PendingPrompt
{
    std::mutex mutex;
    std::condition_variable answered;
    bool ended = false;
    // The record as the user filled it in; empty when cancelled.
    std::optional<PasswordDialogStatus> result;
    // The main thread's.
    std::shared_ptr<PasswordDialogController> dialog;

    void End(std::optional<PasswordDialogStatus> answer)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
            result = std::move(answer);
        }
        answered.notify_all();
    }
};

std::function<std::int64_t()>& ParentWindow()
{
    static std::function<std::int64_t()> parent;
    return parent;
}

// Main thread: the dialog ended with `code`.
void TakeAnswer(const std::weak_ptr<PendingPrompt>& weakPending,
                const PasswordDialogController& dialog, PasswordDialogStatus question, int code)
{
    const auto pending = weakPending.lock();
    if (!pending)
    {
        return;
    }
    // The dialog keeps itself alive until it closed.
    pending->dialog = nullptr;
    if (code != DialogBaseWindowController::kCodeOK)
    {
        pending->End(std::nullopt);
        return;
    }
    // The session uses the record the user chose, with its details.
    if (const auto* chosen = dialog.GetAccessControl().GetAccessControlRecord())
    {
        question.SetAccessControl(*chosen);
    }
    question.osLogonSelected = dialog.GetAuthenticationType() == kSystemLogin;
    if (question.osLogonSelected)
    {
        question.osLogonUser = dialog.GetUsername();
        question.osLogonPassword = dialog.GetPassword();
    }
    else
    {
        question.password = dialog.GetPassword();
    }
    pending->End(std::move(question));
}

// Main thread.
void OpenDialog(const std::shared_ptr<PendingPrompt>& pending, PasswordDialogStatus question)
{
    const int profile = static_cast<int>(question.accessControl.GetProfile());
    auto dialog = std::make_shared<PasswordDialogController>(
        std::wstring(), profile == klclientbase::RCAccessControl::kUndefinedProfile ? 0 : profile);
    dialog->SetConnectionMode(static_cast<int>(question.connectionMode));
    dialog->SetWindowsLoginType(kSystemLoginUnavailable);
    if (!question.promptText.empty())
    {
        dialog->SetInfoText(TranslateStringID(question.promptText.c_str()));
    }
    pending->dialog = dialog;
    const std::int64_t parent = ParentWindow() ? ParentWindow()() : 0;
    // The dialog holds the question only weakly: a dialog still open when
    // the program ends goes with the question.
    const PasswordDialogController* const shown = dialog.get();
    dialog->BeginSheet(
        parent, [weakPending = std::weak_ptr<PendingPrompt>(pending), shown, question](int code)
        { TakeAnswer(weakPending, *shown, question, code); });
}

bool AskInPasswordDialog(PasswordDialogStatus& record, const PasswordPrompt::Stopped& stopped)
{
    auto pending = std::make_shared<PendingPrompt>();
    PostToMainThread([pending, question = record] { OpenDialog(pending, question); });
    std::unique_lock<std::mutex> lock(pending->mutex);
    while (!pending->ended)
    {
        if (stopped && stopped())
        {
            lock.unlock();
            // The main thread may be the one that ends the login: it is not
            // waited for, the dialog just goes when it gets there.
            PostToMainThread(
                [pending]
                {
                    if (const auto dialog = std::move(pending->dialog))
                    {
                        dialog->CloseDialogCancel();
                    }
                });
            return false;
        }
        pending->answered.wait_for(lock, kStopPoll);
    }
    if (!pending->result)
    {
        return false;
    }
    record = std::move(*pending->result);
    return true;
}

}  // namespace

void InstallPasswordPromptDialog(std::function<std::int64_t()> parentWindow)
{
    ParentWindow() = std::move(parentWindow);
    PasswordPrompt::Install(AskInPasswordDialog);
}

void RemovePasswordPromptDialog()
{
    PasswordPrompt::Install(nullptr);
}

}  // namespace klgui
