#include "app/launch/PasswordPromptDialog.h"

#include <memory>

#include "app/text/TranslateStringID.h"
#include "gui/client/PasswordPrompt.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/mainwindow/dialogs/PasswordDialogController.h"

namespace klgui
{
namespace
{
// What the partner's challenge allows for a system login is not known
// here: the dialog offers the product's password.
constexpr int kSystemLoginUnavailable = -1;
constexpr unsigned kSystemLogin = 1;

bool AskInPasswordDialog(PasswordDialogStatus& record)
{
    bool entered = false;
    RunOnMainThreadAndWait(
        [&record, &entered]
        {
            const int profile = static_cast<int>(record.accessControl.GetProfile());
            const auto dialog = std::make_shared<PasswordDialogController>(
                std::wstring(),
                profile == klclientbase::RCAccessControl::kUndefinedProfile ? 0 : profile);
            dialog->SetConnectionMode(static_cast<int>(record.connectionMode));
            dialog->SetWindowsLoginType(kSystemLoginUnavailable);
            if (!record.promptText.empty())
            {
                dialog->SetInfoText(TranslateStringID(record.promptText.c_str()));
            }
            if (dialog->RunModal() != DialogBaseWindowController::kCodeOK)
            {
                return;
            }
            entered = true;
            record.osLogonSelected = dialog->GetAuthenticationType() == kSystemLogin;
            if (record.osLogonSelected)
            {
                record.osLogonUser = dialog->GetUsername();
                record.osLogonPassword = dialog->GetPassword();
            }
            else
            {
                record.password = dialog->GetPassword();
            }
        });
    return entered;
}
}  // namespace

void InstallPasswordPromptDialog()
{
    PasswordPrompt::Install(AskInPasswordDialog);
}

void RemovePasswordPromptDialog()
{
    PasswordPrompt::Install(nullptr);
}

}  // namespace klgui
