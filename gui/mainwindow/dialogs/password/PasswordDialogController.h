#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/dialogs/AccessControlWrapper.h"
#include "gui/mainwindow/dialogs/DialogBaseWindowController.h"
#include "gui/mainwindow/dialogs/password/PasswordObfuscator.h"

namespace klplatform
{
class ButtonView;
class EditableFieldView;
class PopUpView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class AccessControlDetailsCommonController;
class PasswordFieldView;
class RecordValueView;

// The dialog in which the user of an outgoing connection enters the
// partner's password and chooses the access-control profile and, in the
// advanced view, the authentication: the product's password (0) or a
// system login with user name and password (1). OK validates and ends the
// dialog with 1, showing the reason of a refusal in the info line; the
// caller reads the password, profile, authentication type and user name
// afterwards. The caller sets the connection mode (1 remote control, 5
// file transfer, 9 meeting), the partner's system-login type (-1
// unavailable, 0 denied, 1 administrators only, 2 allowed) and the other
// options before showing it. Main thread.
class PasswordDialogController : public DialogBaseWindowController
{
public:
    enum class Menu
    {
        None,
        RemoteControl,
        FileTransfer,
        Meeting
    };
    enum class View
    {
        None,
        Normal,
        PasswordKolmarinth,
        PasswordWindow
    };
    static constexpr std::size_t kMinimumSystemLoginPassword = 6;

    // `lastACSelection` above 0 preselects that profile. `isAdministrator`
    // answers whether the process has administrator rights (the process's
    // own answer when empty).
    PasswordDialogController(const std::wstring& password, int lastACSelection,
                             std::function<bool()> isAdministrator = nullptr);
    // Its fields outlive it in the window's views: they stop calling it.
    ~PasswordDialogController() override;

    // The profile menu of a connection mode: none above 10, below 0 and for
    // 2 to 4; file transfer for 5, meeting for 9, else remote control.
    static Menu MenuForConnectionMode(int mode);
    View ViewForState() const;

    void SetConnectionMode(int mode);
    void SetWindowsLoginType(int type) { m_windowsLoginType = type; }
    void SetAuthenticationTypeCanBeChanged(bool canChange)
    {
        m_authenticationTypeCanBeChanged = canChange;
    }
    void SetAdvancedState(int state);
    void SetInfoText(std::wstring text);

    // The profiles a menu offers, in its order.
    static std::vector<int> ProfilesOfMenu(Menu menu);

    // The user's edits and choices. A profile the user chose (in the
    // pop-up or the details) is the one the connection uses.
    void SetUsername(std::wstring username);
    void SetPasswordField(std::wstring fieldContent);
    void SelectAccessControl(int profile);
    // The authentication choice: sets the type and its info text.
    void ChangeAuthentication(unsigned type);
    // Opens the details of the chosen profile as a sheet on the dialog.
    void ClickACDetails();
    // The details sheet ended; with 1 its record becomes the dialog's.
    void AccessControlDetailsDidEnd(int returnCode, const AccessControlWrapper& details);
    // The details sheet while it is open.
    const std::shared_ptr<AccessControlDetailsCommonController>& GetDetails() const
    {
        return m_details;
    }

    // Both also end an open details sheet without taking it.
    void CloseDialogOK() override;
    void CloseDialogCancel() override;

    const std::wstring& GetPassword() const { return m_password.GetPrivatePassword(); }
    const AccessControlWrapper& GetAccessControl() const { return m_accessControl; }
    bool GetAccessControlEnabled() const { return m_accessControlEnabled; }
    unsigned GetAuthenticationType() const { return m_authenticationType; }
    bool GetAuthenticationTypeCanBeChanged() const { return m_authenticationTypeCanBeChanged; }
    int GetAdvancedState() const { return m_advancedState; }
    int GetConnectionMode() const { return m_connectionMode; }
    int GetWindowsLoginType() const { return m_windowsLoginType; }
    const std::wstring& GetInfoText() const { return m_infoText; }
    const std::wstring& GetUsername() const { return m_username; }
    // The menu the profile choosers show.
    Menu GetShownMenu() const { return MenuForConnectionMode(m_connectionMode); }

private:
    void BuildViews();
    void ShowContent();
    void ShowAccessControl();
    void EndDetails();

    std::function<bool()> m_isAdministrator;
    AccessControlWrapper m_accessControl{0};
    bool m_accessControlEnabled = false;
    bool m_accessControlChosen = false;
    unsigned m_authenticationType = 0;
    bool m_authenticationTypeCanBeChanged = false;
    int m_advancedState = 0;
    std::wstring m_infoText;
    std::wstring m_username;
    PasswordObfuscator m_password;
    int m_connectionMode = 0;
    int m_windowsLoginType = -1;

    std::shared_ptr<PasswordFieldView> m_passwordField;
    std::shared_ptr<klplatform::TextView> m_infoView;
    std::shared_ptr<RecordValueView> m_viewValue;
    std::shared_ptr<klplatform::TextView> m_profileLabel;
    std::shared_ptr<klplatform::PopUpView> m_profileChoice;
    std::shared_ptr<klplatform::ButtonView> m_detailsButton;
    std::shared_ptr<klplatform::EditableFieldView> m_usernameField;
    std::shared_ptr<AccessControlDetailsCommonController> m_details;
};

}  // namespace klgui
