#pragma once

#include <functional>
#include <string>

#include "gui/mainwindow/dialogs/DialogBaseWindowController.h"
#include "gui/mainwindow/dialogs/password/PasswordObfuscator.h"

namespace klgui
{

// Asks for the options password before the options window opens. The
// field shows dots and prints "****"; the typed password never leaves the
// dialog but through Password(). Closing runs the handler with the code
// (1 OK, 0 Cancel), then the dialog lets go of itself. Main thread.
class PreferencesPasswordWindowController : public DialogBaseWindowController
{
public:
    using DidEnd = std::function<void(PreferencesPasswordWindowController& dialog, int code)>;

    static constexpr const char* kPasswordField = "Password";

    PreferencesPasswordWindowController(std::string tabIdentifier, DidEnd didEnd);

    const std::string& TabIdentifier() const { return m_tabIdentifier; }
    const std::wstring& Password() const { return m_passwordObfuscator.GetPrivatePassword(); }
    void SetPassword(std::wstring password)
    {
        m_passwordObfuscator.SetPrivatePassword(std::move(password));
    }

    void CloseDialogOK() override;
    void CloseDialogCancel() override;

private:
    void Finish(int code);

    PasswordObfuscator m_passwordObfuscator;
    std::string m_tabIdentifier;
    DidEnd m_didEnd;
};

}  // namespace klgui
